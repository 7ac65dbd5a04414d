/*
 * POSIX checks on the updater's staging folder and its entries. lstat is used throughout, so a
 * symbolic link is examined as itself and never followed. Paths reach the system calls through
 * QFile::encodeName.
 */
#include "StagingFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Reads errno at once, so it must be called right after the failing call.
QString ErrnoText(const char* call) { return QStringLiteral("%1 failed: %2").arg(call, strerror(errno)); }
} // namespace

bool PrepareStagingFolder(const QString& folder, QString* why)
{
    const QString clean = QDir::cleanPath(folder);
    const QByteArray path = QFile::encodeName(clean);
    // Parents are made with default permissions and their result is not checked; mkdir below
    // reports any failure for the last component.
    QDir().mkpath(QFileInfo(clean).path());
    // EEXIST is accepted because the existing entry is checked next.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *why = ErrnoText("mkdir");
        return false;
    }
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        *why = ErrnoText("lstat");
        return false;
    }
    // A link to a folder fails here, since lstat reports the link itself.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        *why = QStringLiteral("not a folder of this user: %1").arg(clean);
        return false;
    }
    // Masking with 07777 includes the special bits. For example, a folder with mode 0755 or 01700
    // is reset to 0700.
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0) {
        *why = ErrnoText("chmod");
        return false;
    }
    return true;
}

bool RemoveFileEntry(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return errno == ENOENT;
    if (S_ISDIR(info.st_mode))
        return true;
    return ::unlink(name.constData()) == 0;
}

bool IsRegularExecutable(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
           (info.st_mode & S_IXUSR) != 0;
}

bool IsRealFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}
