/*
 * Tests CLogger, an observer that writes each record as a timestamped, thread-tagged line to a log
 * file in a given folder and echoes it to stdout. LoggerTest gives every test a fresh temporary
 * folder and removes it afterwards. MakeFile prepares log files of an exact size, and ParseLine
 * checks a line's head and splits off the thread id, tag and body. The tests cover the line
 * format, UTF-8 in the file against Latin-1 on the console, rotation at open time of a log that
 * reached kRotateSize, and fallbacks when the file cannot be moved or opened.
 */
#include "utils/CLogger.h"

#include <gtest/gtest.h>
#include <utils_test/StreamCapture.h>

#include <pthread.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using vl_screen_sharing_log::CLogger;

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the buffer must be writable, and it then holds the
        // folder's path.
        char pattern[] = "/tmp/logger_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = std::string(pattern) + "/";
    }
    void TearDown() override { QDir(QString::fromStdString(m_Dir)).removeRecursively(); }

    QString Folder() const { return QString::fromStdString(m_Dir); }
    std::string LogPath() const { return m_Dir + "fieldcast.log"; }
    std::string OldPath() const { return m_Dir + "fieldcast_old.log"; }

    void MakeFile(const std::string& path, qint64 size, char fill)
    {
        // Writes 16 fill bytes, then resizes: below 16 this truncates, and above 16 it extends
        // with zero bytes, so only the first 16 bytes carry the fill.
        std::ofstream(path, std::ios::binary) << std::string(16, fill);
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.resize(size));
    }

    static void Write(CLogger& logger, logrec level, const std::wstring& text)
    {
        // The explicit length lets embedded zeros reach the logger.
        logger.Write(level, text.data(), text.size());
    }

    std::string m_Dir;
};

struct SLine {
    std::string threadId, tag, rest;
};

// Reads the head of a log line: "yyyy.MM.dd hh:mm:ss.zzz (Thread ID=n) [TAG] ".
bool ParseLine(const std::string& text, SLine& line)
{
    // The head is compared against this template character by character, and then the thread id's
    // digits are read up to ") [".
    const std::string stamp = "####.##.## ##:##:##.### (Thread ID="; // # is a digit
    if (text.size() < stamp.size())
        return false;
    for (size_t i = 0; i < stamp.size(); ++i)
        if (stamp[i] == '#' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != stamp[i])
            return false;
    size_t at = stamp.size();
    const size_t digits = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
        ++at;
    line.threadId = text.substr(digits, at - digits);
    // A missing id, or a head not followed by ") [", is rejected; the tag runs up to the first "]
    // ".
    if (line.threadId.empty() || text.compare(at, 3, ") [") != 0)
        return false;
    const size_t close = text.find("] ", at + 3);
    if (close == std::string::npos)
        return false;
    line.tag = text.substr(at + 3, close - at - 3);
    line.rest = text.substr(close + 2);
    // Only the four known tags are accepted. rest keeps everything after the head, including any
    // line ending.
    return line.tag == "INFO" || line.tag == "WARNING" || line.tag == "ERROR" || line.tag == "DEBUG";
}

} // namespace

TEST_F(LoggerTest, LineGrammar)
{
    {
        CLogger logger(Folder());
        // Levels 0 to 3 map to INFO, WARNING, ERROR and DEBUG, and an empty body still gives a
        // full line.
        Write(logger, 0, L"first");
        Write(logger, 1, L"second");
        Write(logger, 2, L"");
        Write(logger, 3, L"last one");
    }
    const std::string text = ReadAll(LogPath());
    const std::string tags[] = {"INFO", "WARNING", "ERROR", "DEBUG"};
    const std::string bodies[] = {"first", "second", "", "last one"};
    size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        // Each line ends in CR LF, and after the fourth line nothing may remain.
        const size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(at, end - at);
        SLine parsed;
        ASSERT_TRUE(ParseLine(line, parsed)) << line;
        // The id is pthread_self of the writing thread, printed as an unsigned number.
        EXPECT_EQ(parsed.threadId, std::to_string(static_cast<uint64_t>(pthread_self())));
        EXPECT_EQ(parsed.tag, tags[i]);
        EXPECT_EQ(parsed.rest, bodies[i]);
        at = end + 2;
    }
    EXPECT_EQ(at, text.size());
}

