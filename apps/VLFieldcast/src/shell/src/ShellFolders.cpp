/*
 * Works out the program's per-user folders from the XDG variables, makes them with owner-only
 * permissions, and writes the default encoder parameter file the first time it is asked for. Each
 * folder path ends in "/", so callers append file names directly.
 */
#include "shell/ShellFolders.h"

#include "JiraReport/CrashFolders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>
#include <QtCore/QTextStream>

#include <stdexcept>

namespace {

const QString kProduct = QStringLiteral("Velmora Mixdesk Fieldcast");

const char kDefaultEncoderParameters[] = "profile_idc = 100\n"
                                         "level_idc = 42\n"
                                         "gop.keyframes = 120\n"
                                         "rc.type = 1\n"
                                         "rc.kbps = 10000\n"
                                         "me.subdiv = 0x07\n"
                                         "speed = 12\n"
                                         "frext.transform_8x8 = 0\n"
                                         "scaling_matrix = 0\n"
                                         "weighted_pred_flag = 0\n";

QString XdgBase(const char* variable, const QString& fallback)
{
    // Only an absolute value counts: an unset, empty or relative value, such as
    // "relative/is/ignored", falls back to the home folder plus the fallback.
    const QString value = QFile::decodeName(qgetenv(variable));
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + QLatin1Char('/') + fallback;
}

bool MakeOwnFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    // Only the last folder is set to 0700; parents that mkpath made keep their default mode, and a
    // failed permission change is not reported.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return true;
}

QString ProductFolder(const QString& base)
{
    // cleanPath drops a doubled slash when the base ends in one; the path is returned even when
    // the folder could not be made.
    const QString path = QDir::cleanPath(base + QLatin1Char('/') + kProduct);
    MakeOwnFolder(path);
    return path + QLatin1Char('/');
}

} // namespace

QString PreferencesFolder() { return ProductFolder(XdgBase("XDG_CONFIG_HOME", QStringLiteral(".config"))); }

QString LogsFolder() { return ProductFolder(XdgBase("XDG_STATE_HOME", QStringLiteral(".local/state"))); }

QString RuntimeFolder()
{
    const QString folder = CrashFolders::RuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/');
}

QString ConfigFolder(const QString& preferencesFolder)
{
    const QString path = QDir::fromNativeSeparators(preferencesFolder + QStringLiteral("Config/"));
    if (!QFileInfo(path).isDir() && !MakeOwnFolder(path))
        throw std::runtime_error("Can't create local resources config dir");
    return path;
}

QString LoadEncoderParameters(const QString& configFolder)
{
    const QString path = configFolder + QStringLiteral("v4enc.cfg");
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves no
    // partial file to be read later as complete; an existing file is read as it stands.
    if (!QFileInfo::exists(path)) {
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(kDefaultEncoderParameters) < 0 || !out.commit())
            return QString();
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    return QTextStream(&in).readAll();
}
