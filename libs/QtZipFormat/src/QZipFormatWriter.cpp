/*
 * Builds zip archives on top of QZipIOHandler. Each add method wraps one handler write in add,
 * which enforces the entry cap and collects the returned central headers in m_FileHeaders. A
 * header is recorded only when its write succeeded. close passes the collected list to
 * WriteEndOfDirectory and then closes the device; the destructor calls close, so an archive is
 * finished even without an explicit close. m_Status is set only by the path constructor, from the
 * result of opening the file.
 */
#include "QtZipFormat/QZipFormatWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

namespace {

// Under AutoCompress, data of 64 bytes is stored and data of 65 bytes is deflated.
constexpr int kAutoCompressThreshold = 64;

// Every file error other than the four named ones becomes FileError.
QZipFormatWriter::Status statusFromFileError(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::NoError:
        return QZipFormatWriter::NoError;
    case QFileDevice::ReadError:
        return QZipFormatWriter::FileReadError;
    case QFileDevice::OpenError:
        return QZipFormatWriter::FileOpenError;
    case QFileDevice::PermissionsError:
        return QZipFormatWriter::FilePermissionsError;
    default:
        return QZipFormatWriter::FileError;
    }
}

// The path with "/" separators and, unless empty, a trailing "/".
QString asFolderPrefix(const QString& path)
{
    QString folder = QDir::fromNativeSeparators(path);
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    return folder;
}

} // namespace

QZipFormatWriter::QZipFormatWriter(const QString& fileName, QIODevice::OpenMode mode)
    : m_File(std::make_unique<QFile>(fileName)), m_Handler(m_File.get())
{
    // A failed open throws nothing; the error is kept in m_Status, and the handler tries to open
    // the device again, write-only, on the first entry.
    m_File->open(mode);
    m_Status = statusFromFileError(m_File->error());
}

QZipFormatWriter::QZipFormatWriter(QIODevice* device) : m_Handler(device) {}

QZipFormatWriter::~QZipFormatWriter() { close(); }

QByteArray QZipFormatWriter::create(const QStringList& paths)
{
    QBuffer buffer;
    {
        QZipFormatWriter writer(&buffer);
        for (const QString& path : paths) {
            // Paths that cannot be opened are skipped. Two paths with the same bare file name
            // become two entries with the same name.
            writer.addFile(QFileInfo(path).fileName(), path);
        }
    }
    return buffer.data();
}

bool QZipFormatWriter::add(const std::function<int(QZipIOHandler::FileHeader&)>& write)
{
    // The entry-count fields of the end record are 16 bits wide, which caps the archive at 65535
    // entries.
    if (m_FileHeaders.size() >= QZipIOHandler::kMaxEntries) {
        qWarning("QZip: the archive holds 65535 entries, entry refused");
        return false;
    }
    QZipIOHandler::FileHeader header;
    // A failed write leaves the entry unrecorded, so the central directory will not list it.
    if (write(header) != QZipIOHandler::NoError) {
        return false;
    }
    m_FileHeaders.append(header);
    return true;
}

bool QZipFormatWriter::shouldCompress(const QByteArray& data) const
{
    switch (m_CompressionPolicy) {
    case AlwaysCompress:
        return true;
    case AutoCompress:
        return data.size() > kAutoCompressThreshold;
    default:
        return false;
    }
}

bool QZipFormatWriter::addFile(const QString& name, const QString& path)
{
    QFile file(path);
    // If the file does not open, nothing is written and the result is false.
    return file.open(QIODevice::ReadOnly) && addFile(name, &file);
}

bool QZipFormatWriter::addFile(const QString& name, QIODevice* device)
{
    // The whole remaining content of the device is read into memory before writing.
    return device->isReadable() && addFile(name, device->readAll());
}

bool QZipFormatWriter::addFile(const QString& name, const QByteArray& data)
{
    return add([&](QZipIOHandler::FileHeader& header) {
        // Compression is decided on the uncompressed data. If deflate fails, the handler stores
        // the data instead.
        return m_Handler.WriteFile(name, data, m_Permissions, shouldCompress(data), header);
    });
}

bool QZipFormatWriter::addDirectory(const QString& name)
{
    return add(
        [&](QZipIOHandler::FileHeader& header) { return m_Handler.WriteDirectory(name, m_Permissions, header); });
}

bool QZipFormatWriter::addSymLink(const QString& name, const QString& destination)
{
    return add([&](QZipIOHandler::FileHeader& header) {
        return m_Handler.WriteSymLink(name, destination, m_Permissions, header);
    });
}

bool QZipFormatWriter::addDirectoryContent(const QString& dir, bool recursive, const QString& prefix,
                                           QZipArchive::IProcessNotifier* notifier)
{
    // A native path "a\b" becomes "a/b/". An empty prefix stays empty, so entry names are bare
    // file names.
    const QString folder = asFolderPrefix(dir);
    const QString namePrefix = asFolderPrefix(prefix);
    const QDir directory(folder);
    // The "*.*" filter skips names without a dot. Without QDir::Hidden, hidden files are not
    // listed.
    const QFileInfoList files =
        directory.entryInfoList({QStringLiteral("*.*")}, QDir::Files | QDir::Readable, QDir::Unsorted);
    for (const QFileInfo& file : files) {
        if (!addFile(namePrefix + file.fileName(), file.absoluteFilePath())) {
            return false;
        }
        // The notifier runs after each file is written, with the file's size on disk; returning
        // false ends the whole walk.
        if (notifier != nullptr && !notifier->OnFileAdded(file.size())) {
            return false;
        }
    }
    if (!recursive) {
        return true;
    }
    // Links to folders are not followed: they could loop or lead out of the folder.
    const QStringList subfolders =
        directory.entryList(QDir::Dirs | QDir::Readable | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QString& sub : subfolders) {
        // Subfolders get no directory entry of their own, only their files, so empty ones leave no
        // trace. The prefix grows from "x/" to "x/sub" and gains its slash in the recursive call.
        if (!addDirectoryContent(folder + sub, true, namePrefix + sub, notifier)) {
            return false;
        }
    }
    return true;
}

bool QZipFormatWriter::close()
{
    // Runs even when the device is not open; WriteEndOfDirectory then reports OpenFailed and the
    // device is still closed.
    const bool written = m_Handler.WriteEndOfDirectory(m_FileHeaders) == QZipIOHandler::NoError;
    m_Handler.close();
    return written;
}

bool QZipFormatWriter::isWritable() const { return m_Handler.isWritable(); }

bool QZipFormatWriter::exists() const { return m_Handler.exists(); }
