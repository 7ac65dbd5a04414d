// Every plain and SSSE3 row kernel against the reference row, over every advance code of its
// class and every line count, with the source lines ending at guard pages.
#include "ResizeTestSupport.h"
#include "kernels/CpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>

namespace {

using namespace resize_test;

using KernelFn =
    std::function<void(uint8_t*, int, const std::vector<const uint8_t*>&, const std::vector<int>&, const uint8_t*)>;

// One row kernel under test, run through a common adapter signature.
struct SKernel {
    const char* name;
    // Class name passed to ClassNamed, which gives the table layout and the reference behaviour
    // shared by every kernel of the class.
    const char* cls;
    // Number of source lines blended vertically. Each source line gets its own weight from the
    // weights vector.
    int lines;
    bool ssse3;
    KernelFn run;
};

// Adapts kernels that take an array of ResizeSourceRow. The six zeroed entries cover the largest
// line count in the table, and entries past the kernel's lines stay null with weight 0.
KernelFn Plain(void (*fn)(uint8_t*, int32_t, const ResizeSourceRow*, const uint8_t*))
{
    return [fn](uint8_t* dst, int width, const std::vector<const uint8_t*>& lines, const std::vector<int>& weights,
                const uint8_t* pairs) {
        ResizeSourceRow rows[6] = {};
        for (size_t k = 0; k < lines.size(); ++k)
            rows[k] = {lines[k], weights[k]};
        fn(dst, width, rows, pairs);
    };
}

std::vector<SKernel> Kernels()
{
    using L = const std::vector<const uint8_t*>&;
    using W = const std::vector<int>&;
    // SSSE3 variants exist here only for the Upscale, UpTo2 and UpTo3 classes; the other classes
    // are tested on their plain kernels alone.
    return {
        {"Upscale", "Upscale", 2, false,
         [](uint8_t* d, int w, L l, W g, const uint8_t* p) { ResizeUyvyRowUpscale(d, w, l[0], l[1], g[0], g[1], p); }},
        {"UpscaleSsse3", "Upscale", 2, true,
         [](uint8_t* d, int w, L l, W g, const uint8_t* p) {
             ResizeUyvyRowUpscaleSsse3(d, w, l[0], l[1], g[0], g[1], p);
         }},
        {"UpTo2Rows2", "UpTo2", 2, false, Plain(ResizeUyvyRowUpTo2Rows2)},
        {"UpTo2Rows3", "UpTo2", 3, false, Plain(ResizeUyvyRowUpTo2Rows3)},
        {"UpTo2Rows2Ssse3", "UpTo2", 2, true,
         [](uint8_t* d, int w, L l, W g, const uint8_t* p) {
             ResizeUyvyRowUpTo2Rows2Ssse3(d, w, l[0], l[1], g[0], g[1], p);
         }},
        {"UpTo2Rows3Ssse3", "UpTo2", 3, true,
         [](uint8_t* d, int w, L l, W g, const uint8_t* p) {
             ResizeUyvyRowUpTo2Rows3Ssse3(d, w, l[0], l[1], l[2], g[0], g[1], g[2], p);
         }},
        {"UpTo3Rows2", "UpTo3", 2, false, Plain(ResizeUyvyRowUpTo3Rows2)},
        {"UpTo3Rows3", "UpTo3", 3, false, Plain(ResizeUyvyRowUpTo3Rows3)},
        {"UpTo3Rows4", "UpTo3", 4, false, Plain(ResizeUyvyRowUpTo3Rows4)},
        {"UpTo3Rows2Ssse3", "UpTo3", 2, true,
         [](uint8_t* d, int w, L l, W g, const uint8_t* p) {
             ResizeUyvyRowUpTo3Rows2Ssse3(d, w, l[0], l[1], g[0], g[1], p);
         }},
        {"UpTo3Rows3Ssse3", "UpTo3", 3, true,
         [](uint8_t* d, int w, L l, W g, const uint8_t* p) {
             ResizeUyvyRowUpTo3Rows3Ssse3(d, w, l[0], l[1], l[2], g[0], g[1], g[2], p);
         }},
        {"UpTo3Rows4Ssse3", "UpTo3", 4, true,
         [](uint8_t* d, int w, L l, W g, const uint8_t* p) {
             ResizeUyvyRowUpTo3Rows4Ssse3(d, w, l[0], l[1], l[2], l[3], g[0], g[1], g[2], g[3], p);
         }},
        {"UpTo4Rows2", "UpTo4", 2, false, Plain(ResizeUyvyRowUpTo4Rows2)},
        {"UpTo4Rows3", "UpTo4", 3, false, Plain(ResizeUyvyRowUpTo4Rows3)},
        {"UpTo4Rows4", "UpTo4", 4, false, Plain(ResizeUyvyRowUpTo4Rows4)},
        {"UpTo4Rows5", "UpTo4", 5, false, Plain(ResizeUyvyRowUpTo4Rows5)},
        {"UpTo5Rows2", "UpTo5", 2, false, Plain(ResizeUyvyRowUpTo5Rows2)},
        {"UpTo5Rows3", "UpTo5", 3, false, Plain(ResizeUyvyRowUpTo5Rows3)},
        {"UpTo5Rows4", "UpTo5", 4, false, Plain(ResizeUyvyRowUpTo5Rows4)},
        {"UpTo5Rows5", "UpTo5", 5, false, Plain(ResizeUyvyRowUpTo5Rows5)},
        {"UpTo5Rows6", "UpTo5", 6, false, Plain(ResizeUyvyRowUpTo5Rows6)},
        {"Over5Rows2", "Over5", 2, false, Plain(ResizeUyvyRowOver5Rows2)},
        {"Over5Rows3", "Over5", 3, false, Plain(ResizeUyvyRowOver5Rows3)},
        {"Over5Rows4", "Over5", 4, false, Plain(ResizeUyvyRowOver5Rows4)},
        {"Over5Rows5", "Over5", 5, false, Plain(ResizeUyvyRowOver5Rows5)},
        {"Over5Rows6", "Over5", 6, false, Plain(ResizeUyvyRowOver5Rows6)},
    };
}

// Non-negative weights summing to `total` (or less when `below`).
std::vector<int> RandomSet(std::mt19937& rng, int count, int total, bool below)
{
    std::vector<int> w(count, 0);
    // When below is set, the target is itself drawn from 0 to total, so a set may sum to less than
    // 64.
    int left = below ? static_cast<int>(rng() % (total + 1)) : total;
    // Each weight takes a random part of what is left, and the remainder goes to the last entry.
    // For count 3 and total 64, draws of 40 and 10 leave 14. Once nothing is left, the remaining
    // entries stay 0. Count must be at least 1.
    for (int k = 0; k + 1 < count && left > 0; ++k) {
        w[k] = static_cast<int>(rng() % (left + 1));
        left -= w[k];
    }
    w[count - 1] += left;
    // The shuffle stops the large weights from always sitting at the front.
    std::shuffle(w.begin(), w.end(), rng);
    return w;
}

// A row table that uses every code of the class in random order (the last pair does not step),
// and the source bytes that its windows span.
struct SRandomRow {
    std::unique_ptr<CGuardedBuffer> table;
    int pairs = 0;
    size_t lineBytes = 0;
};

SRandomRow MakeRow(const SClassInfo& c, std::mt19937& rng)
{
    std::vector<int> codes;
    // Each advance code appears three times, shuffled. One more random code 0 to 8 goes on the
    // last pair, whose advance is never added to p.
    for (int round = 0; round < 3; ++round)
        for (int code = 0; code < c.codes; ++code)
            codes.push_back(code);
    std::shuffle(codes.begin(), codes.end(), rng);
    codes.push_back(static_cast<int>(rng() % 9));
    SRandomRow row;
    row.pairs = static_cast<int>(codes.size());
    // Non-upscale classes get 32 spare bytes after the last record. Random fill leaves every byte
    // not set below random as well.
    row.table = std::make_unique<CGuardedBuffer>(row.pairs * c.pairBytes + (c.upscale ? 0 : 32));
    uint8_t* t = row.table->data();
    for (size_t i = 0; i < row.table->size(); ++i)
        t[i] = static_cast<uint8_t>(rng());
    long p = 0;
    for (int q = 0; q < row.pairs; ++q) {
        uint8_t* r = t + q * c.pairBytes;
        const bool last = q + 1 == row.pairs;
        if (c.upscale) {
            // Upscale records hold three weights of 0 to 64 each, not sets of taps.
            for (int k = 0; k < 3; ++k)
                r[k] = static_cast<uint8_t>(rng() % 65);
        } else {
            for (int set = 0; set < 3; ++set) {
                // Three sets of c.taps weights per pair. Roughly one set in four sums to less than
                // 64.
                const std::vector<int> w = RandomSet(rng, c.taps, 64, rng() % 4 == 0);
                for (int k = 0; k < c.taps; ++k)
                    r[set * c.taps + k] = static_cast<uint8_t>(w[k]);
            }
        }
        r[c.advanceAt] = static_cast<uint8_t>(codes[q]);
        if (c.stepField) {
            // The last pair gets the largest step and is left out of p, so the line sizes cover
            // only the windows that the earlier steps reach.
            const int32_t step = last ? 0x7fffffff : static_cast<int32_t>(rng() % 13);
            std::memcpy(r + 3 * c.taps + 1, &step, 4);
        }
        if (!last)
            p += 4 * Step(c, r);
    }
    // Each pair step is 4 bytes, and the last window spans c.taps pairs, e.g. steps totalling 10
    // with 3 taps give 40 + 12 = 52 bytes.
    row.lineBytes = static_cast<size_t>(p) + 4 * c.taps;
    return row;
}

TEST(ResizeKernels, EveryKernelEqualsTheReferenceOverEveryCode)
{
    const bool haveSsse3 = CpuHasSsse3() != 0;
    std::mt19937 rng(11);
    for (const SKernel& kernel : Kernels()) {
        if (kernel.ssse3 && !haveSsse3)
            continue;
        const SClassInfo& c = ClassNamed(kernel.cls);
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(testing::Message() << kernel.name << " round " << round);
            const SRandomRow row = MakeRow(c, rng);
            std::vector<std::unique_ptr<CGuardedBuffer>> sources;
            std::vector<const uint8_t*> lines;
            for (int k = 0; k < kernel.lines; ++k) {
                sources.push_back(std::make_unique<CGuardedBuffer>(row.lineBytes));
                uint8_t* s = sources.back()->data();
                for (size_t i = 0; i < row.lineBytes; ++i)
                    s[i] = round == 0 ? 255 : static_cast<uint8_t>(rng());
                lines.push_back(s);
            }
            const std::vector<int> weights = RandomSet(rng, kernel.lines, 64, false);
            const int width = 2 * row.pairs + 1; // the odd last pixel stays as it was
            // Four bytes per pair plus two for the odd pixel, which both outputs must leave at
            // 0xa5.
            std::vector<uint8_t> expected(4 * row.pairs + 2, 0xa5);
            std::vector<uint8_t> got(expected.size(), 0xa5);
            ReferenceRow(c, expected.data(), width, lines, weights, row.table->data());
            kernel.run(got.data(), width, lines, weights, row.table->data());
            // Stops at the first mismatch so one faulty kernel does not flood the log.
            ASSERT_EQ(got, expected);
        }
    }
}

