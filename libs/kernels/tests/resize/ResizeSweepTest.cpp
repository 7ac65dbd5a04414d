// Many geometries, progressive and interlaced, through the entry points: the table invariants,
// and on the pictures the reference, the plain path and the SSSE3 path agree, a flat colour
// stays flat, nothing outside the active area is written and the source, ending at guard pages,
// is read only within its lines.
#include "ResizeTestSupport.h"
#include "kernels/CpuFeatures.h"
#include "kernels/CpuFeaturesTesting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using namespace resize_test;

// One test case: a source of sw by sh UYVY pixels (two bytes each, as the strides below use)
// resized into aw by ah, with interlaced set to 0 or 1.
struct SGeometry {
    int aw, ah, sw, sh, interlaced;
};

std::ostream& operator<<(std::ostream& os, const SGeometry& g)
{
    // Used by SCOPED_TRACE so that a failure names its case, for example 1920x1080i into 1280x720.
    return os << g.sw << "x" << g.sh << (g.interlaced ? "i" : "p") << " into " << g.aw << "x" << g.ah;
}

const SClassInfo& ClassOf(const SGeometry& g)
{
    // Only the horizontal ratio picks the class, and each bound is exclusive. For example, 1920
    // into 640 gives exactly 3 and lands in UpTo3, 1920 into 1280 gives 1.5 and UpTo2, equal
    // widths give 1 and Upscale, and 502 into 100 gives 5.02 and Over5.
    const double x = static_cast<double>(g.sw) / g.aw;
    const char* name = x > 5   ? "Over5"
                       : x > 4 ? "UpTo5"
                       : x > 3 ? "UpTo4"
                       : x > 2 ? "UpTo3"
                       : x > 1 ? "UpTo2"
                               : "Upscale";
    return ClassNamed(name);
}

std::vector<SGeometry> Geometries()
{
    // The hand-picked cases come first: common video sizes, equal sizes, a ratio just above 5
    // (20482 into 4096), one-pixel and odd active widths, and an active height of 0.
    std::vector<SGeometry> list = {
        {1280, 720, 1920, 1080, 0},
        {1920, 1080, 1280, 720, 1},
        {720, 404, 1920, 1080, 1},
        {1920, 1080, 3840, 2160, 0},
        {1280, 720, 5120, 2880, 0},
        {320, 180, 1920, 1080, 1},
        {1920, 1080, 1920, 1080, 1},
        {900, 720, 720, 576, 1},
        {4096, 4, 20482, 4, 0},
        {2, 2, 12, 2, 0},
        {3, 3, 14, 2, 1},
        {4, 1, 4, 1, 1},
        {5, 7, 40, 13, 1},
        {7, 5, 6, 9, 1},
        {8, 9, 24, 4, 1},
        {1, 3, 8, 3, 0},
        {1, 2, 2, 2, 1},
        {8, 0, 8, 4, 0},
    };
    // A fixed seed keeps the random geometries the same from run to run.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> ratio(0.25f, 9.0f);
    while (list.size() < 420) {
        SGeometry g;
        // Source widths are even, from 4 to 322, since rng() % 160 lies in 0..159.
        g.sw = 4 + 2 * static_cast<int>(rng() % 160);
        // The width ratio is drawn from 0.25 to 9, so both fourfold enlargements and reductions
        // past 5 occur. For example, sw 100 with ratio 9 rounds to aw 11, and the max keeps aw at
        // least 1.
        g.aw = std::max(1, static_cast<int>(std::lround(g.sw / ratio(rng))));
        g.sh = 1 + static_cast<int>(rng() % 70);
        g.ah = 1 + static_cast<int>(rng() % 70);
        g.interlaced = static_cast<int>(rng() % 2);
        // Unsupported draws are dropped and drawn again until the list, hand-picked cases
        // included, holds 420 geometries.
        if (UyvyResizeGeometryIsSupported(g.aw, g.ah, g.sw, g.sh))
            list.push_back(g);
    }
    return list;
}

void CheckLineTable(const SClassInfo& c, const SGeometry& g, const uint8_t* table)
{
    // Same-field taps are required only for interlaced sources with at least two lines, and for
    // reduction classes only when the vertical ratio is below 12.
    const float rv = static_cast<float>(g.sh) / g.ah;
    const bool sameField = g.interlaced && g.sh >= 2 && (c.upscale || rv < 12.0f);
    // Every line record must have weights summing to 64 and indices inside 0..sh-1 in
    // non-decreasing order. With sameField, each index must also have the parity of its output
    // line.
    for (int y = 0; y < g.ah; ++y) {
        const SLineRecord r = LineRecord(c, table, y);
        int sum = 0;
        for (int t = 0; t < c.taps; ++t) {
            sum += r.weights[t];
            ASSERT_GE(r.indices[t], 0) << "line " << y;
            ASSERT_LT(r.indices[t], g.sh) << "line " << y;
            if (t > 0) {
                ASSERT_GE(r.indices[t], r.indices[t - 1]) << "line " << y;
            }
            if (sameField) {
                ASSERT_EQ(r.indices[t] % 2, y % 2) << "line " << y;
            }
        }
        ASSERT_EQ(sum, 64) << "line " << y;
    }
}

