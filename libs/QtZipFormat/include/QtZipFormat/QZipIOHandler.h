#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QList>
#include <QString>

class QIODevice;

// Format core of the zip archive library: writes entries and the central directory to a device
// (no ZIP64), and indexes and extracts the entries of an archive on a device.
class QZipIOHandler {
public:
    // Results of the write and read operations.
    enum Result {
        NoError = 0,
        NotReadable = 1, // the device is open but not for reading
        OpenFailed = 2,  // the device could not be opened
        WriteFailed = 3, // the device took fewer bytes than written
        FormatError = 4, // not a zip archive, or past the limits of the format
    };

    // Limits of the format without ZIP64.
    static constexpr int kMaxEntries = 0xffff;
    static constexpr qint64 kMaxOffset = 0xfffffffe; // 0xffffffff marks ZIP64 values
    static constexpr int kMaxNameLength = 0xffff;

    // The 30-byte local file header as it is written, little-endian.
    struct LocalFileHeader {
        uchar signature[4];
        uchar version_needed[2];
        uchar general_purpose_bits[2];
        uchar compression_method[2];
        uchar last_mod_file[4]; // DOS time, then DOS date
        uchar crc_32[4];
        uchar compressed_size[4];
        uchar uncompressed_size[4];
        uchar file_name_length[2];
        uchar extra_field_length[2];
    };

    // The 46-byte central directory header as it is written, little-endian.
    struct CentralFileHeader {
        uchar signature[4];
        uchar version_made[2];
        uchar version_needed[2];
        uchar general_purpose_bits[2];
        uchar compression_method[2];
        uchar last_mod_file[4];
        uchar crc_32[4];
        uchar compressed_size[4];
        uchar uncompressed_size[4];
        uchar file_name_length[2];
        uchar extra_field_length[2];
        uchar file_comment_length[2];
        uchar disk_start[2];
        uchar internal_file_attributes[2];
        uchar external_file_attributes[4];
        uchar offset_local_header[4];

        // The local header carrying the same values (bytes 6 to 31 become bytes 4 to 29).
        LocalFileHeader toLocalHeader() const;
    };

    struct FileHeader {
        CentralFileHeader h;
        QByteArray file_name;
        QByteArray extra_field;
        QByteArray file_comment;
    };

    explicit QZipIOHandler(QIODevice* device);

    // Write side. Each returns NoError after writing the entry and filling `header`, OpenFailed when
    // the device could not be opened, WriteFailed when the device failed, FormatError when the entry
    // would pass the format's limits.
    // Empty permissions give 0644 for files, 0755 for directories and 0777 for links.
    int WriteFile(const QString& name, const QByteArray& data, QFile::Permissions permissions, bool compress,
                  FileHeader& header);
    int WriteDirectory(const QString& name, QFile::Permissions permissions, FileHeader& header);
    int WriteSymLink(const QString& name, const QString& destination, QFile::Permissions permissions,
                     FileHeader& header);
    int WriteData(const QString& name, quint32 mode, const QByteArray& data, bool compress, FileHeader& header);
    int WriteEndOfDirectory(const QList<FileHeader>& headers);
    void close();
    bool isWritable() const;
    bool exists() const;

    // Read side.
    int ReadHeaders();
    QList<FileHeader> FileHeaders() const { return m_FileHeaders; }
    // A zeroed header (which ReadFile refuses) with a warning when the index is out of range.
    FileHeader GetFileHeader(int index) const;
    bool isReadable() const;
    // The entry name, or an empty string for a name that could leave a destination folder.
    QString GetFilePath(const FileHeader& header) const;
    quint32 GetFileCRC(const FileHeader& header) const;
    quint32 GetFileSize(const FileHeader& header) const;
    QDateTime GetFileLastModifiedTime(const FileHeader& header) const;
    void ParseFileInfo(const FileHeader& header, bool& isDir, bool& isFile, bool& isSymLink,
                       QFile::Permissions& permissions) const;
    // The entry's data; empty with `ok` false when the entry is refused or damaged.
    QByteArray ReadFile(const FileHeader& header, bool* ok = nullptr);

private:
    bool ensureOpenForWriting();
    bool readEndRecord(QByteArray& record, qint64& recordPos);
    void readCentralDirectory(qint64 start, qint64 end, int count);
    bool readEntryData(const FileHeader& header, quint16& method, QByteArray& data);

    QIODevice* m_Device;
    QList<FileHeader> m_FileHeaders;
};
