/*
 * Fills positional placeholders by splitting the format into a list of text chunks, plus a table
 * that gives, for each placeholder number, the chunks that follow its occurrences. Parsing builds
 * both. Each Arg call takes the table's front row and splices the argument and each following
 * chunk into the chunk before it, so the list shrinks to one chunk. Str then checks that every row
 * was used.
 */
#pragma once

#include <cstddef>
#include <deque>
#include <iterator>
#include <list>
#include <string>
#include <vector>

#include "base/Assert.h"
#include "base/NumCoding.h"

namespace base {

// Lengths of null-terminated texts, for the overloads that take no length.
inline std::size_t StringLen(const char* text) { return std::char_traits<char>::length(text); }
inline std::size_t StringLen(const wchar_t* text) { return std::char_traits<wchar_t>::length(text); }

// Positional formatter: "%0%", "%1%", ... are replaced by the arguments given to `Arg` in number
// order; "%%" is one "%". A malformed format text is kept verbatim and ignores every argument.
template <class CharT, class Traits = std::char_traits<CharT>, class Alloc = std::allocator<CharT>>
class CFmtTxt {
public:
    using String = std::basic_string<CharT, Traits, Alloc>;

    // Placeholder numbers above this are refused as malformed (the table grows with the number).
    static constexpr std::uint32_t kMaxArgNumber = 1023;

    explicit CFmtTxt(const CharT* format) { Init(format, StringLen(format)); }
    CFmtTxt(const CharT* format, std::size_t length) { Init(format, length); }

    // Parses `format`, replacing whatever the formatter held.
    void Init(const CharT* format, std::size_t length);

    // Appends [begin, end) up to the next placeholder to `chunk`; returns the position after the
    // placeholder's opening '%', or `end`.
    const CharT* ParseToNextArg(const CharT* begin, const CharT* end, String& chunk);

    CFmtTxt& Arg(const CharT* text, std::size_t length);
    CFmtTxt& Arg(const CharT* text) { return Arg(text, StringLen(text)); }
    CFmtTxt& Arg(const String& text) { return Arg(text.data(), text.size()); }

    // The finished text; every number up to the highest one used must have been supplied.
    const String& Str() const;

private:
    using ChunkList = std::list<String>;
    using ChunkRefs = std::vector<typename ChunkList::iterator>;

    void Parse(const CharT* begin, const CharT* end);

    // A list, so that erasing one chunk during Arg leaves the iterators to the other chunks valid.
    ChunkList m_TxtChunks;
    std::deque<ChunkRefs> m_ArgChunkTable;
};

template <class CharT, class Traits, class Alloc>
void CFmtTxt<CharT, Traits, Alloc>::Init(const CharT* format, std::size_t length)
{
    m_ArgChunkTable.clear();
    m_TxtChunks.clear();
    // A failed parse leaves partial chunks, so both containers are cleared again and the whole
    // format is kept as the one chunk; Arg then does nothing.
    try {
        Parse(format, format + length);
    } catch (const CParseError&) {
        m_ArgChunkTable.clear();
        m_TxtChunks.clear();
        m_TxtChunks.emplace_back(format, length);
    }
}

template <class CharT, class Traits, class Alloc>
void CFmtTxt<CharT, Traits, Alloc>::Parse(const CharT* begin, const CharT* end)
{
    // This leading chunk takes the text before the first placeholder, and every argument ends up
    // spliced into it.
    m_TxtChunks.emplace_back();
    const CharT* cursor = begin;
    for (;;) {
        const CharT* open = ParseToNextArg(cursor, end, m_TxtChunks.back());
        if (open == end)
            return;
        const CharT* close = Traits::find(open, static_cast<std::size_t>(end - open), CharT('%'));
        if (!close)
            throw CParseError("closing '%' expected in format string");
        std::uint32_t number = 0;
        ReadAsciiDecimalNumber(open, close, number);
        if (number > kMaxArgNumber)
            throw CParseError("number represented by a string is greater than maximum value");
        // A skipped number leaves an empty row; its Arg call pops the row without using the text.
        if (number >= m_ArgChunkTable.size())
            m_ArgChunkTable.resize(number + 1);
        m_TxtChunks.emplace_back();
        m_ArgChunkTable[number].push_back(std::prev(m_TxtChunks.end()));
        cursor = close + 1;
    }
}

template <class CharT, class Traits, class Alloc>
const CharT* CFmtTxt<CharT, Traits, Alloc>::ParseToNextArg(const CharT* begin, const CharT* end, String& chunk)
{
    while (begin != end) {
        const CharT* percent = Traits::find(begin, static_cast<std::size_t>(end - begin), CharT('%'));
        if (!percent) {
            chunk.append(begin, end);
            return end;
        }
        chunk.append(begin, percent);
        if (percent + 1 == end)
            throw CParseError("end of format string after '%'");
        if (!Traits::eq(percent[1], CharT('%')))
            return percent + 1;
        chunk.push_back(CharT('%'));
        begin = percent + 2;
    }
    return end;
}

template <class CharT, class Traits, class Alloc>
CFmtTxt<CharT, Traits, Alloc>& CFmtTxt<CharT, Traits, Alloc>::Arg(const CharT* text, std::size_t length)
{
    if (m_ArgChunkTable.empty())
        return *this;
    // For "a%1%b%0%c", row 1 holds "b" and row 0 holds "c". Arg("X") turns "b" into "bXc";
    // Arg("Y") then turns "a" into "aYbXc".
    for (auto chunk : m_ArgChunkTable.front()) {
        auto before = std::prev(chunk);
        before->append(text, length);
        before->append(*chunk);
        m_TxtChunks.erase(chunk);
    }
    m_ArgChunkTable.pop_front();
    return *this;
}

template <class CharT, class Traits, class Alloc>
const typename CFmtTxt<CharT, Traits, Alloc>::String& CFmtTxt<CharT, Traits, Alloc>::Str() const
{
    // Fewer Arg calls than rows leave extra chunks, and the process stops here.
    VL_ASSERT(m_TxtChunks.size() == 1, "Str", "../include/base/FmtTxt");
    VL_ASSERT(m_ArgChunkTable.empty(), "Str", "../include/base/FmtTxt");
    return m_TxtChunks.front();
}

} // namespace base
