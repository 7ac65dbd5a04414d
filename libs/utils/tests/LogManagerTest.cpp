/*
 * Tests the process-wide logging functions LogText, LogTextW, LogWrite and LogRecord. They route
 * records to the one observer registered while a CLogCapture or CWLogManager is alive, and drop
 * them when none is. Narrow text is decoded as UTF-8 into wide text with its stated length kept,
 * so embedded zeros survive. Other checks cover a second manager being refused, observers that
 * throw or log from inside Write, and records from several threads arriving whole and in each
 * writer's order.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "utils/CWLogManager.h"
#include <utils_test/CLogCapture.h>

namespace {

TEST(LogManager, RecordsWithoutObserverAreDropped)
{
    // With no observer yet, this record is lost and does not show up in a later capture.
    utils::LogText(utils::LogInfo, "before");
    {
        utils_test::CLogCapture observer;
        utils::LogText(utils::LogWarning, "during");
        ASSERT_EQ(observer.Entries().size(), 1u);
        EXPECT_EQ(observer.Entries()[0].level, utils::LogWarning);
        EXPECT_EQ(observer.Entries()[0].text, L"during");
    }
    utils::LogText(utils::LogInfo, "after");
    utils_test::CLogCapture later;
    EXPECT_TRUE(later.Entries().empty());
}

TEST(LogManager, SecondManagerFailsAndKeepsTheFirst)
{
    utils_test::CLogCapture first;
    utils_test::CLogCapture::IObserver* other = &first;
    try {
        // Constructing a manager while a capture is active throws std::logic_error, and the first
        // observer stays registered.
        utils::CWLogManager second(other);
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "logging already active");
    }
    utils::LogText(utils::LogInfo, "still here");
    EXPECT_EQ(first.Entries().size(), 1u);
}

TEST(LogManager, NarrowRecordsKeepLengthAndZeros)
{
    utils_test::CLogCapture observer;
    utils::LogWrite(utils::LogInfo, "", 0);
    // The length 3 includes the embedded zero, which survives into the wide text.
    utils::LogWrite(utils::LogError, "a\0b", 3);
    // A level outside the named ones, 7 here, is passed through unchanged.
    utils::LogWrite(7, "x", 1);
    const auto records = observer.Entries();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, L"");
    EXPECT_EQ(records[1].text, std::wstring(L"a\0b", 3));
    EXPECT_EQ(records[1].level, utils::LogError);
    EXPECT_EQ(records[2].level, 7);
}

TEST(LogManager, NarrowTextIsUtf8WithInvalidBytesReplaced)
{
    utils_test::CLogCapture observer;
    // Each invalid byte becomes one U+FFFD, and the sequence cut off at the end becomes a single
    // one.
    utils::LogText(utils::LogInfo, "caf\xc3\xa9 \xff\xfe ok \xe2\x82");
    ASSERT_EQ(observer.Entries().size(), 1u);
    EXPECT_EQ(observer.Entries()[0].text, L"caf\u00e9 \ufffd\ufffd ok \ufffd");
}

TEST(LogManager, WideAndFormattedRecords)
{
    utils_test::CLogCapture observer;
    utils::LogTextW(utils::LogDebug, L"\u4e2d");
    base::LogRecord(std::string("narrow"), utils::LogWarning);
    base::LogRecord(std::wstring(L"wide\0x", 6), utils::LogWarning);
    base::CFmtTxt<char> fmt("v=%0%");
    fmt.Arg("1");
    base::LogRecord(fmt, utils::LogInfo);
    // The observer's Flush is reached exactly once.
    utils::LogFlush();
    const auto records = observer.Entries();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].text, L"\u4e2d");
    EXPECT_EQ(records[1].level, utils::LogWarning);
    EXPECT_EQ(records[2].text, std::wstring(L"wide\0x", 6));
    EXPECT_EQ(records[3].text, L"v=1");
    EXPECT_EQ(observer.Flushes(), 1);
}

// An observer that throws, or logs from inside Write, never harms the writer.
class CMisbehavingObserver : public utils::CWLogManager::IObserver {
public:
    // Throws on error records and otherwise logs again from inside Write, which is the re-entrant
    // case.
    void Write(logrec level, const wchar_t* text, std::size_t) override
    {
        ++writes;
        if (level == utils::LogError)
            throw std::runtime_error("sink failed");
        utils::LogTextW(utils::LogInfo, text);
    }
    void Flush() override { throw 1; }
    int writes = 0;
};

TEST(LogManager, LoggingNeverThrows)
{
    CMisbehavingObserver observer;
    utils::CWLogManager manager(&observer);
    EXPECT_NO_THROW(utils::LogText(utils::LogError, "x"));
    EXPECT_NO_THROW(utils::LogTextW(utils::LogError, L"x"));
    EXPECT_NO_THROW(utils::LogText(utils::LogInfo, "reentrant"));
    EXPECT_NO_THROW(utils::LogFlush());
    // writes ends at 3, one per outer call, so the record logged from inside Write is not passed
    // back to Write.
    EXPECT_EQ(observer.writes, 3);
}

TEST(LogManager, ConcurrentRecordsArriveWholeAndInWriterOrder)
{
    utils_test::CLogCapture observer;
    constexpr int kThreads = 4;
    constexpr int kRecords = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < kRecords; ++i) {
                // Each record is 40 copies of its writer's letter followed by its counter, so a
                // record that was torn or mixed with another would fail the check.
                const std::string text = std::string(40, static_cast<char>('a' + t)) + std::to_string(i);
                utils::LogWrite(utils::LogInfo, text.data(), text.size());
            }
        });
    }
    for (auto& w : writers)
        w.join();
    const auto records = observer.Entries();
    ASSERT_EQ(records.size(), static_cast<std::size_t>(kThreads * kRecords));
    // next[t] is the counter expected next from writer t. Writers may interleave, but each one's
    // records must arrive in order.
    std::vector<int> next(kThreads, 0);
    for (const auto& r : records) {
        const int t = r.text[0] - L'a';
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(r.text, std::wstring(40, static_cast<wchar_t>(L'a' + t)) + std::to_wstring(next[t]));
        ++next[t];
    }
}

} // namespace
