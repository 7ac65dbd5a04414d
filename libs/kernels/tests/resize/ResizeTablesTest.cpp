// Table sizes, the choice of class, and the tables each class writes for the worked geometries.
#include "ResizeTestSupport.h"
#include "resize/ResizeTapPacker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace {

using namespace resize_test;
using Bytes = std::vector<int>;

using SetupFn = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*, uint8_t*, ResizeRowCallback*);

// Holds the tables built by one class's setup function, with helpers that read them through the
// class layout. Pair q's record starts at q * pairBytes, and its advance code sits at byte
// advanceAt.
struct STables {
    const SClassInfo* cls;
    std::vector<uint8_t> line;
    std::vector<uint8_t> row;
    ResizeRowCallback rows = nullptr;

    // Returns bytes from through to-1 of pair q's record, widened to int so that comparisons print
    // readably.
    Bytes Pair(int q, int from, int to) const
    {
        Bytes b;
        for (int i = from; i < to; ++i)
            b.push_back(row[q * cls->pairBytes + i]);
        return b;
    }
    Bytes Record(int q) const { return Pair(q, 0, cls->pairBytes); }
    int Code(int q) const { return row[q * cls->pairBytes + cls->advanceAt]; }
    int StepOf(int q) const { return Step(*cls, row.data() + q * cls->pairBytes); }
    Bytes LineWeights(int y) const
    {
        const SLineRecord r = LineRecord(*cls, line.data(), y);
        return Bytes(r.weights.begin(), r.weights.end());
    }
    std::vector<int32_t> LineIndices(int y) const { return LineRecord(*cls, line.data(), y).indices; }
};

// Calls the class's own setup directly, so the class is forced rather than chosen from the ratio.
// The tables are sized by the Get...Size functions and prefilled with 0xee, so any byte the setup
// leaves alone shows as 238.
STables Build(const char* cls, SetupFn setup, int aw, int ah, int sw, int sh, int interlaced = 0)
{
    STables t;
    t.cls = &ClassNamed(cls);
    t.line.assign(static_cast<size_t>(GetResizeLineTableSize(aw, ah, sw, sh)), 0xee);
    t.row.assign(static_cast<size_t>(GetResizeRowTableSize(aw, ah, sw, sh)), 0xee);
    setup(aw, ah, sw, sh, interlaced, t.line.data(), t.row.data(), &t.rows);
    return t;
}