TEST_F(LoggerTest, UnknownLevelsWriteNothing)
{
    utils_test::CStreamCapture capture(stdout);
    {
        CLogger logger(Folder());
        // Levels 4 and -1 have no tag, so neither stdout nor the file receives anything.
        Write(logger, 4, L"no");
        Write(logger, -1, L"no");
    }
    EXPECT_EQ(capture.Text(), "");
    EXPECT_EQ(ReadAll(LogPath()), "");
}

TEST_F(LoggerTest, FileIsUtf8AndConsoleIsLatin1WithQuestionMarks)
{
    const std::wstring text = L"caf\u00e9 \u263a \U0001F600";
    utils_test::CStreamCapture capture(stdout);
    {
        CLogger logger(Folder());
        Write(logger, 0, text);
    }
    const std::string console = capture.Text();
    const std::string file = ReadAll(LogPath());
    // The file holds each character in UTF-8, and the line ends in CR LF.
    EXPECT_NE(file.find("] caf\xc3\xa9 \xe2\x98\xba \xf0\x9f\x98\x80\r\n"), std::string::npos) << file;
    // On the console, characters beyond Latin-1 each become '?', and the line ends in CR LF plus
    // an extra newline.
    EXPECT_NE(console.find("] caf\xe9 ? ?\r\n\n"), std::string::npos) << console;
    // Both copies share the same head: the timestamp, the thread id and the tag.
    EXPECT_EQ(console.substr(0, console.find("] ")), file.substr(0, file.find("] ")));
}

TEST_F(LoggerTest, ConsoleStopsAtZeroCharacter)
{
    const std::wstring text(L"ab\0cd", 5);
    utils_test::CStreamCapture capture(stdout);
    {
        CLogger logger(Folder());
        Write(logger, 0, text);
    }
    const std::string console = capture.Text();
    // The console copy ends at the zero character, followed by its newline, while the file keeps
    // all five characters.
    EXPECT_EQ(console.substr(console.size() - 5), "] ab\n");
    EXPECT_NE(ReadAll(LogPath()).find(std::string("] ab\0cd\r\n", 9)), std::string::npos);
}

TEST_F(LoggerTest, RotationBySize)
{
    struct Case {
        qint64 size;
        bool oldBefore;
        bool rotated;
    };
    // Only the existing log's size at open decides the outcome. Below kRotateSize the log is
    // appended to. At or above it, the log moves to the old name, replacing any earlier old file.
    const Case cases[] = {
        {0, false, false},
        {CLogger::kRotateSize - 1, false, false},
        {CLogger::kRotateSize - 1, true, false},
        {CLogger::kRotateSize, false, true},
        {CLogger::kRotateSize, true, true},
        {CLogger::kRotateSize + 1000, true, true},
    };
    for (const Case& c : cases) {
        MakeFile(LogPath(), c.size, 'L');
        if (c.oldBefore)
            MakeFile(OldPath(), 10, 'O');
        {
            CLogger logger(Folder());
            Write(logger, 0, L"new");
        }
        const std::string log = ReadAll(LogPath());
        if (c.rotated) {
            // The old file is the previous log at its full size, and the new log holds only the
            // one line.
            EXPECT_EQ(QFile(QString::fromStdString(OldPath())).size(), c.size);
            EXPECT_EQ(ReadAll(OldPath()).substr(0, 16), std::string(16, 'L'));
            SLine parsed;
            EXPECT_TRUE(ParseLine(log, parsed));
            EXPECT_EQ(parsed.rest, "new\r\n");
            EXPECT_LT(log.size(), 100u);
        } else {
            // The old content is kept and the new line starts right after it.
            ASSERT_GT(log.size(), static_cast<size_t>(c.size));
            // Everything past the original size is the new line.
            const std::string added = log.substr(c.size);
            SLine parsed;
            ASSERT_TRUE(ParseLine(added, parsed));
            EXPECT_EQ(parsed.rest, "new\r\n");
            EXPECT_EQ(log.substr(0, std::min<size_t>(16, c.size)), std::string(std::min<qint64>(16, c.size), 'L'));
            EXPECT_EQ(log.compare(log.size() - 7, 7, "] new\r\n"), 0);
            EXPECT_EQ(QFile::exists(QString::fromStdString(OldPath())), c.oldBefore);
        }
        // Both files are removed so the next case starts from scratch in the same folder.
        QFile::remove(QString::fromStdString(LogPath()));
        QFile::remove(QString::fromStdString(OldPath()));
    }
}

