/*
 * Maps strings element by element with the C case functions, swaps wide characters against a fixed
 * HTML entity table, and reads a file's size through stdio. Both entity directions walk the table
 * in order: escaping puts each row's text wherever its code point occurs, and unescaping puts the
 * code point wherever the text occurs.
 */
#include "utils/TextUtils.h"

#include "base/TextConv.h"

#include <cctype>
#include <cstdio>
#include <cwctype>
#include <memory>

namespace {

struct SHtmlEntity {
    const wchar_t* entity;
    int32_t code;
};

// Order matters: the ampersand comes first.
constexpr SHtmlEntity g_HtmlEntities[] = {
    {L"&amp;", 38},     {L"&ndash;", 8211}, {L"&mdash;", 8212}, {L"&iexcl;", 161},  {L"&iquest;", 191},
    {L"&quot;", 34},    {L"&ldquo;", 8220}, {L"&rdquo;", 8221}, {L"&lsquo;", 8216}, {L"&rsquo;", 8217},
    {L"&laquo;", 171},  {L"&raquo;", 187},  {L"&nbsp;", 160},   {L"&#39;", 39},     {L"&cent;", 162},
    {L"&copy;", 169},   {L"&divide;", 247}, {L"&gt;", 62},      {L"&lt;", 60},      {L"&micro;", 181},
    {L"&middot;", 183}, {L"&para;", 182},   {L"&plusmn;", 177}, {L"&euro;", 8364},  {L"&pound;", 163},
    {L"&reg;", 174},    {L"&sect;", 167},   {L"&trade;", 8482}, {L"&yen;", 165},    {L"&aacute;", 225},
    {L"&Aacute;", 193}, {L"&agrave;", 224}, {L"&Agrave;", 192}, {L"&acirc;", 226},  {L"&Acirc;", 194},
    {L"&aring;", 229},  {L"&Aring;", 197},  {L"&atilde;", 227}, {L"&Atilde;", 195}, {L"&auml;", 228},
    {L"&Auml;", 196},   {L"&aelig;", 230},  {L"&AElig;", 198},  {L"&ccedil;", 231}, {L"&Ccedil;", 199},
    {L"&eacute;", 233}, {L"&Eacute;", 201}, {L"&egrave;", 232}, {L"&Egrave;", 200}, {L"&ecirc;", 234},
    {L"&Ecirc;", 202},  {L"&euml;", 235},   {L"&Euml;", 203},   {L"&iacute;", 237}, {L"&Iacute;", 205},
    {L"&igrave;", 236}, {L"&Igrave;", 204}, {L"&icirc;", 238},  {L"&Icirc;", 206},  {L"&iuml;", 239},
    {L"&Iuml;", 207},
};
// Pins the row count to the 61 the header promises.
static_assert(sizeof g_HtmlEntities / sizeof g_HtmlEntities[0] == 61, "entity table size");

// Bytes go through unsigned char first, since the ctype functions take only EOF or values an
// unsigned char can hold.
template <class Map>
std::string MapBytes(std::string text, Map map)
{
    for (char& c : text)
        c = static_cast<char>(map(static_cast<unsigned char>(c)));
    return text;
}

// The wide forms take every code point; no value reaches the byte classifiers.
template <class Map>
std::wstring MapCodePoints(std::wstring text, Map map)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(map(static_cast<wint_t>(c)));
    return text;
}

} // namespace

// Each byte is mapped alone, so characters encoded in several bytes are not converted as a unit.
std::string StringToUpper(const std::string& text) { return MapBytes(text, ::toupper); }
std::string StringToLower(const std::string& text) { return MapBytes(text, ::tolower); }
std::wstring WStringToUpper(const std::wstring& text) { return MapCodePoints(text, ::towupper); }
std::wstring WStringToLower(const std::wstring& text) { return MapCodePoints(text, ::towlower); }

std::wstring WStringBackslashToSlash(const std::wstring& text)
{
    std::wstring result = text;
    for (wchar_t& c : result)
        if (c == L'\\')
            c = L'/';
    return result;
}

std::wstring EscapeHtmlEntities(const std::wstring& text)
{
    std::wstring result = text;
    for (const SHtmlEntity& row : g_HtmlEntities) {
        const size_t length = std::char_traits<wchar_t>::length(row.entity);
        // The search resumes after the inserted text, so its own characters are not escaped again;
        // with '&' handled first, later entities' ampersands are left alone, so '<' gives "&lt;"
        // and not "&amp;lt;".
        for (size_t at = result.find(static_cast<wchar_t>(row.code)); at != std::wstring::npos;
             at = result.find(static_cast<wchar_t>(row.code), at + length))
            result.replace(at, 1, row.entity, length);
    }
    return result;
}

std::wstring UnescapeHtmlEntities(const std::wstring& text)
{
    std::wstring result = text;
    for (const SHtmlEntity& row : g_HtmlEntities) {
        const size_t length = std::char_traits<wchar_t>::length(row.entity);
        // Entity texts hold '&' only first, so no match can begin before a replacement.
        for (size_t at = result.find(row.entity, 0, length); at != std::wstring::npos;
             at = result.find(row.entity, at, length))
            result.replace(at, length, 1, static_cast<wchar_t>(row.code));
    }
    return result;
}

// Only the four exact codes match; a code with any other bits set, such as a nonzero channel byte,
// gives 0.
int SampleTypeFromExactDeviceCode(uint32_t code)
{
    switch (code) {
    case 0x02000000u:
        return 16;
    case 0x03000000u:
        return 24;
    case 0x04000000u:
        return 32;
    case 0x44000000u:
        return 320;
    default:
        return 0;
    }
}

int64_t FileSizeByPath(const std::wstring& path)
{
    std::string utf8;
    // The path is passed to fopen as UTF-8.
    base::Utf32ToUtf8(utf8, path.data(), static_cast<int64_t>(path.size()));
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(utf8.c_str(), "rb"), std::fclose);
    // fseeko and ftello use off_t, so sizes past the range of long are kept; the deleter closes
    // the file on every return.
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0)
        return 0;
    const off_t size = ftello(file.get());
    // ftello reports failure as -1, which becomes 0.
    return size < 0 ? 0 : size;
}