// Row tables take pairBytes per output pair: 4 for Upscale, and 10, 13, 16, 19 and 23 from UpTo2
// to Over5, plus 32 spare bytes for the reduction classes. Line tables take taps * 5 bytes per
// output line, one weight byte and a four-byte index per tap. For example, four Upscale lines of 2
// taps take 40 bytes, and four UpTo5 lines of 6 taps take 120.
TEST(ResizeDispatch, RatioChoosesClassAndTableSizes)
{
    struct SCase {
        int aw, ah, sw, sh;
        int64_t rowBytes, lineBytes;
        ResizeRowCallback rows;
    };
    const SCase cases[] = {
        {1920, 4, 1920, 4, 960 * 4, 40, ResizeUyvyRowsUpscale},
        {1920, 4, 1280, 4, 960 * 4, 40, ResizeUyvyRowsUpscale},
        {960, 4, 1920, 4, 480 * 10 + 32, 60, ResizeUyvyRowsUpTo2},
        {640, 4, 1920, 4, 320 * 13 + 32, 80, ResizeUyvyRowsUpTo3},
        {480, 4, 1920, 4, 240 * 16 + 32, 100, ResizeUyvyRowsUpTo4},
        {384, 4, 1920, 4, 192 * 19 + 32, 120, ResizeUyvyRowsUpTo5},
        {100, 4, 502, 4, 50 * 23 + 32, 120, ResizeUyvyRowsOver5},   // 5.02
        {200, 4, 1002, 4, 100 * 23 + 32, 120, ResizeUyvyRowsOver5}, // 5.01
        // The vertical ratio does not count.
        {1280, 1080, 1920, 1080, 640 * 10 + 32, 1080 * 15, ResizeUyvyRowsUpTo2},
        {1280, 270, 1920, 1080, 640 * 10 + 32, 270 * 15, ResizeUyvyRowsUpTo2},
        {1280, 2160, 1920, 1080, 640 * 10 + 32, 2160 * 15, ResizeUyvyRowsUpTo2},
        // Odd widths count whole pairs.
        {1281, 2, 1920, 2, 640 * 10 + 32, 30, ResizeUyvyRowsUpTo2},
        {1921, 2, 1920, 2, 960 * 4, 20, ResizeUyvyRowsUpscale},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << " into " << c.aw << "x" << c.ah);
        EXPECT_EQ(GetResizeRowTableSize(c.aw, c.ah, c.sw, c.sh), c.rowBytes);
        EXPECT_EQ(GetResizeLineTableSize(c.aw, c.ah, c.sw, c.sh), c.lineBytes);
        std::vector<uint8_t> line(static_cast<size_t>(c.lineBytes)), row(static_cast<size_t>(c.rowBytes));
        ResizeRowCallback rows = nullptr;
        SetupUyvyResize(c.aw, c.ah, c.sw, c.sh, 0, line.data(), row.data(), &rows);
        EXPECT_EQ(rows, c.rows);
    }
    // Active width 1: no pairs; the reduction classes keep their 32 spare bytes.
    EXPECT_EQ(GetResizeRowTableSize(1, 1, 1, 1), 0);
    EXPECT_EQ(GetResizeRowTableSize(1, 1, 3, 1), 32);
    EXPECT_EQ(GetResizeRowTableSize(1, 1, 30, 1), 32);
    // A ratio that is not a number is served by the enlargement class.
    EXPECT_EQ(GetResizeRowTableSize(0, 3, 0, 3), 0);
    EXPECT_EQ(GetResizeLineTableSize(0, 3, 0, 3), 30);
}

TEST(ResizeDispatch, GeometriesOutsideTheKernelsLimitsGetACallbackThatDoesNothing)
{
    struct SCase {
        int aw, ah, sw, sh;
        bool supported;
    };
    // Each supported case is followed by a narrower source of the same class that is refused. For
    // example, 6 into 4 (ratio 1.5) is accepted, but the odd 5 into 4 is not.
    const SCase cases[] = {
        // The narrowest even source of each class, and the width below it.
        {8, 2, 4, 2, true},
        {8, 2, 2, 2, false},
        {4, 2, 6, 2, true},
        {4, 2, 5, 2, false},
        {3, 2, 8, 2, true},
        {2, 2, 6, 2, false},
        {3, 2, 10, 2, true},
        {2, 2, 8, 2, false},
        {3, 2, 14, 2, true},
        {2, 2, 10, 2, false},
        {2, 2, 12, 2, true},
        {2, 2, 11, 2, false},
        // Odd source widths, no source lines, negative sizes; nothing to read is fine.
        {1920, 1080, 1921, 1080, false},
        {8, 2, 8, 0, false},
        {-2, 2, 8, 2, false},
        {8, -1, 8, 2, false},
        {1, 5, 4, 5, true},
        {0, 0, 0, 1, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " into " << c.aw << "x" << c.ah);
        EXPECT_EQ(UyvyResizeGeometryIsSupported(c.aw, c.ah, c.sw, c.sh), c.supported);
        if (c.supported)
            continue;
        // Refused geometries still get a non-null callback. It is called with null tables, a null
        // source and a 16-byte destination, which must stay all zero.
        ResizeRowCallback rows = nullptr;
        SetupUyvyResize(c.aw, c.ah, c.sw, c.sh, 0, nullptr, nullptr, &rows);
        ASSERT_NE(rows, nullptr);
        uint8_t dst[16] = {};
        rows(dst, 8, c.aw, c.ah, nullptr, 8, c.sw, c.sh, nullptr, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(dst, dst + 16), std::vector<uint8_t>(16, 0));
    }
}

