#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <utils_test/CloseReports.h>

#include <functional>
#include <memory>

// An Ed25519 key pair of the tests' own; its public half replaces the program's update key.
class CTestSigner {
public:
    CTestSigner();
    ~CTestSigner();
    CTestSigner(const CTestSigner&) = delete;
    CTestSigner& operator=(const CTestSigner&) = delete;

    QByteArray PublicKey() const;
    QByteArray Sign(const QByteArray& data) const;

private:
    struct SKey;
    std::unique_ptr<SKey> m_Key;
};

// tests/update_test_server.py on 127.0.0.1, serving the files of one folder.
class CUpdateTestServer {
public:
    explicit CUpdateTestServer(const QString& root);
    ~CUpdateTestServer();

    int Port() const { return m_Port; }
    QString Url(const QString& path) const;
    // The body bytes sent on each connection for the path (with its query, from "/") that the client
    // closed while the server held it open, in the order of the closes. Reports arrive through the
    // event loop.
    QList<qint64> ClosedConnections(const QString& path) { return m_Closes.For(m_Process, path); }

private:
    QProcess m_Process;
    int m_Port = 0;
    utils_test::CCloseReports m_Closes;
};

class QUpdater;

// What the suites share: a folder served by the loopback server, and the tests' own signing key.
class CUpdateTestBed {
public:
    QString Served(const QString& name) const;
    QString Url(const QString& path) const { return m_Server.Url(path); }
    int Port() const { return m_Server.Port(); }
    QList<qint64> ClosedConnections(const QString& path) { return m_Server.ClosedConnections(path); }
    const CTestSigner& Signer() const { return m_Signer; }
    // The updater checks archives against the tests' key in place of the program's.
    void Trust(QUpdater& updater) const;
    // A file name for the next feed document.
    QString NextFeedName(const QString& prefix);

private:
    QTemporaryDir m_Folder;
    CUpdateTestServer m_Server{m_Folder.path()};
    CTestSigner m_Signer;
    int m_FeedCount = 0;
};

// Runs the event loop until the condition holds or the time is up; returns the condition.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs);

// tests/make_update_archive.py: one archive kind into the file.
bool MakeArchive(const QString& kind, const QString& path);

bool WriteFile(const QString& path, const QByteArray& data);
QByteArray ReadFile(const QString& path);

// A feed document with the entries whose version is not empty.
QByteArray FeedDocument(const QString& forcedVersion, const QString& forcedUrl, const QString& suggestedVersion,
                        const QString& suggestedUrl);
