#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Helpers of the filing tests: a private home for the crash folders, Python oracles and the fake
// issue server.
namespace jira_test {

// Gives each test its own runtime, state and settings folders; the application object once.
class CJiraTest : public ::testing::Test {
public:
    // The application object of the test program, made on first use.
    static void EnsureApplication();

protected:
    CJiraTest();
    ~CJiraTest() override;

    QString ScratchFile(const QString& name, const QByteArray& data) const;
    // Points the filing at a server URL with the test accounts.
    void UseServer(const QString& url) const;
    // Changes one value of the "[jira]" group that UseServer wrote.
    void SetServerSetting(const QString& key, const QString& value) const;
    QString ReadLog() const;

    QTemporaryDir m_Home;
};

// Standard output of python3 with the arguments; empty when it failed.
QByteArray RunPython(const QStringList& arguments);

// The fake issue server (fake_jira.py) for one scenario, stopped when destroyed.
class CFakeJira {
public:
    explicit CFakeJira(const QString& scenario);
    ~CFakeJira();
    CFakeJira(const CFakeJira&) = delete;
    CFakeJira& operator=(const CFakeJira&) = delete;

    QString Url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_Port); }
    int Port() const { return m_Port; }
    // Every request the server received, in order.
    QJsonArray Requests() const;
    // The end of the next streamed answer ("path", "sent" bytes, "closed" by the client first,
    // "seconds"); empty when none ended within the time.
    QJsonObject NextStreamEnd(int timeoutMs);

private:
    QTemporaryDir m_Dir;
    QProcess m_Process;
    int m_Port = 0;
};

// The value of the named form field of a recorded request (the n-th one of that name).
QString Field(const QJsonObject& request, const QString& name, int n = 0);
QStringList FieldNames(const QJsonObject& request);

extern const char* const kTestPassword;

} // namespace jira_test