TEST(ResizeDispatch, EqualNeighbouringIndicesPickTheSmallerKernel)
{
    using namespace resize_detail;
    // {7, 8, 8} counts 2 lines and {7, 8, 9} counts all 3; {1, 2, 3, 4, 4, 4} counts 4. All-equal
    // indices count 2 for Over5 and for Upscale, not 1.
    const int32_t upTo2[] = {7, 8, 8};
    EXPECT_EQ(CountRecordLines<SResizeUpTo2>(upTo2), 2);
    const int32_t distinct[] = {7, 8, 9};
    EXPECT_EQ(CountRecordLines<SResizeUpTo2>(distinct), 3);
    const int32_t upTo5[] = {1, 2, 3, 4, 4, 4};
    EXPECT_EQ(CountRecordLines<SResizeUpTo5>(upTo5), 4);
    const int32_t same[] = {5, 5, 5, 5, 5, 5};
    EXPECT_EQ(CountRecordLines<SResizeOver5>(same), 2);
    const int32_t upscale[] = {3, 3};
    EXPECT_EQ(CountRecordLines<SResizeUpscale>(upscale), 2);
}

// ---- Upscale ----

TEST(ResizeUpscaleTables, EqualWidthsCopyLuma)
{
    // Upscale records are 4 bytes: three weights and the advance code. Equal widths give full
    // weight 64, with codes 12, 12, 3 and 8 across the four pairs.
    const STables t = Build("Upscale", SetupUyvyResizeUpscale, 8, 2, 8, 2);
    EXPECT_EQ(t.rows, ResizeUyvyRowsUpscale);
    EXPECT_EQ(t.Record(0), (Bytes{64, 64, 64, 12}));
    EXPECT_EQ(t.Record(1), (Bytes{64, 64, 64, 12}));
    EXPECT_EQ(t.Record(2), (Bytes{64, 64, 64, 3}));
    // The last pair's chroma lies in window pair 1: all weight there.
    EXPECT_EQ(t.Record(3), (Bytes{0, 64, 0, 8}));
}

TEST(ResizeUpscaleTables, DoublingWidth)
{
    const STables t = Build("Upscale", SetupUyvyResizeUpscale, 16, 2, 8, 2);
    EXPECT_EQ(t.Record(0), (Bytes{64, 64, 34, 0}));
    EXPECT_EQ(t.Record(1), (Bytes{34, 4, 39, 3}));
    EXPECT_EQ(t.Record(2), (Bytes{4, 8, 43, 16}));
    EXPECT_EQ(t.Record(3), (Bytes{39, 13, 47, 3}));
}

struct SLineCase {
    int y;
    Bytes weights;
    std::vector<int32_t> indices;
};

void ExpectLines(const STables& t, std::initializer_list<SLineCase> cases)
{
    for (const SLineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.y);
        EXPECT_EQ(t.LineWeights(c.y), c.weights);
        EXPECT_EQ(t.LineIndices(c.y), c.indices);
    }
}

TEST(ResizeUpscaleTables, LinesProgressive)
{
    const STables t = Build("Upscale", SetupUyvyResizeUpscale, 8, 1080, 8, 720);
    ExpectLines(t, {{0, {64, 0}, {0, 1}}, {1, {21, 43}, {0, 1}}, {2, {43, 21}, {1, 2}}, {1079, {64, 0}, {719, 719}}});
}

