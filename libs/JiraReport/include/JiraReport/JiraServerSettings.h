#pragma once

#include <QString>
#include <QUrl>

// Where and as whom the reports are filed: compiled-in defaults, overridden by the reporter's
// settings file when only its owner can read it.
class JiraServerSettings {
public:
    // The defaults with the settings file's values over them.
    static JiraServerSettings Load();
    // The reporter's settings file: the XDG config folder's "Velmora/VLMixdeskCrashReporter.conf".
    static QString SettingsFilePath();

    // The base URL of the server: "https://" and the host, or the setting's own URL, which may be
    // "http" only for a loopback address (127.0.0.0/8, ::1), never a name; an empty URL when the
    // setting is refused.
    QUrl ServerUrl() const;
    // The address of a path on the server: the server's URL with the path (and its query) after
    // its own path; an empty URL when the server is refused or the path does not begin with a
    // single "/", since such a path could name another scheme, host, port or user.
    QUrl AddressOf(const QString& path) const;
    // Whether requests may go to the URL: HTTPS, or plain HTTP to a loopback address written as one.
    static bool IsPermittedAddress(const QUrl& url);

    QString m_Server;
    QString m_LoginPath;
    QString m_AttachFilePath;
    QString m_CreateIssuePath;
    QString m_Login;
    QString m_Password;
    QString m_LoginBrindle;
    QString m_PasswordBrindle;
};
