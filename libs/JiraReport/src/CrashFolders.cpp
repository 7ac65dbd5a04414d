#include "JiraReport/CrashFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kProductFolder = QStringLiteral("Velmora Mixdesk Fieldcast");

QString FromEnvironment(const char* name)
{
    const QString value = QFile::decodeName(qgetenv(name));
    return QDir::isAbsolutePath(value) ? value : QString();
}

} // namespace

namespace CrashFolders {

QString ScratchFolder()
{
    QString base = FromEnvironment("XDG_RUNTIME_DIR");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir::cleanPath(base + '/' + kProductFolder + QStringLiteral("/temp"));
}

QString StateFolder()
{
    QString base = FromEnvironment("XDG_STATE_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir::cleanPath(base + '/' + kProductFolder);
}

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
    return !folder.isEmpty() && !file.isEmpty() && file.startsWith(folder + '/');
}

} // namespace CrashFolders