void CheckRowTable(const SClassInfo& c, const SGeometry& g, const uint8_t* table)
{
    // An odd last pixel has no record, so aw 5 gives 2 pairs. lineBytes is the size of the whole
    // source pairs of one line, and p is the byte offset of the tap window, which moves by four
    // bytes per step unit.
    const int pairs = g.aw / 2;
    const long lineBytes = 4L * (g.sw / 2);
    long p = 0;
    for (int q = 0; q < pairs; ++q) {
        const uint8_t* r = table + q * c.pairBytes;
        ASSERT_LT(Advance(c, r), c.codes) << "pair " << q;
        const SPairWeights w = PairWeights(c, r);
        // Each of the three weight sets (chroma and the two lumas) must total 64 for Upscale and
        // stepField classes. The other classes may fall below 64 but never above it.
        for (const std::vector<int>* set : {&w.chroma, &w.y0, &w.y1}) {
            int sum = 0;
            for (int x : *set)
                sum += x;
            if (c.upscale || c.stepField)
                ASSERT_EQ(sum, 64) << "pair " << q;
            else
                ASSERT_LE(sum, 64) << "pair " << q;
        }
        // The window of c.taps four-byte pairs starting at p must end within the source line.
        ASSERT_LE(p + 4 * c.taps, lineBytes) << "pair " << q << " reads past the last whole pair";
        // Steps are summed only between pairs. The last pair's step must read 0, so nothing moves
        // the window after it.
        const int step = q + 1 < pairs ? Step(c, r) : 0;
        if (q + 1 == pairs) {
            ASSERT_EQ(Step(c, r), 0) << "the last pair moves the window";
        }
        ASSERT_GE(step, 0);
        p += 4 * step;
    }
}

// The expected picture from the tables: the reference row over all taps of each line record.
std::vector<uint8_t> ReferencePicture(const SClassInfo& c, const SGeometry& g, const uint8_t* src, int srcStride,
                                      const uint8_t* lineTable, const uint8_t* rowTable, int dstStride)
{
    // The buffer is prefilled with 0xa5 so that bytes the reference row leaves unwritten stay
    // visible.
    std::vector<uint8_t> out(static_cast<size_t>(dstStride) * g.ah, 0xa5);
    for (int y = 0; y < g.ah; ++y) {
        const SLineRecord r = LineRecord(c, lineTable, y);
        std::vector<const uint8_t*> lines;
        for (int32_t index : r.indices)
            lines.push_back(src + static_cast<long>(index) * srcStride);
        ReferenceRow(c, out.data() + static_cast<size_t>(y) * dstStride, g.aw, lines, r.weights, rowTable);
    }
    return out;
}

// Destination of the active area with a 4-byte margin left and right and one line above and
// below, all 0xa5.
struct SFramedPicture {
    // A stride of 2*aw + 8 adds 4 bytes on each side, and ah + 2 lines add one line above and one
    // below. For example, aw 5 gives stride 18, and ah 5 gives 7 lines.
    SFramedPicture(int aw, int ah) : stride(2 * aw + 8), bytes(static_cast<size_t>(stride) * (ah + 2), 0xa5) {}
    uint8_t* Active() { return bytes.data() + stride + 4; }
    std::vector<uint8_t> ActiveBytes(int aw, int ah) const
    {
        std::vector<uint8_t> out;
        for (int y = 0; y < ah; ++y) {
            const uint8_t* line = bytes.data() + static_cast<size_t>(stride) * (y + 1) + 4;
            out.insert(out.end(), line, line + 2 * aw);
        }
        return out;
    }
    bool MarginIntact(int aw, int ah) const
    {
        // Only whole pairs are written: aw 5 writes 8 of its 10 active bytes, so the unwritten
        // last pixel counts as margin here.
        const int written = 4 * (aw / 2);
        for (int y = 0; y < ah + 2; ++y) {
            for (int x = 0; x < stride; ++x) {
                const bool inside = y >= 1 && y <= ah && x >= 4 && x < 4 + written;
                if (!inside && bytes[static_cast<size_t>(y) * stride + x] != 0xa5)
                    return false;
            }
        }
        return true;
    }
    int stride;
    std::vector<uint8_t> bytes;
};