TEST(ResizeKernels, BothStagesTruncate)
{
    // Lines of 1 and 2 weighted 32 each give the vertical value 1, not 2; all weight on tap 0.
    const bool haveSsse3 = CpuHasSsse3() != 0;
    std::vector<uint8_t> one(64, 1), two(64, 2);
    for (const SKernel& kernel : Kernels()) {
        // Only two-line kernels match the two-line call below.
        if ((kernel.ssse3 && !haveSsse3) || kernel.lines != 2)
            continue;
        SCOPED_TRACE(kernel.name);
        const SClassInfo& c = ClassNamed(kernel.cls);
        std::vector<uint8_t> table(2 * c.pairBytes + 32, 0);
        for (int q = 0; q < 2; ++q) {
            uint8_t* r = table.data() + q * c.pairBytes;
            for (int set = 0; set < 3; ++set)
                r[c.upscale ? set : set * c.taps] = 64;
        }
        std::vector<uint8_t> out(8, 0);
        // Vertically, (1 x 32 + 2 x 32) / 64 = 1.5, which truncates to 1, and the horizontal stage
        // keeps it at 1.
        kernel.run(out.data(), 4, {one.data(), two.data()}, {32, 32}, table.data());
        EXPECT_EQ(out, std::vector<uint8_t>(8, 1));
    }
}

TEST(ResizeKernels, WidthsBelowTwoWriteNothing)
{
    std::vector<uint8_t> line(64, 200);
    for (const SKernel& kernel : Kernels()) {
        if (kernel.ssse3 && CpuHasSsse3() == 0)
            continue;
        SCOPED_TRACE(kernel.name);
        std::vector<const uint8_t*> lines(kernel.lines, line.data());
        std::vector<int> weights(kernel.lines, 0);
        weights[0] = 64;
        // Negative, zero and one-pixel widths hold no whole pair. The table is null, so any read
        // of it would fault.
        for (int width : {-3, 0, 1}) {
            std::vector<uint8_t> out(8, 7);
            kernel.run(out.data(), width, lines, weights, nullptr);
            EXPECT_EQ(out, std::vector<uint8_t>(8, 7));
        }
    }
}

} // namespace
