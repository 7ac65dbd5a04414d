/*
 * Builds the crash reporter's server settings. Load fills every field from base64 defaults
 * compiled in, then lets each key of the "jira" group in an INI file replace its field, but only
 * when that path is a regular file that neither group nor others can read or write. ServerUrl
 * turns the server field into a URL and AddressOf joins one of the path fields onto it.
 * IsPermittedAddress allows only https, or http to a literal loopback address. Tests redirect the
 * file through jira_settings_testing::SetSettingsFile.
 */
#include "JiraReport/JiraServerSettings.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QStandardPaths>

#include "JiraReport/JiraServerSettingsTesting.h"
#include "JiraReport/base64.h"

namespace {

// Compiled-in defaults, base64 as they are stored; a deployment overrides them in the settings file.
const char* const JIRA_SERVER = "Y3Jhc2gudmVsbW9yYS5uZXQ=";
const char* const JIRA_LOGIN_ADDR = "L2xvZ2luLmpzcA==";
const char* const JIRA_ATTACH_ISSUE_FILE = "L3NlY3VyZS9BdHRhY2hUZW1wb3JhcnlGaWxlLmpzcGE=";
const char* const JIRA_CREATE_ISSUE = "L3NlY3VyZS9DcmVhdGVJc3N1ZURldGFpbHMuanNwYQ==";
const char* const JIRA_LOGIN = "ZmllbGRjYXN0LXJlcG9ydGVy";
const char* const JIRA_PASSWORD = "Y2hhbmdlLW1l";
const char* const JIRA_LOGIN_BRINDLE = "YnJpbmRsZS1yZXBvcnRlcg==";
const char* const JIRA_PASSWORD_BRINDLE = "YnYnmgKkPQ6wZHRfOMKd";

// Set only through jira_settings_testing::SetSettingsFile; while it is non-empty it replaces the
// standard path.
QString g_TestSettingsFile;

QString Decoded(const char* constant) { return QString::fromStdString(base64_decode(constant)); }

// A loopback address written as one; a name could resolve elsewhere.
bool IsLoopbackAddress(const QString& host)
{
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Only the owner may read a file that holds passwords.
bool IsPrivateFile(const QString& path)
{
    const QFileInfo info(path);
    const QFileDevice::Permissions others =
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // A missing path or a folder fails isFile, so Load keeps its defaults.
    return info.isFile() && (info.permissions() & others) == 0;
}

} // namespace

void jira_settings_testing::SetSettingsFile(const QString& path) { g_TestSettingsFile = path; }

QString JiraServerSettings::SettingsFilePath()
{
    if (!g_TestSettingsFile.isEmpty())
        return g_TestSettingsFile;
    // The file lives in the user's generic configuration folder as reported by QStandardPaths.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Velmora/VLMixdeskCrashReporter.conf");
}

JiraServerSettings JiraServerSettings::Load()
{
    JiraServerSettings s;
    s.m_Server = Decoded(JIRA_SERVER);
    s.m_LoginPath = Decoded(JIRA_LOGIN_ADDR);
    s.m_AttachFilePath = Decoded(JIRA_ATTACH_ISSUE_FILE);
    s.m_CreateIssuePath = Decoded(JIRA_CREATE_ISSUE);
    s.m_Login = Decoded(JIRA_LOGIN);
    s.m_Password = Decoded(JIRA_PASSWORD);
    s.m_LoginBrindle = Decoded(JIRA_LOGIN_BRINDLE);
    s.m_PasswordBrindle = Decoded(JIRA_PASSWORD_BRINDLE);

    const QString path = SettingsFilePath();
    // A file that others could read or change is ignored as a whole, so none of its values reach
    // the settings, not even the server.
    if (!IsPrivateFile(path))
        return s;
    QSettings file(path, QSettings::IniFormat);
    file.beginGroup(QStringLiteral("jira"));
    const auto read = [&file](const char* key, QString& value) {
        // The field's current value is passed as the default, so a key absent from the file leaves
        // the compiled-in value in place.
        value = file.value(QLatin1String(key), value).toString();
    };
    read("server", s.m_Server);
    read("loginPath", s.m_LoginPath);
    read("attachFilePath", s.m_AttachFilePath);
    read("createIssuePath", s.m_CreateIssuePath);
    read("login", s.m_Login);
    read("password", s.m_Password);
    read("loginBrindle", s.m_LoginBrindle);
    read("passwordBrindle", s.m_PasswordBrindle);
    return s;
}

QUrl JiraServerSettings::ServerUrl() const
{
    // A bare host gets https in front: "example.org" is accepted, but "example.org/jira" gives an
    // empty URL because its path is not empty.
    if (!m_Server.contains(QStringLiteral("://"))) {
        QUrl url(QStringLiteral("https://") + m_Server);
        return url.isValid() && !url.host().isEmpty() && url.path().isEmpty() ? url : QUrl();
    }
    // With an explicit scheme, any failure of StrictMode parsing or of the scheme check gives an
    // empty URL, which AddressOf treats as no server.
    const QUrl url(m_Server, QUrl::StrictMode);
    return url.isValid() && IsPermittedAddress(url) ? url : QUrl();
}

QUrl JiraServerSettings::AddressOf(const QString& path) const
{
    const QUrl server = ServerUrl();
    const QUrl relative(path);
    // The path must be absolute and must not begin with "//", which QUrl would read as a host.
    if (server.isEmpty() || !path.startsWith('/') || path.startsWith(QLatin1String("//")) || !relative.isValid())
        return QUrl();
    QString base = server.path(QUrl::FullyEncoded);
    while (base.endsWith('/'))
        base.chop(1);
    QUrl url = server;
    url.setPath(base + relative.path(QUrl::FullyEncoded), QUrl::StrictMode);
    // The server URL's own query stays unless the path setting brings one.
    if (relative.hasQuery())
        url.setQuery(relative.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

bool JiraServerSettings::IsPermittedAddress(const QUrl& url)
{
    if (url.host().isEmpty())
        return false;
    return url.scheme() == QLatin1String("https") ||
           (url.scheme() == QLatin1String("http") && IsLoopbackAddress(url.host()));
}
