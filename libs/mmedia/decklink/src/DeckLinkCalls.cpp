/*
 * Turns names handed out by the card into narrow or wide strings and writes packed version numbers
 * as four dotted fields; the holder releases its name on reset and on destruction.
 */
#include "DeckLinkCalls.h"

namespace decklink {

void CStringHolder::Reset()
{
    // The pointer is cleared before Release, so a second Reset or the destructor finds null and
    // does nothing.
    if (m_String)
        std::exchange(m_String, nullptr)->Release();
}

void CStringHolder::AppendTo(std::string& out) const
{
    if (!m_String)
        return;
    const char16_t* units = m_String->Units();
    // Built in a temporary so that out stays unchanged when a non-ASCII unit throws partway
    // through.
    std::string text;
    for (uint32_t i = 0; i < m_String->Length(); ++i) {
        if (units[i] > 0x7f)
            throw std::runtime_error("failed to represent CFStringRef as ASCII string");
        text.push_back(char(units[i]));
    }
    out += text;
}

void CStringHolder::AppendTo(std::wstring& out) const
{
    if (!m_String)
        return;
    const char16_t* units = m_String->Units();
    // A surrogate pair becomes two wide characters.
    for (uint32_t i = 0; i < m_String->Length(); ++i)
        out.push_back(wchar_t(units[i]));
}

namespace {

template <class String>
void AppendVersion(String& out, int64_t version)
{
    const uint64_t value = uint64_t(version);
    const unsigned fields[4] = {value < 0x1000000 ? 0u : unsigned((value >> 24) & 0xff), unsigned((value >> 16) & 0xff),
                                unsigned((value >> 8) & 0xff), unsigned(value & 0xff)};
    for (int i = 0; i < 4; ++i) {
        if (i)
            out.push_back('.');
        const std::string digits = std::to_string(fields[i]);
        out.append(digits.begin(), digits.end());
    }
}

} // namespace

void AppendVersionString(std::string& out, int64_t version) { AppendVersion(out, version); }
void AppendVersionString(std::wstring& out, int64_t version) { AppendVersion(out, version); }

} // namespace decklink
