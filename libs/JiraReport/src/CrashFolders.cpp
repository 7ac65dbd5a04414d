/*
 * Picks the folders the crash reporter works in. Runtime files go in a product folder under the
 * XDG runtime folder, falling back to the generic cache location. Each such folder is used only
 * when it is a real folder owned by this user that no one else may write. State, such as the log,
 * goes under XDG_STATE_HOME or "~/.local/state". Callers that read files are limited to the
 * scratch folder by resolving both paths through links first.
 */
#include "JiraReport/CrashFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include "utils/CWLogManager.h"

namespace {

const QString kProductFolder = QStringLiteral("Velmora Mixdesk Fieldcast");

// An unset or relative value counts as unset, so only an absolute path from the environment is
// used.
QString FromEnvironment(const char* name)
{
    const QString value = QFile::decodeName(qgetenv(name));
    return QDir::isAbsolutePath(value) ? value : QString();
}

// A folder itself, not a link, of this user, that no one else may write.
bool IsPrivateFolder(const QString& path)
{
    // lstat does not follow links, so a link to a folder fails S_ISDIR and is refused.
    struct stat status {};
    return lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == getuid() && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The product folder under `base`, made when missing; empty, and logged, when what is there
// cannot be trusted.
QString PrivateProductFolder(const QString& base)
{
    const QString path = QDir::cleanPath(base + '/' + kProductFolder);
    // mkdir's result is ignored: an existing folder is fine, and the check below judges whatever
    // is there.
    QDir().mkpath(base);
    mkdir(QFile::encodeName(path).constData(), 0700);
    if (!IsPrivateFolder(path)) {
        const QString line =
            path + QStringLiteral(" is not used: it is not a folder of this user that no one else may write");
        utils::LogText(utils::LogWarning, line.toUtf8().constData());
        return QString();
    }
    // Drops any group or other read bits the folder had; the check above only ruled out write
    // bits.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

namespace CrashFolders {

// Empty only when both the runtime candidate and the cache candidate are refused.
QString RuntimeFolder()
{
    const QString runtime = FromEnvironment("XDG_RUNTIME_DIR");
    const QString folder = runtime.isEmpty() ? QString() : PrivateProductFolder(runtime);
    return folder.isEmpty()
               ? PrivateProductFolder(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
               : folder;
}

QString ScratchFolder()
{
    const QString folder = RuntimeFolder();
    // The "temp" subfolder is only named here, not created.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/temp");
}

QString StateFolder()
{
    QString base = FromEnvironment("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + '/' + kProductFolder);
}

// Only the last folder of the path is set to owner-only; parents made by mkpath keep the default
// mode.
bool MakePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool IsInsideScratchFolder(const QString& path)
{
    const QString folder = QFileInfo(ScratchFolder()).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    // A missing file or folder has no canonical path and is refused; comparing against the folder
    // plus "/" stops a sibling such as "temp2" from matching.
    return !folder.isEmpty() && !file.isEmpty() && file.startsWith(folder + '/');
}

} // namespace CrashFolders