void CheckPictures(const SClassInfo& c, const SGeometry& g, const SResizeTables& tables, std::mt19937& rng)
{
    // The source lines are tightly packed, and the guarded buffer ends the last line at its guard
    // pages, so any read beyond sh lines faults.
    const int srcStride = 2 * g.sw;
    CGuardedBuffer src(static_cast<size_t>(srcStride) * g.sh);
    for (size_t i = 0; i < src.size(); ++i)
        src.data()[i] = static_cast<uint8_t>(rng());

    SFramedPicture fast(g.aw, g.ah), plain(g.aw, g.ah);
    // The first run uses whatever CPU features are present. The second run masks SSSE3 for its
    // scope only, so it takes the plain path.
    tables.rows(fast.Active(), fast.stride, g.aw, g.ah, src.data(), srcStride, g.sw, g.sh, tables.line.data(),
                tables.row.data());
    {
        cpu_features_testing::CScopedDisabledFeatures noSsse3(cpu_features_testing::kSsse3);
        tables.rows(plain.Active(), plain.stride, g.aw, g.ah, src.data(), srcStride, g.sw, g.sh, tables.line.data(),
                    tables.row.data());
    }
    // The margin is checked on the plain picture; the SSSE3 picture must equal it byte for byte,
    // margins included.
    ASSERT_TRUE(plain.MarginIntact(g.aw, g.ah)) << "written outside the active area";
    ASSERT_EQ(fast.bytes, plain.bytes) << "SSSE3 and plain paths differ";
    const std::vector<uint8_t> expected =
        ReferencePicture(c, g, src.data(), srcStride, tables.line.data(), tables.row.data(), 2 * g.aw);
    SFramedPicture want(g.aw, g.ah);
    // The reference uses stride 2*aw, and only the 4*(aw/2) written bytes of each line are copied.
    // This way want keeps 0xa5 in its margins and in the odd last pixel, just like the kernel's
    // output.
    for (int y = 0; y < g.ah; ++y)
        std::copy_n(expected.begin() + static_cast<long>(y) * 2 * g.aw, 4 * (g.aw / 2),
                    want.Active() + static_cast<long>(y) * want.stride);
    ASSERT_EQ(plain.bytes, want.bytes) << "differs from the reference";

    // A flat colour stays flat, 255 included.
    for (const uint8_t u : {uint8_t(255), static_cast<uint8_t>(rng())}) {
        // The | 1 forces Y to be odd.
        const uint8_t y = static_cast<uint8_t>(rng() | 1), v = static_cast<uint8_t>(rng());
        // Writes U, Y, V, Y into every four-byte macropixel.
        for (size_t i = 0; i < src.size(); i += 4) {
            src.data()[i] = u;
            src.data()[i + 1] = u == 255 ? 255 : y;
            src.data()[i + 2] = u == 255 ? 255 : v;
            src.data()[i + 3] = u == 255 ? 255 : y;
        }
        SFramedPicture flat(g.aw, g.ah);
        tables.rows(flat.Active(), flat.stride, g.aw, g.ah, src.data(), srcStride, g.sw, g.sh, tables.line.data(),
                    tables.row.data());
        const std::vector<uint8_t> active = flat.ActiveBytes(g.aw, g.ah);
        for (size_t i = 0; i < active.size(); ++i) {
            const size_t x = i % (2 * g.aw);
            if (x >= static_cast<size_t>(4 * (g.aw / 2)))
                continue; // the odd last pixel is not written
            // Within a pair, byte 0 holds U, byte 2 holds V, and bytes 1 and 3 hold Y.
            const uint8_t want = u == 255 ? 255 : (x % 4 == 0 ? u : x % 4 == 2 ? v : y);
            ASSERT_EQ(active[i], want) << "byte " << i << " of a flat picture";
        }
    }
}

// Sets up one geometry through the entry points and checks its tables and, when asked, its
// pictures.
void CheckGeometry(const SGeometry& g, bool pictures, std::mt19937& rng)
{
    SCOPED_TRACE(testing::Message() << g);
    ASSERT_TRUE(UyvyResizeGeometryIsSupported(g.aw, g.ah, g.sw, g.sh));
    const SClassInfo& c = ClassOf(g);
    SResizeTables tables(g.aw, g.ah, g.sw, g.sh);
    // Setup fills both tables and the callback, and the callback must be the kernel of the class
    // picked from the ratio.
    SetupUyvyResize(g.aw, g.ah, g.sw, g.sh, g.interlaced, tables.line.data(), tables.row.data(), &tables.rows);
    ASSERT_EQ(tables.rows, c.rows);
    CheckLineTable(c, g, tables.line.data());
    CheckRowTable(c, g, tables.row.data());
    if (pictures)
        CheckPictures(c, g, tables, rng);
}

