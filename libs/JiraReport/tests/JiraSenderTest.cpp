/*
 * Runs the whole filing through JiraSender against the fake issue server, one scenario per server,
 * and checks what the server recorded, the form fields, the crash log lines and whether the files
 * are kept. A filing is a GET of the login page, a login POST, one upload per existing file and a
 * create POST. The remaining tests cover failure scenarios, time and size limits, server and path
 * validation, the settings file's permissions, parsing of the upload answer and removal of an
 * oversized log. The fixture resets the filing's timeouts before and after each test so that a
 * changed limit does not carry over.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>

#include <memory>

#include "JiraReport/CrashFolders.h"
#include "JiraReport/CrashHeader.h"
#include "JiraReport/JiraSender.h"
#include "JiraReport/JiraSenderTesting.h"
#include "JiraReport/QVLJiraReport.h"
#include "JiraTestSupport.h"

namespace {

using jira_test::CFakeJira;
using jira_test::Field;
using jira_test::FieldNames;

// The summary sent is this subject with " (MAC version)" appended, as the full-sequence test
// checks.
const char* const kSubject = "Error Report from Mixdesk Fieldcast 1.0.15";

// When secondFile is false, the second path passed is the literal "EMPTY", and only the archive's
// survival is checked.
struct SFailure {
    const char* scenario;
    int requests;            // -1 where the timing decides
    const char* reason = ""; // a line of the log
    bool secondFile = false;
};

class JiraSenderTest : public jira_test::CJiraTest {
protected:
    // Resetting with an empty value in both places means a test that calls SetTimeouts, and then
    // fails mid-way, still leaves the next test with the same starting limits.
    JiraSenderTest() { jira_sender_testing::SetTimeouts({}); }
    ~JiraSenderTest() override { jira_sender_testing::SetTimeouts({}); }

    // Builds a header from the subject and two file paths, then files it with a fixed description.
    // The header is freed when the call returns, and the result is Generate's.
    bool File(const QString& first, const QString& second, const char* subject = kSubject)
    {
        const std::unique_ptr<CrashHeader> header(CrashHeader::GenerateIssueName(subject, first, second));
        return JiraSender::Generate(header.get(), "MAIL: a@b. \nDESC: CrashServer: User: x. \nMESSAGE: hi");
    }
    // Files a report against the scenario, which must fail and keep every file.
    void ExpectFailureKeepsTheFiles(const SFailure& c)
    {
        CFakeJira server(c.scenario);
        ExpectFailureKeepsTheFiles(server, c);
    }
    // Taking an already running server lets a caller start it outside a timed section or query it
    // afterwards. The filing goes through QVLJiraReport::send, not File. The log must end with
    // Generate's "END: false" line, so a failure reported before the end still counts as a failed
    // filing.
    void ExpectFailureKeepsTheFiles(const CFakeJira& server, const SFailure& c)
    {
        UseServer(server.Url());
        const QString archive = ScratchFile("crashreport.zip", "zip");
        const QString second = c.secondFile ? ScratchFile("second.log", "log") : QString("EMPTY");
        EXPECT_FALSE(QVLJiraReport::send(kSubject, "d", archive, second)) << c.scenario;
        if (c.requests >= 0) {
            EXPECT_EQ(server.Requests().size(), c.requests) << c.scenario;
        }
        EXPECT_TRUE(QFile::exists(archive)) << c.scenario;
        EXPECT_TRUE(QFile::exists(second) || !c.secondFile) << c.scenario;
        const QString log = ReadLog();
        EXPECT_TRUE(log.contains(c.reason)) << c.scenario;
        EXPECT_TRUE(log.endsWith("END: false  JiraSender::Generate( CrashHeader* header, const QString &desc_str )\n"))
            << c.scenario;
    }
    // The query is cut off, so "POST /secure/CreateIssue.jspa?pid=1" becomes "POST
    // /secure/CreateIssue.jspa".
    static QStringList Paths(const QJsonArray& requests)
    {
        QStringList paths;
        for (const QJsonValue& r : requests)
            paths << r["method"].toString() + ' ' + r["path"].toString().section('?', 0, 0);
        return paths;
    }
};

// One upload POST per attached file, between the login POST and the create POST.
const QStringList kTwoUploads = {"GET /login.jsp", "POST /login.jsp", "POST /secure/AttachTemporaryFile.jspa",
                                 "POST /secure/AttachTemporaryFile.jspa", "POST /secure/CreateIssueDetails.jspa"};

// The second file contains a NUL byte, and the first is 5000 bytes so that its upload can be
// checked by hash. The temporary ids the fake server returns from the uploads, temp-1 and temp-2,
// come back in the create form in upload order.
TEST_F(JiraSenderTest, FilesWithTwoAttachmentsThroughTheWholeSequence)
{
    CFakeJira server("ok");
    UseServer(server.Url());
    const QString first = ScratchFile("crashreport.zip", QByteArray(5000, 'z'));
    const QString second = ScratchFile("second.log", QByteArray("log\0line", 8));
    ASSERT_TRUE(File(first, second));

    const QJsonArray requests = server.Requests();
    ASSERT_EQ(Paths(requests), kTwoUploads);
    EXPECT_EQ(requests[0].toObject()["headers"].toObject()["referer"].toString(), "/login.jsp");
    EXPECT_EQ(requests[0].toObject()["headers"].toObject()["user-agent"].toString(),
              "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; en)");

    const QJsonObject login = requests[1].toObject();
    EXPECT_EQ(FieldNames(login), QStringList({"os_username", "os_password", "os_destination", "issuetype"}));
    EXPECT_EQ(Field(login, "os_username"), "reporter");
    EXPECT_EQ(Field(login, "os_password"), jira_test::kTestPassword);
    EXPECT_EQ(Field(login, "os_destination"), "/secure/CreateIssue.jspa?pid=10653");
    EXPECT_EQ(Field(login, "issuetype"), "1");

    const QJsonObject upload = requests[2].toObject();
    EXPECT_EQ(FieldNames(upload), QStringList({"projectId", "create", "atl_token", "tempFilename"}));
    // The token the server set as a cookie must be echoed as a form field in the upload.
    EXPECT_EQ(Field(upload, "atl_token"), "TOKEN-42") << "the anti-forgery cookie is sent back";
    const QJsonObject file = upload["fields"].toArray()[3].toObject();
    EXPECT_EQ(file["filename"].toString(), "crashreport.zip");
    EXPECT_EQ(file["sha256"].toString(),
              QCryptographicHash::hash(QByteArray(5000, 'z'), QCryptographicHash::Sha256).toHex());

    const QJsonObject create = requests[4].toObject();
    EXPECT_EQ(FieldNames(create),
              QStringList({"filetoconvert", "filetoconvert", "atl_token", "pid", "issuetype", "summary", "priority",
                           "environment", "description", "timetracking", "isCreateIssue", "hasWorkStarted",
                           "customfield_10011", "customfield_10012", "Create"}));
    EXPECT_EQ(Field(create, "filetoconvert", 0), "temp-1");
    EXPECT_EQ(Field(create, "filetoconvert", 1), "temp-2");
    EXPECT_EQ(Field(create, "pid"), "10653");
    EXPECT_EQ(Field(create, "summary"), QString(kSubject) + " (MAC version)");
    EXPECT_EQ(Field(create, "description"), "MAIL: a@b. \nDESC: CrashServer: User: x. \nMESSAGE: hi");

    // The log shows the login form with the password masked. The password must appear neither as
    // written nor percent-encoded.
    const QString log = ReadLog();
    EXPECT_TRUE(log.contains("START: JiraSender::Generate( CrashHeader* header, const QString &desc_str )\n"));
    EXPECT_TRUE(log.contains("Logining to Jira\n"));
    EXPECT_TRUE(log.contains("JiraSender::IssueRequest( os_username=reporter&os_password=***&os_destination="
                             "/secure/CreateIssue.jspa?pid=10653&issuetype=1 )\n"));
    EXPECT_TRUE(log.contains("RequestType_IssueRequest: sending file " + first + "\n"));
    EXPECT_TRUE(log.contains("RequestType_CreateIssueRequest\nissue created: CRASH-42\n"));
    EXPECT_TRUE(log.contains("END: true  JiraSender::Generate( CrashHeader* header, const QString &desc_str )\n"));
    EXPECT_FALSE(log.contains("p@ss")) << "the password is never logged";
    EXPECT_FALSE(log.contains("p%40ss"));
}

// An empty path is skipped silently, so one upload is made and the create form carries one id. A
// missing file inside the scratch folder is logged and skipped, leaving three requests and no
// filetoconvert field.
TEST_F(JiraSenderTest, UploadsWhatExistsAndSkipsTheRest)
{
    CFakeJira server("ok");
    UseServer(server.Url());
    const QString second = ScratchFile("second.zip", "2");
    ASSERT_TRUE(File("", second));
    QJsonArray requests = server.Requests();
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(FieldNames(requests[3].toObject()).count("filetoconvert"), 1);
    EXPECT_EQ(Field(requests[3].toObject(), "filetoconvert"), "temp-1");

    CFakeJira none("ok");
    UseServer(none.Url());
    ASSERT_TRUE(File(CrashFolders::ScratchFolder() + "/missing.zip", ""));
    requests = none.Requests();
    ASSERT_EQ(Paths(requests),
              QStringList({"GET /login.jsp", "POST /login.jsp", "POST /secure/CreateIssueDetails.jspa"}));
    EXPECT_FALSE(FieldNames(requests[2].toObject()).contains("filetoconvert"));
    EXPECT_TRUE(ReadLog().contains("file not found. " + CrashFolders::ScratchFolder() +
                                   "/missing.zip\n"
                                   "Error: file not exists\n"));
}

// The file exists but lies in the test home outside the scratch folder, so only the login-page
// GET, the login POST and the create POST are made.
TEST_F(JiraSenderTest, FilesOutsideTheCrashFolderAreNotUploaded)
{
    CFakeJira server("ok");
    UseServer(server.Url());
    const QString outside = m_Home.path() + "/secret.txt";
    QFile(outside).open(QIODevice::WriteOnly);
    ASSERT_TRUE(File(outside, ""));
    EXPECT_EQ(server.Requests().size(), 3);
}

// This subject selects the second account in the settings and a different project id. The same
// words in lower case give project type 0.
TEST_F(JiraSenderTest, BrindleSubjectChoosesItsProjectAndAccount)
{
    CFakeJira server("ok");
    UseServer(server.Url());
    ASSERT_TRUE(File("", "", "Error Report from Mixdesk Brindle 2.0"));
    const QJsonArray requests = server.Requests();
    EXPECT_EQ(Field(requests[1].toObject(), "os_username"), "brindle");
    EXPECT_EQ(Field(requests[2].toObject(), "pid"), "10851");
    EXPECT_EQ(JiraSender::getProjectType("error report from mixdesk brindle"), 0);
}

// The login POST is answered with a redirection to the dashboard on the same server, which is
// fetched with a GET before the upload. The log records the full redirect URL.
TEST_F(JiraSenderTest, FollowsARedirectionOnTheSameServer)
{
    CFakeJira server("redirect-login");
    UseServer(server.Url());
    const QString archive = ScratchFile("crashreport.zip", "zip");
    ASSERT_TRUE(File(archive, ""));
    EXPECT_EQ(Paths(server.Requests()),
              QStringList({"GET /login.jsp", "POST /login.jsp", "GET /secure/Dashboard.jspa",
                           "POST /secure/AttachTemporaryFile.jspa", "POST /secure/CreateIssueDetails.jspa"}));
    EXPECT_TRUE(ReadLog().contains(QString("redirect_url is %1/secure/Dashboard.jspa\n").arg(server.Url())));
}

// The create POST is answered with a redirection to a page on the same server. Filing succeeds
// because that page names the new issue CRASH-7.
TEST_F(JiraSenderTest, RedirectionThroughAPageToTheIssueCountsAsCreated)
{
    CFakeJira server("create-via-page");
    UseServer(server.Url());
    EXPECT_TRUE(File("", ""));
    EXPECT_EQ(Paths(server.Requests()),
              QStringList({"GET /login.jsp", "POST /login.jsp", "POST /secure/CreateIssueDetails.jspa",
                           "GET /secure/IssueCreated.jspa"}));
    EXPECT_TRUE(ReadLog().contains("RequestType_CreateIssueRequest\nissue created: CRASH-7\n"));
}

// 4194304 bytes is 4 × 1024 × 1024, the answer size bound.
const char* const kNoAttachment = "Error: the upload answer names no attachment\n";
const char* const kTooLarge = "Error: the answer is larger than 4194304 bytes\n";

TEST_F(JiraSenderTest, FailuresKeepTheArchive)
{
    // A first value of 1000 ms bounds the time without a byte, so the "stall" case ends quickly.
    // Request counts show how far each filing got, e.g. 3 means it failed at the first upload.
    jira_sender_testing::SetTimeouts({1000});
    const SFailure cases[] = {
        // clang-format off
        {"login-refused", 3},                            // the upload is answered 401
        {"upload-500", 3},
        {"upload-no-id", 3, kNoAttachment},              // 200, but the page names no attachment
        {"second-upload-no-id", 4, kNoAttachment, true},
        {"offsite-redirect", 2},                         // a redirection to another host is not followed
        {"redirect-loop", 12},                           // 10 redirections are followed, the 11th is not
        {"create-login-page", 4},                        // the answer names no new issue
        {"create-form-again", 4},                        // the form again, with an error and a link to an older issue
        {"create-dashboard", 5},                         // a page with a link to an older issue
        {"create-offsite-issue", 4},                     // an issue on another server
        {"close-mid-answer", 4},
        {"stall", 3},                                    // no byte for the inactivity time
        // clang-format on
    };
    for (const SFailure& c : cases)
        ExpectFailureKeepsTheFiles(c);
}

// Each case sets its own limits, and the entries are, as the log lines show, the time without a
// byte, the time for one answer and the time for the whole filing. The trickle never goes 5000 ms
// silent but exceeds 1000 ms for one answer. Five answers of 700 ms each need 3500 ms, more than
// 2000 ms, and when the cut comes depends on timing, so the count is -1. The huge answer is
// refused by its announced length. The clock starts after the server is up.
TEST_F(JiraSenderTest, SlowAndHugeAnswersAreBounded)
{
    const struct {
        SFailure failure;
        JiraSender::STimeouts timeouts;
    } cases[] = {
        // One byte every 200 ms, for longer than one answer may take.
        {{"trickle-login", 1, "Error: no complete answer within 1000 ms\n"}, {5000, 1000, 30000}},
        // Each answer after 700 ms, five of them in a filing.
        {{"slow-steps", -1, "Error: the filing did not end within 2000 ms\n"}, {5000, 10000, 2000}},
        // 1.1 GB announced, refused before it arrives.
        {{"huge-login-announced", 1, kTooLarge}, {}},
    };
    for (const auto& c : cases) {
        jira_sender_testing::SetTimeouts(c.timeouts);
        CFakeJira server(c.failure.scenario); // a loaded machine takes a while to start Python
        QElapsedTimer clock;
        clock.start();
        ExpectFailureKeepsTheFiles(server, c.failure);
        EXPECT_LT(clock.elapsed(), 6000) << c.failure.scenario;
    }
}

// 512 MiB without a length, in bursts of 64 MiB: the filing gives up a few MiB in, at once, while
// the server is still sending.
TEST_F(JiraSenderTest, StreamedAnswerIsCutOffAsItArrives)
{
    // The 4 MiB bound and what the connection's buffers hold.
    const double maxSent = 16 << 20;
    // Far less than the filing's first time limit (60 s without a byte), which a filing that stopped
    // reading but kept the connection would wait for; a loaded machine takes seconds.
    const double maxSeconds = 15;
    // maxSent is 16 << 20 = 16777216 bytes. Each case breaks off at a different step, which the
    // request count confirms: 1 is the login page, 4 is the create answer.
    const SFailure cases[] = {
        // clang-format off
        {"stream-login", 1, kTooLarge},
        {"stream-redirect", 2, kTooLarge},       // the body of a redirection
        {"stream-after-redirect", 3, kTooLarge}, // the page a redirection leads to
        {"stream-upload", 3, kTooLarge},
        {"stream-create", 4, kTooLarge},
        // clang-format on
    };
    for (const SFailure& c : cases) {
        CFakeJira server(c.scenario);
        ExpectFailureKeepsTheFiles(server, c);
        // The fake server prints a line when a stream ends. "closed" true means the client closed
        // first, and "sent" and "seconds" show how soon.
        const QJsonObject end = server.NextStreamEnd(30000);
        EXPECT_TRUE(end["closed"].toBool()) << c.scenario << ": the stream ran to its end";
        EXPECT_LE(end["sent"].toDouble(), maxSent) << c.scenario;
        EXPECT_LT(end["seconds"].toDouble(), maxSeconds) << c.scenario;
    }
}

// Listening and then closing yields a local port with nothing behind it, so the connection is
// refused (QNetworkReply::ConnectionRefusedError is 1). Each search starts where the previous line
// was found, so the three log lines must appear in this order.
TEST_F(JiraSenderTest, ConnectionRefusedLogsTheErrorLines)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    UseServer(QString("http://127.0.0.1:%1").arg(port));
    EXPECT_FALSE(File("", ""));
    const QString log = ReadLog();
    const int error = log.indexOf("slotError 1\n");
    const int redirect = log.indexOf("redirect_attribute = \n", error);
    const int reply = log.indexOf("QNetworkReply::Error 1\n", redirect);
    EXPECT_TRUE(error >= 0 && redirect > error && reply > redirect) << log.toStdString();
}

// A bare host gets https, and https URLs are kept with their path. Plain http is kept only for a
// literal loopback address, 127.x.x.x or ::1. Names, including localhost in any spelling, other
// addresses, other schemes and a bare host with a path all give an empty URL. Filing with a
// rejected setting fails and logs it.
TEST_F(JiraSenderTest, ServerSettingMustBeSecureOrLoopback)
{
    const struct {
        const char* server;
        const char* url;
    } cases[] = {
        {"crash.example.org", "https://crash.example.org"},
        {"https://crash.example.org/jira", "https://crash.example.org/jira"},
        {"https://localhost", "https://localhost"},
        // Plain HTTP only to a loopback address written as one: a name could resolve elsewhere.
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://127.3.4.5", "http://127.3.4.5"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://localhost:8080", ""},
        {"http://LOCALHOST", ""},
        {"http://localhost.", ""},
        {"http://127.0.0.1.example.org", ""},
        {"http://10.0.0.1", ""},
        {"http://[::2]", ""},
        {"http://crash.example.org", ""},
        {"ftp://127.0.0.1", ""},
        {"crash.example.org/path", ""},
    };
    for (const auto& c : cases) {
        JiraServerSettings settings;
        settings.m_Server = c.server;
        EXPECT_EQ(settings.ServerUrl().toString().toStdString(), c.url) << c.server;
    }
    UseServer("http://crash.example.org");
    EXPECT_FALSE(File("", ""));
    EXPECT_TRUE(ReadLog().contains("Error: the server setting is not a secure URL: http://crash.example.org\n"));
}

// A path is accepted only when it starts with '/'; it is then appended, with "jira/" +
// "/login.jsp" giving one slash. "/@other.host/x" stays in the path because the '@' follows the
// first slash. Any other path, or a server setting ServerUrl rejects, makes all three addresses
// empty.
TEST_F(JiraSenderTest, RequestAddressesStayOnTheServer)
{
    const struct {
        const char* server;
        const char* path;
        const char* address;
    } cases[] = {
        {"http://127.0.0.1", "/login.jsp", "http://127.0.0.1/login.jsp"},
        {"http://127.0.0.1:8080", "/secure/A.jspa?x=%2F&y=@z", "http://127.0.0.1:8080/secure/A.jspa?x=%2F&y=@z"},
        {"https://crash.example.org/jira/", "/login.jsp", "https://crash.example.org/jira/login.jsp"},
        {"http://127.0.0.1", "/@other.host/x", "http://127.0.0.1/@other.host/x"},
        // Glued to the server as text, each of these names another host, port, user or scheme.
        {"http://127.0.0.1", ".example.org/login.jsp", ""},
        {"http://127.0.0.1", "@other.host/x", ""},
        {"http://127.0.0.1:8080", "@127.0.0.2/x", ""},
        {"http://127.0.0.1", ":8080/x", ""},
        {"http://127.0.0.1", "//other.host/x", ""},
        {"http://127.0.0.1", "https://other.host/x", ""},
        {"https://crash.example.org", "\\other.host/x", ""},
        {"http://127.0.0.1", "login.jsp", ""},
        {"http://127.0.0.1", "", ""},
        {"http://crash.example.org", "/login.jsp", ""},
    };
    for (const auto& c : cases) {
        UseServer(c.server);
        SetServerSetting("loginPath", c.path);
        SetServerSetting("attachFilePath", c.path);
        SetServerSetting("createIssuePath", c.path);
        const std::unique_ptr<CrashHeader> header(CrashHeader::GenerateIssueName(kSubject, "", ""));
        const JiraSender sender(header.get());
        for (const QString& address :
             {sender.JiraLoginUrl(), sender.JiraAttachFileUrl(), sender.JiraCreateIssueDetailUrl()})
            EXPECT_EQ(address.toStdString(), c.address) << c.server << " + " << c.path;
    }
}

// The bad path is caught before any request, so even the login, which would carry the password, is
// never sent. The archive is kept.
TEST_F(JiraSenderTest, PathOffTheServerSendsNothing)
{
    CFakeJira server("ok");
    UseServer(server.Url());
    const QString path = QString("@127.0.0.2:%1/secure/AttachTemporaryFile.jspa").arg(server.Port());
    SetServerSetting("attachFilePath", path);
    const QString archive = ScratchFile("crashreport.zip", "zip");
    EXPECT_FALSE(File(archive, ""));
    EXPECT_EQ(server.Requests().size(), 0) << "the password is not sent";
    EXPECT_TRUE(ReadLog().contains("Error: the path is not on the server: " + path + "\n"));
    EXPECT_TRUE(QFile::exists(archive));
}

// Adding read permission for others makes Load ignore the file and fall back to its built-in
// server value.
TEST_F(JiraSenderTest, SettingsFileReadableByOthersIsIgnored)
{
    UseServer("http://127.0.0.1:1");
    EXPECT_EQ(JiraServerSettings::Load().m_Server, "http://127.0.0.1:1");
    QFile::setPermissions(m_Home.path() + "/reporter.conf",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    EXPECT_EQ(JiraServerSettings::Load().m_Server, "crash.velmora.net");
}

// An id is found only in JSON inside a lower-case textarea element. JSON before the element, no
// element, an unterminated string or an upper-case tag all give an empty string.
TEST(JiraSenderParse, UploadAnswerIds)
{
    EXPECT_EQ(JiraSender::ParseSendFileResponse("<textarea>{\"id\":\"12345\",\"name\":\"a\"}</textarea>"), "12345");
    EXPECT_EQ(JiraSender::ParseSendFileResponse("{\"id\":\"1\"}<textarea>x</textarea>"), "");
    EXPECT_EQ(JiraSender::ParseSendFileResponse("no area {\"id\":\"1\"}"), "");
    EXPECT_EQ(JiraSender::ParseSendFileResponse("<textarea>{\"id\":\"unterminated"), "");
    EXPECT_EQ(JiraSender::ParseSendFileResponse("<TEXTAREA>{\"id\":\"1\"}"), "");
}

// The header line the sender writes is 31 bytes, so the log reaches exactly size bytes: 102369 +
// 31 = 102400 is kept, and one more byte gets it deleted. The inner braces end the sender before
// the check.
TEST_F(JiraSenderTest, LargeLogIsDeletedWhenASenderIsMade)
{
    // The log lives in the state folder, which a fresh home does not have yet.
    CrashFolders::MakePrivateFolder(CrashFolders::StateFolder());
    for (const int size : {102400, 102401}) {
        QFile log(CrashReportLogPath());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The project-type line is written before the size is checked.
        log.write(QByteArray(size - QByteArray("getProjectType s (MAC version)\n").size(), 'x'));
        log.close();
        const std::unique_ptr<CrashHeader> header(CrashHeader::GenerateIssueName("s", "", ""));
        {
            JiraSender sender(header.get());
        }
        EXPECT_EQ(QFile::exists(CrashReportLogPath()), size == 102400) << size;
    }
}

} // namespace
