// libFuzzer entry point of the zip reader: indexes the input as an archive and extracts every entry.
#include <QBuffer>
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "QtZipFormat/QZipIOHandler.h"

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropMessage);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    QZipIOHandler handler(&buffer);
    if (handler.ReadHeaders() != QZipIOHandler::NoError) {
        return 0;
    }
    const int count = handler.FileHeaders().size();
    for (int i = -1; i <= count; ++i) {
        const QZipIOHandler::FileHeader header = handler.GetFileHeader(i);
        bool isDir, isFile, isSymLink;
        QFile::Permissions permissions;
        handler.ParseFileInfo(header, isDir, isFile, isSymLink, permissions);
        handler.GetFilePath(header);
        handler.GetFileLastModifiedTime(header);
        bool ok = false;
        const QByteArray content = handler.ReadFile(header, &ok);
        if (ok && content.size() != qint64(handler.GetFileSize(header))) {
            __builtin_trap(); // a successful read returns exactly the declared size
        }
    }
    return 0;
}
