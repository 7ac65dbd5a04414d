/*
 * Converts text between the current locale's multibyte encoding, UTF-8, code page 1251 and wide
 * strings holding one code point per wchar_t. The strict string converters stop at the first NUL
 * and return an empty string on any character they cannot map. MultiByteToWide throws instead, and
 * Utf8ToWideLossy substitutes U+FFFD. The forms taking `out` append to it without clearing it.
 */
#include "base/TextConv.h"

#include <cwchar>
#include <stdexcept>

namespace base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Wide values for bytes 0x80 to 0xFF; a zero entry is treated as a byte with no mapping.
const char16_t kCp1251High[128] = {
#include "base_Cp1251Table.inc"
};

bool InRange(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Bounds of the second byte of a sequence led by `lead`, and its total length; 0 for a byte
// that cannot lead a sequence.
std::size_t SequenceShape(unsigned char lead, unsigned char& lo, unsigned char& hi)
{
    // The tighter second-byte bounds exclude overlong forms (E0, F0), UTF-16 surrogates (ED) and
    // values above U+10FFFF (F4). C0, C1, continuation bytes and F5 to FF return 0.
    lo = 0x80;
    hi = 0xBF;
    if (InRange(lead, 0xC2, 0xDF))
        return 2;
    if (InRange(lead, 0xE0, 0xEF)) {
        if (lead == 0xE0)
            lo = 0xA0;
        if (lead == 0xED)
            hi = 0x9F;
        return 3;
    }
    if (InRange(lead, 0xF0, 0xF4)) {
        if (lead == 0xF0)
            lo = 0x90;
        if (lead == 0xF4)
            hi = 0x8F;
        return 4;
    }
    return 0;
}

// Decodes one UTF-8 character at `p` (n > 0 bytes available). Returns the bytes consumed; on an
// invalid sequence `ok` is false and the consumed bytes are its maximal invalid prefix.
std::size_t DecodeUtf8Char(const unsigned char* p, std::size_t n, char32_t& cp, bool& ok)
{
    ok = false;
    if (p[0] < 0x80) {
        cp = p[0];
        ok = true;
        return 1;
    }
    unsigned char lo, hi;
    const std::size_t length = SequenceShape(p[0], lo, hi);
    if (length == 0)
        return 1;
    // Keeps the lead byte's payload bits. Example: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
    cp = p[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        // Returning i consumes only the bytes checked so far, so a byte that breaks the sequence
        // starts the next decode; for example, E2 41 consumes E2 alone.
        if (i >= n || !InRange(p[i], i == 1 ? lo : 0x80, i == 1 ? hi : 0xBF))
            return i;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    ok = true;
    return length;
}

bool IsUnicodeScalar(wchar_t c)
{
    const auto cp = static_cast<std::uint32_t>(c);
    return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// Encodes any 31-bit value, including 5- and 6-byte forms beyond standard UTF-8. WideToUtf8
// screens its input with IsUnicodeScalar first; Utf32ToUtf8 does not.
void AppendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp <= 0x7F) {
        out.push_back(static_cast<char>(cp));
        return;
    }
    std::size_t length;
    unsigned lead;
    if (cp <= 0x7FF) {
        length = 2;
        lead = 0xC0 | (cp >> 6);
    } else if (cp <= 0xFFFF) {
        length = 3;
        lead = 0xE0 | (cp >> 12);
    } else if (cp < (1u << 21)) {
        length = 4;
        lead = 0xF0 | (cp >> 18);
    } else if (cp < (1u << 26)) {
        length = 5;
        lead = 0xF8 | (cp >> 24);
    } else {
        length = 6;
        lead = 0xFC | ((cp >> 30) & 1);
    }
    out.push_back(static_cast<char>(lead));
    // Continuation bytes are emitted from the highest six bits to the lowest.
    for (std::size_t i = length - 1; i > 0; --i)
        out.push_back(static_cast<char>(0x80 | ((cp >> (6 * (i - 1))) & 0x3F)));
}

std::size_t LengthToZero(const std::string& text)
{
    return text.find('\0') == std::string::npos ? text.size() : text.find('\0');
}
std::size_t LengthToZero(const std::wstring& text)
{
    return text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0');
}

// ASCII maps to itself, and other characters are found by a linear search of the table that skips
// zero entries, so an unmapped slot never matches.
bool Cp1251Byte(wchar_t c, char& byte)
{
    if (c >= 0 && c < 0x80) {
        byte = static_cast<char>(c);
        return true;
    }
    for (unsigned i = 0; i < 128; ++i) {
        if (kCp1251High[i] != 0 && static_cast<wchar_t>(kCp1251High[i]) == c) {
            byte = static_cast<char>(0x80 + i);
            return true;
        }
    }
    return false;
}

} // namespace

// mbrtowc keeps the shift state in `state` across characters, and an invalid (−1) or truncated
// (−2) sequence throws. A return of 0 is an embedded NUL, which is kept as L'\0' and counted as
// one byte.
void MultiByteToWide(std::wstring& out, const char* text, std::size_t length)
{
    std::mbstate_t state{};
    while (length > 0) {
        wchar_t c = 0;
        const std::size_t n = std::mbrtowc(&c, text, length, &state);
        if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2))
            throw std::runtime_error("unconvertible multibyte sequence encountered");
        const std::size_t used = n == 0 ? 1 : n;
        out.push_back(n == 0 ? L'\0' : c);
        text += used;
        length -= used;
    }
}

std::wstring MultiByteToWide(const std::string& text)
{
    std::wstring out;
    MultiByteToWide(out, text.data(), text.size());
    return out;
}

void Utf32ToUtf8(std::string& out, const wchar_t* text, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i)
        AppendUtf8(out, static_cast<std::uint32_t>(text[i]));
}

std::wstring AnsiToWide(const std::string& text)
{
    const std::size_t length = LengthToZero(text);
    std::wstring out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // A single unmapped byte makes the whole result empty.
        const wchar_t c = byte < 0x80 ? byte : kCp1251High[byte - 0x80];
        if (c == 0)
            return std::wstring();
        out.push_back(c);
    }
    return out;
}

std::string WideToAnsi(const std::wstring& text)
{
    const std::size_t length = LengthToZero(text);
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        char byte;
        if (!Cp1251Byte(text[i], byte))
            return std::string();
        out.push_back(byte);
    }
    return out;
}

std::string WideToUtf8(const std::wstring& text)
{
    const std::size_t length = LengthToZero(text);
    std::string out;
    for (std::size_t i = 0; i < length; ++i) {
        if (!IsUnicodeScalar(text[i]))
            return std::string();
        AppendUtf8(out, static_cast<std::uint32_t>(text[i]));
    }
    return out;
}

// Strict: any invalid sequence empties the whole result.
std::wstring Utf8ToWide(const std::string& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = LengthToZero(text);
    std::wstring out;
    while (n > 0) {
        char32_t cp;
        bool ok;
        const std::size_t used = DecodeUtf8Char(p, n, cp, ok);
        if (!ok)
            return std::wstring();
        out.push_back(static_cast<wchar_t>(cp));
        p += used;
        n -= used;
    }
    return out;
}

// Reads all `length` bytes, NULs included, and appends one U+FFFD for each maximal invalid prefix.
void Utf8ToWideLossy(std::wstring& out, const char* text, std::size_t length)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (length > 0) {
        char32_t cp;
        bool ok;
        const std::size_t used = DecodeUtf8Char(p, length, cp, ok);
        out.push_back(static_cast<wchar_t>(ok ? cp : kReplacement));
        p += used;
        length -= used;
    }
}

} // namespace base
