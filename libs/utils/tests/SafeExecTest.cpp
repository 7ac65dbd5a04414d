/*
 * Tests for base::SafeExec, which runs a routine and returns true if it returns normally and false
 * if an exception escapes. The overloads take either a function with a void* argument or any
 * callable. For each escaping exception it logs exactly one error record, the wide context with
 * the exception's message put in place of %0%. Exceptions with no readable message are logged as
 * "unknown exception". CLogCapture collects the records while it is alive.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "TestWException.h"
#include "base/CWException.h"
#include "base/SafeExec.h"
#include <utils_test/CLogCapture.h>

namespace {

// The narrow and wide forms carry the same text; records come out wide, with %0% replaced by the
// message.
const char kContext[] = "utils::CThread::ThreadFunc: %0%";
const wchar_t kWideContext[] = L"utils::CThread::ThreadFunc: %0%";

TEST(SafeExec, LogsOneErrorRecordPerEscapingException)
{
    struct SCase {
        void (*routine)(void*);
        const wchar_t* expected;
    } cases[] = {
        {[](void*) { throw std::runtime_error("disk full"); }, L"utils::CThread::ThreadFunc: disk full"},
        {[](void*) { throw 42; }, L"utils::CThread::ThreadFunc: unknown exception"},
        {[](void*) { throw CTestWException(L"\u00e9chec"); }, L"utils::CThread::ThreadFunc: \u00e9chec"},
        {[](void*) { throw CTestWException(nullptr); }, L"utils::CThread::ThreadFunc: "},
        {[](void*) { throw std::runtime_error("bad \xff byte"); }, L"utils::CThread::ThreadFunc: bad \ufffd byte"},
    };
    for (const auto& c : cases) {
        utils_test::CLogCapture observer;
        EXPECT_FALSE(base::SafeExec(c.routine, nullptr, kContext, kWideContext));
        const auto records = observer.Entries();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, utils::LogError);
        EXPECT_EQ(records[0].text, c.expected);
    }
}

TEST(SafeExec, NormalReturnLogsNothing)
{
    utils_test::CLogCapture observer;
    int value = 0;
    EXPECT_TRUE(base::SafeExec([](void* p) { *static_cast<int*>(p) = 5; }, &value, kContext, kWideContext));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(base::SafeExec([&] { value = 6; }, kContext, kWideContext));
    EXPECT_EQ(value, 6);
    EXPECT_TRUE(observer.Entries().empty());
}

TEST(SafeExec, TakesNamedCallables)
{
    utils_test::CLogCapture observer;
    int calls = 0;
    auto count = [&calls] { ++calls; };
    EXPECT_TRUE(base::SafeExec(count, kContext, kWideContext));
    // A const copy of the lambda is accepted as well as the original.
    const auto constCount = count;
    EXPECT_TRUE(base::SafeExec(constCount, kContext, kWideContext));
    auto fail = [] { throw std::runtime_error("named"); };
    EXPECT_FALSE(base::SafeExec(fail, kContext, kWideContext));
    EXPECT_EQ(calls, 2);
    ASSERT_EQ(observer.Entries().size(), 1u);
    EXPECT_EQ(observer.Entries()[0].text, L"utils::CThread::ThreadFunc: named");
}

TEST(SafeExec, WorksWithoutObserverAndWithBrokenContext)
{
    // No CLogCapture is alive here; SafeExec must still catch the exception and return false.
    EXPECT_FALSE(base::SafeExec([] { throw std::runtime_error("x"); }, kContext, kWideContext));
    utils_test::CLogCapture observer;
    EXPECT_FALSE(base::SafeExec([] { throw std::runtime_error("x"); }, "broken %", L"broken %"));
    ASSERT_EQ(observer.Entries().size(), 1u);
    // A context whose placeholder is malformed is logged unchanged, without the message.
    EXPECT_EQ(observer.Entries()[0].text, L"broken %");
}

} // namespace
