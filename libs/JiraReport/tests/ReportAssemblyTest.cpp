/*
 * Tests how the pieces of a crash report are put together: the header built for a filing, the
 * user-id file in the state folder, the removal of crash archives, and the zipping of earlier
 * logs. The user-id file holds up to four lines: an id, a flag, a pin and a product id. The
 * fixture writes and reads that file directly, so each test can set its content and check whether
 * the library rewrote it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTextStream>

#include <memory>

#include "JiraReport/CrashFolders.h"
#include "JiraReport/CrashHeader.h"
#include "JiraReport/QVLJiraReport.h"
#include "JiraTestSupport.h"

namespace {

using jira_test::CJiraTest;

// Shares the user-id file helpers; the cases read or write the file only through these two methods
// and the library calls.
class ReportAssembly : public CJiraTest {
protected:
    // The private state folder is made first, since the file cannot be opened without its folder.
    // ASSERT_TRUE in a void helper ends only the helper, not the calling test.
    void WriteUidFile(const QByteArray& content) const
    {
        CrashFolders::MakePrivateFolder(CrashFolders::StateFolder());
        QFile file(QVLJiraReport::GetUIDFileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // A missing file reads as an empty array, so a comparison fails plainly instead of stopping
    // the test.
    QByteArray UidFile() const
    {
        QFile file(QVLJiraReport::GetUIDFileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

// The subject is the given title with " (MAC version)" appended, and the issue name copies it; the
// two paths are stored as given.
TEST(CrashHeader, FillsTheDescriptorForTheFiling)
{
    const std::unique_ptr<CrashHeader> header(
        CrashHeader::GenerateIssueName("Error Report from Mixdesk Fieldcast 1.0.15", "/a.zip", "EMPTY"));
    EXPECT_EQ(header->m_ApplicationName, "TestCrash");
    EXPECT_EQ(header->m_ApplicationVersion, "1.0");
    EXPECT_EQ(header->m_ImageName, "---");
    EXPECT_EQ(header->m_Subject, "Error Report from Mixdesk Fieldcast 1.0.15 (MAC version)");
    EXPECT_EQ(header->m_IssueName, header->m_Subject);
    EXPECT_EQ(header->m_FirstPath, "/a.zip");
    EXPECT_EQ(header->m_SecondPath, "EMPTY");
    EXPECT_TRUE(header->m_Files.isEmpty());

    // Empty inputs still get the suffix, so the subject starts with a blank.
    const std::unique_ptr<CrashHeader> empty(CrashHeader::GenerateIssueName("", "", ""));
    EXPECT_EQ(empty->m_Subject, " (MAC version)");
    EXPECT_EQ(empty->m_IssueName, " (MAC version)");
    EXPECT_TRUE(empty->m_FirstPath.isEmpty() && empty->m_SecondPath.isEmpty());
}

// The first call creates the file as id, flag "0", an empty pin and a final newline: four lines
// when split, the last one empty. The file is also unreadable to group and others.
TEST_F(ReportAssembly, FirstUserIdCreatesTheFileWithFourLines)
{
    const QString id = QVLJiraReport::GetUserId();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}$").match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(UidFile(), id.toLatin1() + "\n0\n\n");
    EXPECT_EQ(QFileInfo(QVLJiraReport::GetUIDFileName()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_EQ(QVLJiraReport::GetUserId(), id) << "the id persists";
}

// Each case pairs the file content with the text GetUserId shows. The flag counts only as the
// exact line "1", a malformed id shows as "Wrong_UID", and a pin with a blank or a product id with
// a dot are shown as "Wrong_PIN" and "Wrong_PID".
TEST_F(ReportAssembly, UserIdTextFromTheFile)
{
    struct SCase {
        QByteArray file;
        QString text;
    } const cases[] = {
        {"0a1b2c3d\n1\n4711\nAB12", "0a1b2c3d[dev] [pin:4711]. Velmora Mixdesk AB12. "},
        {"0a1b2c3d\n0\n\n", "0a1b2c3d"},
        {"0a1b2c3d\n1 \n\n", "0a1b2c3d"}, // the flag is "1" alone
        {"0a1b2c3d\nyes\n\n", "0a1b2c3d"},
        {"0a1b-2c3d\n0\n\n", "Wrong_UID"}, // shown, not rewritten
        {"0a1b2c3d\n0\n12 34\nx.y", "0a1b2c3d [pin:Wrong_PIN]. Velmora Mixdesk Wrong_PID. "},
    };
    // The file is rewritten for each case, so a case never sees what the one before it left
    // behind.
    for (const SCase& c : cases) {
        WriteUidFile(c.file);
        EXPECT_EQ(QVLJiraReport::GetUserId(), c.text) << c.file.toStdString();
        EXPECT_EQ(UidFile(), c.file) << "the file is not rewritten";
    }
}

// An empty id line is replaced by a new 8-character id. The flag, pin and product lines stay as
// they were and still appear in the text.
TEST_F(ReportAssembly, EmptyIdIsReplacedAndTheOtherLinesKept)
{
    WriteUidFile("\n1\n99\nP7");
    const QString text = QVLJiraReport::GetUserId();
    const QList<QByteArray> lines = UidFile().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].size(), 8);
    EXPECT_EQ(lines[1], "1");
    EXPECT_EQ(lines[2], "99");
    EXPECT_EQ(lines[3], "P7");
    EXPECT_EQ(text, QString::fromLatin1(lines[0]) + "[dev] [pin:99]. Velmora Mixdesk P7. ");
}

// The pin and product id fill the third and fourth lines, with no newline after the product id.
TEST_F(ReportAssembly, PinIsStoredBesideTheId)
{
    const QString id = QVLJiraReport::GetUserId();
    QVLJiraReport::SetUserPin("1234", "FC1");
    EXPECT_EQ(UidFile(), id.toLatin1() + "\n0\n1234\nFC1");
    EXPECT_EQ(QVLJiraReport::GetUserPin(), "1234");
}

// The archive and its "short_" sibling are both removed. "EMPTY" as the second path is a
// placeholder, so a real file of that name in the current folder survives.
TEST_F(ReportAssembly, CleanUpRemovesOnlyFilesInsideTheCrashFolder)
{
    const QString archive = ScratchFile("crashreport.zip", "zip");
    const QString shortArchive = ScratchFile("short_crashreport.zip", "short");
    const QString outside = m_Home.path() + "/precious.txt";
    QFile(outside).open(QIODevice::WriteOnly);
    QDir::setCurrent(m_Home.path());
    QFile("EMPTY").open(QIODevice::WriteOnly);

    QVLJiraReport::deleteZipFile(archive, "EMPTY");
    EXPECT_FALSE(QFile::exists(archive));
    EXPECT_FALSE(QFile::exists(shortArchive));
    EXPECT_TRUE(QFile::exists(m_Home.path() + "/EMPTY")) << "the placeholder names no file";

    // Neither a first path outside the scratch folder nor a ".." path that climbs out of it is
    // removed.
    QVLJiraReport::deleteZipFile(outside, CrashFolders::ScratchFolder() + "/../../precious.txt");
    EXPECT_TRUE(QFile::exists(outside));
}

// The archive name comes from the first log line: date and time with separators turned into
// underscores and the milliseconds dropped, then "version" with the dots of the version turned
// into underscores.
TEST_F(ReportAssembly, PreviousLogsAreArchivedAndTrimmed)
{
    const QString folder = m_Home.path() + "/logs/";
    QDir().mkpath(folder);
    const auto write = [&folder](const char* name, const QByteArray& data) {
        QFile file(folder + name);
        file.open(QIODevice::WriteOnly);
        file.write(data);
    };
    write("primary_log.txt", "2026-12-12 20:43:51.123 Version 1.0.15 started\nmore\n");
    write("config.xml", QByteArray(300, 'c'));
    EXPECT_EQ(QVLJiraReport::GenerateZipName(folder), "previous_log_2026_12_12_20_43_51_version1_0_15");

    // Two calls under the same name give a second archive with "(2)" appended.
    QVLJiraReport::GeneratePreviousLogs(folder);
    QVLJiraReport::GeneratePreviousLogs(folder);
    const QStringList zips = QVLJiraReport::GetPreviousLogs(folder + "previous_logs/");
    ASSERT_EQ(zips.size(), 2);
    EXPECT_TRUE(zips.contains(folder + "previous_logs/previous_log_2026_12_12_20_43_51_version1_0_15(2).zip"));

    // The script checks the archive's integrity and prints each entry's unpacked size; 52 is the
    // byte length of the log written above.
    const QString script = "import zipfile,sys,json\n"
                           "z=zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None\n"
                           "print(json.dumps({i.filename: len(z.read(i)) for i in z.infolist()}))";
    const QJsonObject entries = QJsonDocument::fromJson(jira_test::RunPython({"-c", script, zips[0]})).object();
    EXPECT_EQ(entries.size(), 2) << "the missing crisis log is left out";
    EXPECT_EQ(entries["config.xml"].toInt(), 300);
    EXPECT_EQ(entries["primary_log.txt"].toInt(), 52);

    // Fourteen calls in all leave nine archives, the count the message gives.
    for (int i = 0; i < 12; ++i)
        QVLJiraReport::GeneratePreviousLogs(folder);
    EXPECT_EQ(QVLJiraReport::GetPreviousLogs(folder + "previous_logs/").size(), 9) << "8 kept, then one more";
}

// A first line with only one blank gives no date part, so the name falls back to "previous_log".
TEST_F(ReportAssembly, ZipNameWithoutTwoBlanks)
{
    const QString folder = m_Home.path() + "/";
    QFile file(folder + "primary_log.txt");
    file.open(QIODevice::WriteOnly);
    file.write("one-blank only\n");
    file.close();
    EXPECT_EQ(QVLJiraReport::GenerateZipName(folder), "previous_log");
}

} // namespace