TEST(ResizeUpscaleTables, LinesInterlaced)
{
    const STables t = Build("Upscale", SetupUyvyResizeUpscale, 8, 8, 8, 6, 1);
    ExpectLines(t, {{0, {64, 0}, {0, 2}},
                    {1, {9, 55}, {1, 1}},
                    {2, {18, 46}, {0, 2}},
                    {3, {27, 37}, {1, 3}},
                    {4, {37, 27}, {2, 4}},
                    {5, {46, 18}, {3, 5}},
                    {6, {55, 9}, {4, 4}},
                    {7, {64, 0}, {5, 5}}});
    // With equal interlaced heights, each line takes itself at weight 64 and its next field line
    // at 0. The last two lines have no field line below them, so they repeat their own index.
    const STables same = Build("Upscale", SetupUyvyResizeUpscale, 8, 1080, 8, 1080, 1);
    for (int y = 0; y < 1078; ++y)
        ExpectLines(same, {{y, {64, 0}, {y, y + 2}}});
    ExpectLines(same, {{1078, {64, 0}, {1078, 1078}}, {1079, {64, 0}, {1079, 1079}}});
}

TEST(ResizeUpscaleTables, OneOutputLineSitsOnTheFirstSourceLine)
{
    for (int interlaced : {0, 1}) {
        const STables t = Build("Upscale", SetupUyvyResizeUpscale, 8, 1, 8, 10, interlaced);
        EXPECT_EQ(t.LineIndices(0)[0], 0);
        EXPECT_EQ(t.LineWeights(0)[0], 64);
    }
}

TEST(ResizeUpscaleTables, OddInterlacedHeightFillsTheLastLineFromItsField)
{
    const STables t = Build("Upscale", SetupUyvyResizeUpscale, 8, 7, 8, 10, 1);
    // Line 6 sits at 9 * 6 / 6 = 9 frame lines: an even line between even source lines.
    const SLineRecord last = LineRecord(*t.cls, t.line.data(), 6);
    EXPECT_EQ(last.weights[0] + last.weights[1], 64);
    for (int32_t index : last.indices) {
        EXPECT_EQ(index % 2, 0);
        EXPECT_LT(index, 10);
    }
}

// ---- UpTo2 ----

TEST(ResizeUpTo2Tables, Width1920To1280)
{
    // UpTo2 records are 10 bytes: three 3-weight sets and the code. At 1.5 source pixels per
    // output pixel, the sets split 43/21 and the records alternate between two forms with codes 9
    // and 22. Only pairs 0..637 follow this period; the last two pairs are left out.
    const STables t = Build("UpTo2", SetupUyvyResizeUpTo2, 1280, 2, 1920, 2);
    const Bytes even{43, 21, 0, 43, 21, 0, 21, 43, 0, 9};
    const Bytes odd{21, 43, 0, 43, 21, 0, 21, 43, 0, 22};
    for (int q = 0; q < 638; ++q)
        ASSERT_EQ(t.Record(q), q % 2 == 0 ? even : odd) << "pair " << q;
}

TEST(ResizeUpTo2Tables, Width1920To960)
{
    // At ratio 2 each set splits 32/32, and every record is the same up to pair 477.
    const STables t = Build("UpTo2", SetupUyvyResizeUpTo2, 960, 2, 1920, 2);
    for (int q = 0; q < 478; ++q)
        ASSERT_EQ(t.Record(q), (Bytes{32, 32, 0, 32, 32, 0, 32, 32, 0, 21})) << "pair " << q;
    // The window has stopped on source pairs 957 to 959; the chroma set starts at 958.
    EXPECT_EQ(t.Pair(479, 0, 3), (Bytes{0, 32, 32}));
}

TEST(ResizeUpTo2Tables, VerticalSpansFitThreeTaps)
{
    ExpectLines(Build("UpTo2", SetupUyvyResizeUpTo2, 8, 1080, 12, 1080, 1), {{5, {64, 0, 0}, {5, 5, 5}}});
    ExpectLines(Build("UpTo2", SetupUyvyResizeUpTo2, 8, 720, 12, 1080), {{0, {43, 21, 0}, {0, 1, 1}}});
    ExpectLines(Build("UpTo2", SetupUyvyResizeUpTo2, 8, 270, 12, 1080), {{0, {16, 16, 32}, {0, 1, 2}}});
    ExpectLines(Build("UpTo2", SetupUyvyResizeUpTo2, 8, 300, 12, 1050), {{1, {9, 18, 37}, {3, 4, 5}}});
}

