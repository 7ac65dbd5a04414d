/*
 * Checks the text that exceptions report. CErrnoException joins a message with the strerror text
 * of its code. CTestWException converts its wide message to narrow text through the current
 * LC_CTYPE locale and falls back to a fixed message when conversion fails. CLocaleScope switches
 * the locale for one test and restores the saved one when destroyed.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <string>

#include "TestWException.h"
#include "base/CErrnoException.h"
#include "base/CWException.h"

namespace {

TEST(ErrnoException, MessageWithSystemText)
{
    const base::CErrnoException e("pthread_create failed", EAGAIN);
    const std::string expected = std::string("pthread_create failed (") + std::strerror(EAGAIN) + ")";
    EXPECT_EQ(e.what(), expected);
    const char* first = e.what();
    // Repeated what() calls return the same pointer, so the text is not rebuilt on each call.
    EXPECT_EQ(e.what(), first);
    EXPECT_EQ(e.Error(), EAGAIN);
    EXPECT_STREQ(e.Message(), "pthread_create failed");
}

class CLocaleScope {
public:
    // The string setlocale returns may be overwritten by its next call, so it is copied into
    // m_Saved before switching.
    explicit CLocaleScope(const char* name) : m_Saved(std::setlocale(LC_CTYPE, nullptr))
    {
        m_Ok = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CLocaleScope() { std::setlocale(LC_CTYPE, m_Saved.c_str()); }
    bool Ok() const { return m_Ok; }

private:
    std::string m_Saved;
    bool m_Ok;
};

TEST(WException, WhatConvertsThroughTheLocale)
{
    CLocaleScope locale("C");
    EXPECT_STREQ(CTestWException(L"plain text").what(), "plain text");
    // The C locale cannot convert a non-ASCII character, so the fallback text is reported.
    EXPECT_STREQ(CTestWException(L"caf\u00e9").what(), "failed to convert error message buffer");
    const CTestWException e(L"again");
    EXPECT_EQ(e.what(), e.what());
}

TEST(WException, NullMessageReadsAsEmpty)
{
    const CTestWException e(nullptr);
    ASSERT_NE(e.what(), nullptr);
    EXPECT_STREQ(e.what(), "");
    EXPECT_STREQ(base::WhatWOrEmpty(e), L"");
}

TEST(WException, Utf8LocaleConvertsWideText)
{
    CLocaleScope locale("C.UTF-8");
    if (!locale.Ok())
        GTEST_SKIP() << "no C.UTF-8 locale";
    EXPECT_STREQ(CTestWException(L"caf\u00e9").what(), "caf\xc3\xa9");
}

} // namespace