TEST(ResizeSweep, TablesKeepTheirInvariantsAndPicturesAgree)
{
    std::mt19937 rng(5);
    // Pictures are checked only for sources of at most 600000 pixels; larger sources get table
    // checks only. One generator feeds the pixel data of every geometry in turn.
    for (const SGeometry& g : Geometries())
        CheckGeometry(g, static_cast<long>(g.sw) * g.sh <= 600000, rng);
}

// Axes of 2^18 samples and more, where single-precision positions can no longer hold the end
// margin below the last sample: the tables still stay inside the source.
TEST(ResizeSweep, VeryWideAndTallAxesStayInsideTheSource)
{
    // 262146 is 2^18 + 2 samples wide. Only the one-line cases get pictures; the 300000-line cases
    // are checked through their tables.
    std::mt19937 rng(13);
    for (const SGeometry g : {SGeometry{270000, 1, 262146, 1, 0}, SGeometry{300000, 1, 599998, 1, 0},
                              SGeometry{4, 300000, 16, 300001, 0}, SGeometry{4, 300000, 16, 300001, 1}})
        CheckGeometry(g, g.ah == 1, rng);
}

TEST(ResizePicture, EqualSizesCopyExactly)
{
    std::mt19937 rng(9);
    for (const SGeometry g : {SGeometry{64, 36, 64, 36, 0}, SGeometry{64, 36, 64, 36, 1},
                              SGeometry{1920, 1080, 1920, 1080, 0}, SGeometry{6, 5, 6, 5, 1}}) {
        SCOPED_TRACE(testing::Message() << g);
        SResizeTables tables(g.aw, g.ah, g.sw, g.sh);
        SetupUyvyResize(g.aw, g.ah, g.sw, g.sh, g.interlaced, tables.line.data(), tables.row.data(), &tables.rows);
        CGuardedBuffer src(static_cast<size_t>(2 * g.sw) * g.sh);
        for (size_t i = 0; i < src.size(); ++i)
            src.data()[i] = static_cast<uint8_t>(rng());
        for (bool ssse3 : {true, false}) {
            // A mask of 0 disables nothing, so the first pass takes the SSSE3 path where the CPU
            // has it.
            cpu_features_testing::CScopedDisabledFeatures mask(ssse3 ? 0u : cpu_features_testing::kSsse3);
            std::vector<uint8_t> dst(src.size(), 0);
            tables.rows(dst.data(), 2 * g.aw, g.aw, g.ah, src.data(), 2 * g.sw, g.sw, g.sh, tables.line.data(),
                        tables.row.data());
            // Destination and source strides are equal, so the whole output must match the whole
            // source.
            EXPECT_EQ(dst, std::vector<uint8_t>(src.data(), src.data() + src.size()));
        }
    }
}

TEST(ResizePicture, Over5IgnoresTheLastPairsStep)
{
    // 240 into 40 is a ratio of 6, which makes an Over5 geometry with 20 pairs.
    const SGeometry g{40, 4, 240, 6, 0};
    SResizeTables tables(g.aw, g.ah, g.sw, g.sh);
    SetupUyvyResize(g.aw, g.ah, g.sw, g.sh, 0, tables.line.data(), tables.row.data(), &tables.rows);
    // An ordinary vector is enough here, because only the outputs of two runs are compared.
    std::vector<uint8_t> src(2 * g.sw * g.sh);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> before(2 * g.aw * g.ah), after(before.size());
    tables.rows(before.data(), 2 * g.aw, g.aw, g.ah, src.data(), 2 * g.sw, g.sw, g.sh, tables.line.data(),
                tables.row.data());
    // A step after the last pair is never added, however large.
    const int32_t huge = 0x7fffffff;
    // Over5 records are 23 bytes, as the dispatch test sizes Over5 rows at 23 per pair plus 32.
    // This writes INT32_MAX into bytes 19 to 22 of pair 19, which is the last pair.
    std::memcpy(tables.row.data() + (g.aw / 2 - 1) * 23 + 19, &huge, 4);
    tables.rows(after.data(), 2 * g.aw, g.aw, g.ah, src.data(), 2 * g.sw, g.sw, g.sh, tables.line.data(),
                tables.row.data());
    EXPECT_EQ(after, before);
}

} // namespace