// ---- UpTo3 ----

TEST(ResizeUpTo3Tables, Width1920To640)
{
    // UpTo3 records are 13 bytes: three 4-weight sets and the code. At ratio 3, each set weights
    // 21, 21 and 22 with 0 in the fourth slot, and the code is 30, until the last two pairs.
    const STables t = Build("UpTo3", SetupUyvyResizeUpTo3, 640, 2, 1920, 2);
    for (int q = 0; q < 318; ++q)
        ASSERT_EQ(t.Record(q), (Bytes{21, 21, 22, 0, 21, 21, 22, 0, 21, 21, 22, 0, 30})) << q;
    EXPECT_EQ(t.Code(318), 21);
    EXPECT_EQ(t.Pair(319, 0, 4), (Bytes{0, 21, 22, 21}));
    EXPECT_EQ(t.Code(319), 8);
}

TEST(ResizeUpTo3Tables, Width1920To720)
{
    const STables t = Build("UpTo3", SetupUyvyResizeUpTo3, 720, 2, 1920, 2);
    // 1920 into 720 repeats every three output pairs, which span 16 source pixels. The starts add
    // 2 * step, the step in pixels, giving 0, 4 and 10, then 16, 20 and 26.
    const Bytes period[] = {{24, 24, 16, 0, 24, 24, 16, 0, 8, 24, 24, 8, 18},
                            {8, 24, 24, 8, 16, 24, 24, 0, 24, 24, 16, 0, 34},
                            {16, 24, 24, 0, 8, 24, 24, 8, 16, 24, 24, 0, 30}};
    for (int q = 0; q < 357; ++q)
        ASSERT_EQ(t.Record(q), period[q % 3]) << "pair " << q;
    int off = 0;
    const int starts[] = {0, 4, 10, 16, 20, 26};
    for (int q = 0; q < 6; ++q) {
        EXPECT_EQ(off, starts[q]);
        off += 2 * t.StepOf(q);
    }
    EXPECT_EQ(t.Code(358), 25);
    EXPECT_EQ(t.Pair(359, 0, 4), (Bytes{0, 16, 24, 24}));
    EXPECT_EQ(t.Code(359), 8);
}

TEST(ResizeUpTo3Tables, NarrowSources)
{
    // 40 into 16 (ratio 2.5) alternates codes 18 and 31. 13 into 6 has an odd source, and its
    // third record gets code 8 with weights in the first two slots only.
    const STables t = Build("UpTo3", SetupUyvyResizeUpTo3, 16, 2, 40, 2);
    const int codes[] = {18, 31, 18, 31, 18, 31, 9, 8};
    for (int q = 0; q < 8; ++q)
        EXPECT_EQ(t.Code(q), codes[q]) << q;
    EXPECT_EQ(t.Pair(7, 0, 4), (Bytes{0, 13, 26, 25}));
    const STables odd = Build("UpTo3", SetupUyvyResizeUpTo3, 6, 2, 13, 2);
    EXPECT_EQ(odd.Code(0), 18);
    EXPECT_EQ(odd.Code(1), 0);
    EXPECT_EQ(odd.Code(2), 8);
    EXPECT_EQ(odd.Pair(2, 0, 4), (Bytes{26, 38, 0, 0}));
}

