#pragma once

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "QtZipFormat/QZipIOHandler.h"

namespace QZipArchive {

// Told of every file that addDirectoryContent adds; returning false stops the walk.
class IProcessNotifier {
public:
    virtual ~IProcessNotifier() = default;
    virtual bool OnFileAdded(qint64 size) = 0;
};

} // namespace QZipArchive

// Writes a zip archive to a file or to any device, one entry at a time; close (or the destructor)
// writes the central directory.
class QZipFormatWriter {
public:
    enum Status {
        NoError = 0,
        FileReadError = 1,
        FileOpenError = 2,
        FilePermissionsError = 3,
        FileError = 4,
    };

    enum CompressionPolicy {
        AlwaysCompress = 0,
        NeverCompress = 1,
        AutoCompress = 2, // deflate data longer than 64 bytes
    };

    QZipFormatWriter(const QString& fileName, QIODevice::OpenMode mode);
    explicit QZipFormatWriter(QIODevice* device);
    ~QZipFormatWriter();
    QZipFormatWriter(const QZipFormatWriter&) = delete;
    QZipFormatWriter& operator=(const QZipFormatWriter&) = delete;

    // The whole archive of the readable files among `paths`, each under its bare file name; empty
    // when none could be added.
    static QByteArray create(const QStringList& paths);

    // Each add operation returns true when the entry was written and recorded.
    bool addFile(const QString& name, const QString& path);
    bool addFile(const QString& name, const QByteArray& data);
    bool addFile(const QString& name, QIODevice* device);
    bool addDirectory(const QString& name);
    // Adds the readable files whose names hold a "." and, when recursive, the non-empty
    // subfolders; symbolic links to folders are not followed.
    bool addDirectoryContent(const QString& dir, bool recursive, const QString& prefix,
                             QZipArchive::IProcessNotifier* notifier);
    bool addSymLink(const QString& name, const QString& destination);

    // Writes the central directory and closes the device; false when the directory was not written.
    bool close();
    bool isWritable() const;
    bool exists() const;
    Status status() const { return m_Status; }
    void setCompressionPolicy(CompressionPolicy policy) { m_CompressionPolicy = policy; }
    CompressionPolicy compressionPolicy() const { return m_CompressionPolicy; }
    void setCreationPermissions(QFile::Permissions permissions) { m_Permissions = permissions; }
    QFile::Permissions creationPermissions() const { return m_Permissions; }

private:
    // Writes one entry through `write` unless the archive is full, and records its header.
    bool add(const std::function<int(QZipIOHandler::FileHeader&)>& write);
    bool shouldCompress(const QByteArray& data) const;

    Status m_Status = NoError;
    CompressionPolicy m_CompressionPolicy = AutoCompress;
    QFile::Permissions m_Permissions;
    std::unique_ptr<QFile> m_File; // set by the path constructor
    QZipIOHandler m_Handler;
    QList<QZipIOHandler::FileHeader> m_FileHeaders;
};
