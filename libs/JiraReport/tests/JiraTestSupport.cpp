/*
 * Test helpers for the filing tests. A fixture gives each test a fresh temporary home, points the
 * runtime and state folders and the settings file into it, and writes settings, scratch files and
 * reads the crash log. RunPython runs an oracle script and returns its output. CFakeJira runs
 * fake_jira.py for one scenario: the process prints its port as the first line, records every
 * request as one JSON line in a file, and prints a line each time a streamed answer ends.
 */
#include "JiraTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>

#include "JiraReport/CrashFolders.h"
#include "JiraReport/JiraServerSettingsTesting.h"

namespace jira_test {

// The '@', space and '&' change under form encoding, so tests can look for the password both as
// written and encoded.
const char* const kTestPassword = "p@ss word&1";

void CJiraTest::EnsureApplication()
{
    // QCoreApplication keeps references to argc and argv for its whole life, so they are static.
    // The object is made once per process and never deleted.
    static int argc = 1;
    static char name[] = "JiraReport_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

CJiraTest::CJiraTest()
{
    EnsureApplication();
    // m_Home is a new temporary directory for each test, so the runtime, state and settings paths
    // set here never reach files of an earlier test.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_Home.path() + "/run"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_Home.path() + "/state"));
    CrashFolders::MakePrivateFolder(CrashFolders::ScratchFolder());
    jira_settings_testing::SetSettingsFile(m_Home.path() + "/reporter.conf");
}

// Clearing the override keeps later code from reading a settings file inside this test's removed
// home.
CJiraTest::~CJiraTest() { jira_settings_testing::SetSettingsFile(QString()); }

// The file is closed and flushed by QFile's destructor before the caller uses the path. The path
// is returned even if opening failed, which EXPECT_TRUE records.
QString CJiraTest::ScratchFile(const QString& name, const QByteArray& data) const
{
    const QString path = CrashFolders::ScratchFolder() + '/' + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
    return path;
}

// The QSettings object is scoped so it writes the file before the permissions change. Owner-only
// permissions are needed because Load ignores a settings file others can read.
void CJiraTest::UseServer(const QString& url) const
{
    const QString path = m_Home.path() + "/reporter.conf";
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup("jira");
        settings.setValue("server", url);
        settings.setValue("loginPath", "/login.jsp");
        settings.setValue("attachFilePath", "/secure/AttachTemporaryFile.jspa");
        settings.setValue("createIssuePath", "/secure/CreateIssueDetails.jspa");
        settings.setValue("login", "reporter");
        settings.setValue("password", kTestPassword);
        settings.setValue("loginBrindle", "brindle");
        settings.setValue("passwordBrindle", "brindle-secret");
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The key is written under "jira/", the group UseServer uses, and the permissions are narrowed
// again after QSettings rewrites the file.
void CJiraTest::SetServerSetting(const QString& key, const QString& value) const
{
    const QString path = m_Home.path() + "/reporter.conf";
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("jira/" + key, value);
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// An empty string means the filing wrote no log.
QString CJiraTest::ReadLog() const
{
    QFile file(CrashFolders::StateFolder() + "/crash_report_log.txt");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A timeout of 30 s or a nonzero exit adds a non-fatal failure with Python's error output and
// returns empty, which the callers' checks then catch.
QByteArray RunPython(const QStringList& arguments)
{
    QProcess python;
    python.start("python3", arguments);
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << "python3 failed: " << python.readAllStandardError().toStdString();
        return QByteArray();
    }
    return python.readAllStandardOutput();
}

// Waits up to 60 × 1 s for the port line. With no line, readLine is empty and toInt gives 0, which
// the EXPECT_GT reports.
CFakeJira::CFakeJira(const QString& scenario)
{
    m_Process.start("python3", {JIRA_TEST_DIR "/fake_jira.py", scenario, m_Dir.path() + "/requests.jsonl"});
    // A loaded machine may take a while to start Python.
    for (int i = 0; i < 60 && !m_Process.canReadLine(); ++i)
        m_Process.waitForReadyRead(1000);
    m_Port = m_Process.readLine().trimmed().toInt();
    EXPECT_GT(m_Port, 0) << "the fake issue server did not start";
}

// m_Process is destroyed before m_Dir, and killing and waiting here ends the server before its
// directory is removed.
CFakeJira::~CFakeJira()
{
    m_Process.kill();
    m_Process.waitForFinished(5000);
}

// One JSON object per line, in arrival order. A missing file means no request arrived and gives an
// empty array.
QJsonArray CFakeJira::Requests() const
{
    QJsonArray requests;
    QFile file(m_Dir.path() + "/requests.jsonl");
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    while (!file.atEnd())
        requests.append(QJsonDocument::fromJson(file.readLine()).object());
    return requests;
}

// With no line before the deadline, or after 100 waits, readLine is empty and the result is an
// empty object.
QJsonObject CFakeJira::NextStreamEnd(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (int i = 0; i < 100 && !m_Process.canReadLine() && !deadline.hasExpired(); ++i)
        m_Process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    return QJsonDocument::fromJson(m_Process.readLine()).object();
}

// Because of &&, n counts down only on fields with the right name, so n=1 skips the first such
// field and returns the second. "<missing>" keeps an absent field distinct from an empty value.
QString Field(const QJsonObject& request, const QString& name, int n)
{
    for (const QJsonValue& field : request["fields"].toArray()) {
        if (field["name"].toString() == name && n-- == 0)
            return field["value"].toString();
    }
    return QStringLiteral("<missing>");
}

// Names in recorded order with duplicates kept, so tests can compare order and count repeats.
QStringList FieldNames(const QJsonObject& request)
{
    QStringList names;
    for (const QJsonValue& field : request["fields"].toArray())
        names << field["name"].toString();
    return names;
}

} // namespace jira_test