TEST(ResizeUpTo3Tables, VerticalSpansFitFourTaps)
{
    // 1080 into 360 lines takes three lines at 21, 21 and 22, with the fourth slot repeating the
    // last index at weight 0. 1080 into 200 (5.4 lines) folds the rest into the fourth tap as 12,
    // 12, 12 and 28. Equal heights put 64 on the line itself, with the other slots naming the next
    // line, or the same line at the bottom or when interlaced.
    const STables third = Build("UpTo3", SetupUyvyResizeUpTo3, 8, 360, 20, 1080);
    for (int y = 0; y < 359; ++y)
        ExpectLines(third, {{y, {21, 21, 22, 0}, {3 * y, 3 * y + 1, 3 * y + 2, 3 * y + 2}}});
    ExpectLines(Build("UpTo3", SetupUyvyResizeUpTo3, 8, 200, 20, 1080), {{0, {12, 12, 12, 28}, {0, 1, 2, 3}}});
    ExpectLines(Build("UpTo3", SetupUyvyResizeUpTo3, 8, 1080, 20, 1080),
                {{0, {64, 0, 0, 0}, {0, 1, 1, 1}},
                 {500, {64, 0, 0, 0}, {500, 501, 501, 501}},
                 {1079, {64, 0, 0, 0}, {1079, 1079, 1079, 1079}}});
    ExpectLines(Build("UpTo3", SetupUyvyResizeUpTo3, 8, 1080, 20, 1080, 1), {{7, {64, 0, 0, 0}, {7, 7, 7, 7}}});
}

// ---- UpTo4 ----

TEST(ResizeUpTo4Tables, Width1920To480And512)
{
    // UpTo4 records are 16 bytes, and only the codes are checked here. 1920 into 480 keeps code
    // 39, while 1920 into 512 cycles through four codes. In both, the last record gets code 8 and
    // a first weight of 0.
    const STables t = Build("UpTo4", SetupUyvyResizeUpTo4, 480, 2, 1920, 2);
    for (int q = 0; q < 238; ++q)
        ASSERT_EQ(t.Code(q), 39) << q;
    EXPECT_EQ(t.Code(238), 30);
    EXPECT_EQ(t.Code(239), 8);
    EXPECT_EQ(t.Pair(239, 0, 1), (Bytes{0}));
    const STables u = Build("UpTo4", SetupUyvyResizeUpTo4, 512, 2, 1920, 2);
    const int cycle[] = {27, 43, 40, 39};
    for (int q = 0; q < 254; ++q)
        ASSERT_EQ(u.Code(q), cycle[q % 4]) << q;
    EXPECT_EQ(u.Code(254), 31);
    EXPECT_EQ(u.Code(255), 8);
    EXPECT_EQ(u.Pair(255, 0, 1), (Bytes{0}));
}

TEST(ResizeUpTo4Tables, NarrowOddSource)
{
    const STables t = Build("UpTo4", SetupUyvyResizeUpTo4, 4, 2, 13, 2);
    EXPECT_EQ(t.Code(0), 9);
    EXPECT_EQ(t.Code(1), 8);
}

// ---- UpTo5 ----

TEST(ResizeUpTo5Tables, Width1920To384And720To160)
{
    // UpTo5 records are 19 bytes. 1920 into 384 (ratio 5) keeps code 48, and 720 into 160 (ratio
    // 4.5) alternates codes 36 and 49; both end with code 8.
    const STables t = Build("UpTo5", SetupUyvyResizeUpTo5, 384, 2, 1920, 2);
    for (int q = 0; q < 190; ++q)
        ASSERT_EQ(t.Code(q), 48) << q;
    EXPECT_EQ(t.Code(190), 39);
    EXPECT_EQ(t.Code(191), 8);
    EXPECT_EQ(t.Pair(191, 0, 1), (Bytes{0}));
    const STables u = Build("UpTo5", SetupUyvyResizeUpTo5, 160, 2, 720, 2);
    for (int q = 0; q < 78; ++q)
        ASSERT_EQ(u.Code(q), q % 2 == 0 ? 36 : 49) << q;
    EXPECT_EQ(u.Code(78), 27);
    EXPECT_EQ(u.Code(79), 8);
}

