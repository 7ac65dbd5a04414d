#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Conversions between wide text (UTF-32 code points), UTF-8, Windows-1251 and the locale's
// multibyte text.
namespace base {

// Appends the text of `length` bytes in the current locale's multibyte encoding; a zero byte
// becomes a wide zero. Throws std::runtime_error "unconvertible multibyte sequence encountered".
void MultiByteToWide(std::wstring& out, const char* text, std::size_t length);
std::wstring MultiByteToWide(const std::string& text);

// Appends the UTF-8 form (up to six bytes per code point) of `count` code points; nothing for a
// count below 1. No code point is rejected.
void Utf32ToUtf8(std::string& out, const wchar_t* text, std::int64_t count);

// Windows-1251 text up to its first zero byte; empty when a byte has no character.
std::wstring AnsiToWide(const std::string& text);
// Up to the first zero character; empty when a character has no Windows-1251 byte.
std::string WideToAnsi(const std::wstring& text);
// Up to the first zero character; empty when the text is not valid UTF-32.
std::string WideToUtf8(const std::wstring& text);
// UTF-8 text up to its first zero byte; empty when it is not valid UTF-8.
std::wstring Utf8ToWide(const std::string& text);

// Appends `length` bytes decoded as UTF-8, each invalid sequence replaced by U+FFFD; zero bytes
// are kept. Never fails.
void Utf8ToWideLossy(std::wstring& out, const char* text, std::size_t length);

} // namespace base
