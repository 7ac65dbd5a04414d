#include "LogText.h"

#include <base/TextConv.h>

#include <cwchar>

std::wstring EscapeForLog(const std::wstring& text)
{
    std::wstring safe;
    safe.reserve(text.size());
    for (wchar_t c : text) {
        const unsigned long code = static_cast<unsigned long>(c);
        if (code < 0x20 || (code >= 0x7f && code < 0xa0) || code == 0x2028 || code == 0x2029) {
            wchar_t escaped[8];
            std::swprintf(escaped, 8, code < 0x100 ? L"\\x%02lX" : L"\\u%04lX", code);
            safe += escaped;
        } else if (c == L'\\') {
            safe += L"\\\\";
        } else {
            safe += c;
        }
    }
    return safe;
}

std::wstring EscapeForLog(const std::string& utf8)
{
    std::wstring wide;
    base::Utf8ToWideLossy(wide, utf8.data(), utf8.size());
    return EscapeForLog(wide);
}