// ---- Over5 ----

TEST(ResizeOver5Tables, Ratio6)
{
    // Over5 records are 23 bytes, with three 6-weight sets in bytes 0..17. At ratio 6, each set
    // gives 10 to five pixels and 14 to the sixth, and the window steps 6 pairs. The 159 steps add
    // up to 954, which leaves the last pair's window on source pairs 954 to 959 of 960.
    const STables t = Build("Over5", SetupUyvyResizeOver5, 320, 2, 1920, 2);
    const Bytes sixth{10, 10, 10, 10, 10, 14};
    int h = 0;
    for (int q = 0; q < 159; ++q) {
        ASSERT_EQ(t.Code(q), 6) << q;
        ASSERT_EQ(t.StepOf(q), 6) << q;
        ASSERT_EQ(t.Pair(q, 0, 6), sixth) << q;
        ASSERT_EQ(t.Pair(q, 6, 12), sixth) << q;
        ASSERT_EQ(t.Pair(q, 12, 18), sixth) << q;
        h += t.StepOf(q);
    }
    EXPECT_EQ(h, 954);
    EXPECT_EQ(t.Pair(159, 12, 18), (Bytes{10, 11, 11, 11, 11, 10}));
    EXPECT_EQ(t.Pair(159, 0, 6), (Bytes{10, 11, 11, 11, 11, 10}));
    EXPECT_EQ(t.StepOf(159), 0) << "the last pair's step is written as 0";
}

TEST(ResizeOver5Tables, Ratio5Point5And10)
{
    // 1760 into 320 is a ratio of 5.5, so the steps alternate 5 and 6. A source pixel shared
    // between neighbouring sets is split 5 at the end of one set and 5 at the start of the next.
    const STables t = Build("Over5", SetupUyvyResizeOver5, 320, 2, 1760, 2);
    for (int q = 0; q < 158; ++q) {
        ASSERT_EQ(t.Code(q), q % 2 == 0 ? 3 : 7) << q;
        ASSERT_EQ(t.StepOf(q), q % 2 == 0 ? 5 : 6) << q;
    }
    EXPECT_EQ(t.Pair(0, 6, 12), (Bytes{11, 12, 12, 12, 12, 5}));
    EXPECT_EQ(t.Pair(0, 12, 18), (Bytes{5, 11, 11, 11, 11, 15}));
    EXPECT_EQ(t.Pair(0, 0, 6), (Bytes{11, 12, 12, 12, 12, 5}));
    EXPECT_EQ(t.Pair(1, 0, 6), (Bytes{5, 11, 11, 11, 11, 15}));
    // At ratio 10, six taps cannot cover ten pixels, so five of them get 6 and the sixth gets 34,
    // and the window steps 10.
    const STables ten = Build("Over5", SetupUyvyResizeOver5, 192, 2, 1920, 2);
    for (int q = 0; q < 95; ++q) {
        ASSERT_EQ(ten.Code(q) % 3, 0) << q;
        ASSERT_EQ(ten.StepOf(q), 10) << q;
        for (int set = 0; set < 3; ++set)
            ASSERT_EQ(ten.Pair(q, 6 * set, 6 * set + 6), (Bytes{6, 6, 6, 6, 6, 34})) << q;
    }
}

TEST(ResizeOver5Tables, VerticalSpansFoldIntoTheSixthTap)
{
    // A vertical ratio of 8 folds into the sixth tap as 8*5 + 24, while a ratio of 6 fits and
    // gives 10*5 + 14.
    ExpectLines(Build("Over5", SetupUyvyResizeOver5, 8, 135, 60, 1080), {{0, {8, 8, 8, 8, 8, 24}, {0, 1, 2, 3, 4, 5}}});
    ExpectLines(Build("Over5", SetupUyvyResizeOver5, 8, 180, 60, 1080),
                {{0, {10, 10, 10, 10, 10, 14}, {0, 1, 2, 3, 4, 5}}});
}