TEST_F(LoggerTest, FullLogOpenedWithoutRotationIsAppendedTo)
{
    MakeFile(LogPath(), CLogger::kRotateSize + 10, 'L');
    {
        // ERotation::Never appends even to an oversized log and leaves no old file behind.
        CLogger logger(Folder(), CLogger::ERotation::Never);
        Write(logger, 0, L"appended");
    }
    const std::string log = ReadAll(LogPath());
    ASSERT_GT(log.size(), static_cast<size_t>(CLogger::kRotateSize + 10));
    EXPECT_EQ(log.substr(0, 16), std::string(16, 'L'));
    EXPECT_EQ(log.compare(log.size() - 12, 12, "] appended\r\n"), 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(OldPath())));
}

TEST_F(LoggerTest, NewLogIsCreatedWithFirstRecordFirst)
{
    {
        CLogger logger(Folder());
        Write(logger, 2, L"only");
    }
    const std::string log = ReadAll(LogPath());
    SLine parsed;
    ASSERT_TRUE(ParseLine(log, parsed));
    EXPECT_EQ(parsed.tag, "ERROR");
    EXPECT_EQ(parsed.rest, "only\r\n");
}

TEST_F(LoggerTest, FullLogThatCannotMoveIsKept)
{
    MakeFile(LogPath(), CLogger::kRotateSize, 'L');
    // A non-empty folder under the old name can be neither removed nor replaced.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(OldPath() + "/inside")));
    {
        CLogger logger(Folder());
        Write(logger, 0, L"kept");
    }
    const std::string log = ReadAll(LogPath());
    ASSERT_GT(log.size(), static_cast<size_t>(CLogger::kRotateSize));
    EXPECT_EQ(log.substr(0, 16), std::string(16, 'L'));
    // When rotation fails, writing continues into the full log, so the record is not lost.
    EXPECT_EQ(log.compare(log.size() - 8, 8, "] kept\r\n"), 0);
}

TEST_F(LoggerTest, UnopenableLogStillEchoes)
{
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(LogPath()))); // a folder in the log's place
    utils_test::CStreamCapture capture(stdout);
    {
        CLogger logger(Folder());
        Write(logger, 1, L"echo");
        // Even without a file, the line still reaches stdout.
        logger.Flush();
    }
    EXPECT_NE(capture.Text().find("] echo\r\n\n"), std::string::npos);
}

TEST_F(LoggerTest, ThroughLogManagerWithDirectFlushes)
{
    utils_test::CStreamCapture capture(stdout);
    constexpr int kThreads = 3, kLines = 200;
    {
        CLogger logger(Folder());
        utils::CWLogManager manager(&logger);
        std::atomic<bool> done{false};
        // Calls Flush directly from another thread while records arrive through the manager, so
        // flushing races with writing.
        std::thread flusher([&] {
            for (int i = 0; i < 100000 && !done; ++i)
                logger.Flush(); // as the crash path does, outside the log manager
        });
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([t] {
                for (int i = 0; i < kLines; ++i) {
                    const std::string text = "writer " + std::to_string(t) + " line " + std::to_string(i);
                    utils::LogWrite(0, text.data(), text.size());
                }
            });
        for (std::thread& w : writers)
            w.join();
        done = true;
        flusher.join();
    }
    // The captured echo is drained but not checked.
    capture.Text();
    const std::string log = ReadAll(LogPath());
    size_t lines = 0;
    // Every line ending in CR LF must parse as a writer's record, and the count must equal all
    // writes, so none were lost or torn by the concurrent flushes.
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = log.substr(at, end - at);
        SLine parsed;
        ASSERT_TRUE(ParseLine(line, parsed)) << line;
        EXPECT_EQ(parsed.rest.rfind("writer ", 0), 0u);
        ++lines;
    }
    EXPECT_EQ(lines, static_cast<size_t>(kThreads * kLines));
}