// ---- Line packing shared by the reduction classes ----

ResizeWeightSpan Span(std::initializer_list<std::pair<int, int>> taps)
{
    // Builds a span from (weight, index) pairs, in the given order.
    ResizeWeightSpan span{};
    for (const auto& tap : taps) {
        span.weights[span.count] = static_cast<uint8_t>(tap.first);
        span.indices[span.count] = tap.second;
        ++span.count;
    }
    return span;
}

template <class C>
std::pair<Bytes, std::vector<int32_t>> Packed(const ResizeWeightSpan& span)
{
    // 30 bytes hold the largest record: 6 taps of one weight byte and one four-byte index each.
    // The weights come first, then the indices, read little-endian.
    uint8_t record[30] = {};
    resize_detail::PackLineRecord<C>(record, span);
    Bytes w(record, record + C::kTaps);
    std::vector<int32_t> idx;
    for (int t = 0; t < C::kTaps; ++t)
        idx.push_back(Le32(record + C::kTaps + 4 * t));
    return {w, idx};
}

TEST(ResizeLinePacking, SlotsRepeatTheLastIndexAndFoldTheRest)
{
    using namespace resize_detail;
    using P = std::pair<Bytes, std::vector<int32_t>>;
    // Short spans fill the spare slots with weight 0 and the last index. Long spans keep the first
    // kTaps - 1 taps, and the last slot takes the index of tap kTaps with all the remaining
    // weight. For example, 7 taps of 9, 9, 9, 9, 9, 9 and 10 packed into 5 slots give four 9s and
    // then 9 + 9 + 10 = 28 at index 24.
    EXPECT_EQ(Packed<SResizeUpTo4>(Span({{40, 10}, {24, 11}})), (P{{40, 24, 0, 0, 0}, {10, 11, 11, 11, 11}}));
    EXPECT_EQ(Packed<SResizeUpTo4>(Span({{16, 10}, {16, 11}, {16, 12}, {16, 13}})),
              (P{{16, 16, 16, 16, 0}, {10, 11, 12, 13, 13}}));
    EXPECT_EQ(Packed<SResizeUpTo4>(Span({{64, 7}})), (P{{64, 0, 0, 0, 0}, {7, 7, 7, 7, 7}}));
    EXPECT_EQ(Packed<SResizeUpTo4>(Span({{9, 20}, {9, 21}, {9, 22}, {9, 23}, {9, 24}, {9, 25}, {10, 26}})),
              (P{{9, 9, 9, 9, 28}, {20, 21, 22, 23, 24}}));
    EXPECT_EQ(Packed<SResizeUpTo5>(Span({{40, 10}, {24, 11}})), (P{{40, 24, 0, 0, 0, 0}, {10, 11, 11, 11, 11, 11}}));
    EXPECT_EQ(Packed<SResizeUpTo5>(Span({{12, 10}, {13, 11}, {13, 12}, {13, 13}, {13, 14}})),
              (P{{12, 13, 13, 13, 13, 0}, {10, 11, 12, 13, 14, 14}}));
    EXPECT_EQ(Packed<SResizeUpTo5>(Span({{8, 20}, {8, 21}, {8, 22}, {8, 23}, {8, 24}, {8, 25}, {8, 26}, {8, 27}})),
              (P{{8, 8, 8, 8, 8, 24}, {20, 21, 22, 23, 24, 25}}));
    EXPECT_EQ(Packed<SResizeOver5>(Span({{64, 7}})), (P{{64, 0, 0, 0, 0, 0}, {7, 7, 7, 7, 7, 7}}));
    EXPECT_EQ(Packed<SResizeUpTo2>(Span({{43, 7}, {21, 8}})), (P{{43, 21, 0}, {7, 8, 8}}));
}

} // namespace
