/*
 * Checks the UYVY downscalers (box averages, a fast quarter and decimations) against a byte model.
 * kOperations describes each kernel by the source rows and pair groups feeding each output pair,
 * and BoxByte and OtherByte rebuild each output byte from that description. The main test runs
 * every kernel on the plain, SSE2 and SSSE3 paths over awkward widths and heights. For box kernels
 * the model takes the plain path's truncated mean, or, when SSE2 runs, the vector path's chain of
 * rounded pairwise averages; the two can differ by one. The remaining tests trace worked values of
 * that difference.
 */
#include "kernels/UyvyDownscalers.h"

#include "PictureTestSupport.h"

#include "kernels/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using namespace picture_test;

// Rounded average: R(1, 0) = 1 where the truncated mean is 0.
int R(int a, int b) { return (a + b + 1) >> 1; }

enum class EKind { kBox, kFast, kDecimate };

// One operation: output row r of destination `field` reads source rows
// r * period + field (or + offset) + j * rowStep for j < rows.
struct SOperation {
    const char* name;
    EKind kind;
    // across is the number of source pairs averaged into one output pair, read from a group of 4 ×
    // across bytes.
    int rows, rowStep, period, offset, across;
    // merge averages the result with the byte already in the destination; fields writes a second
    // destination from the source rows one below.
    bool merge, fields;
    std::function<void(const uint8_t*, int, int, int64_t, uint8_t*, uint8_t*, int64_t)> run;
};

using Picture = void (*)(const uint8_t*, int32_t, int32_t, int64_t, uint8_t*, int64_t);
using Fields = void (*)(const uint8_t*, int32_t, int32_t, int64_t, uint8_t*, uint8_t*, int64_t);

// Adapts a single-destination kernel to the common signature by dropping the second destination
// pointer.
std::function<void(const uint8_t*, int, int, int64_t, uint8_t*, uint8_t*, int64_t)> Wrap(Picture fn)
{
    return
        [fn](const uint8_t* s, int w, int h, int64_t ss, uint8_t* d, uint8_t*, int64_t ds) { fn(s, w, h, ss, d, ds); };
}
std::function<void(const uint8_t*, int, int, int64_t, uint8_t*, uint8_t*, int64_t)> Wrap(Fields fn) { return fn; }

// For example, QuarterFields: field 0 averages rows 4r and 4r + 2 and field 1 rows 4r + 1 and 4r +
// 3, each over 4 source pairs.
const SOperation kOperations[] = {
    {"Half", EKind::kBox, 2, 1, 2, 0, 2, false, false, Wrap(DownscaleUyvyHalf)},
    {"Quarter", EKind::kBox, 4, 1, 4, 0, 4, false, false, Wrap(DownscaleUyvyQuarter)},
    {"HalfWidth", EKind::kBox, 1, 1, 1, 0, 2, false, false, Wrap(DownscaleUyvyHalfWidth)},
    {"MergeHalfWidth", EKind::kBox, 1, 1, 1, 0, 2, true, false, Wrap(MergeUyvyHalfWidth)},
    {"HalfWidthFields", EKind::kBox, 1, 1, 2, 0, 2, false, true, Wrap(DownscaleUyvyHalfWidthFields)},
    {"QuarterWidthHalfHeight", EKind::kBox, 2, 1, 2, 0, 4, false, false, Wrap(DownscaleUyvyQuarterWidthHalfHeight)},
    {"MergeQuarterWidthHalfHeight", EKind::kBox, 2, 1, 2, 0, 4, true, false, Wrap(MergeUyvyQuarterWidthHalfHeight)},
    {"QuarterFields", EKind::kBox, 2, 2, 4, 0, 4, false, true, Wrap(DownscaleUyvyQuarterFields)},
    {"QuarterFieldsFast", EKind::kFast, 1, 1, 4, 0, 4, false, true, Wrap(DownscaleUyvyQuarterFieldsFast)},
    {"DecimateHalf", EKind::kDecimate, 1, 1, 2, 0, 2, false, false, Wrap(DecimateUyvyHalf)},
    {"DecimateHalfOddRows", EKind::kDecimate, 1, 1, 2, 1, 2, false, false, Wrap(DecimateUyvyHalfOddRows)},
    {"DecimateHalfFields", EKind::kDecimate, 1, 1, 2, 0, 2, false, true, Wrap(DecimateUyvyHalfFields)},
    {"DecimateQuarter", EKind::kDecimate, 1, 1, 4, 0, 4, false, false, Wrap(DecimateUyvyQuarter)},
    {"DecimateQuarterOddRows", EKind::kDecimate, 1, 1, 4, 1, 4, false, false, Wrap(DecimateUyvyQuarterOddRows)},
};

// Offsets of the samples of each output byte within a group, in source order.
const int kOffsets2[4][2] = {{0, 4}, {1, 3}, {2, 6}, {5, 7}};
// In kOffsets4, U and V come from all four pairs of 16 bytes, the first output luma from pixels 0
// to 3 and the second from pixels 4 to 7; kOffsets2 does the same over two pairs.
const int kOffsets4[4][4] = {{0, 4, 8, 12}, {1, 3, 5, 7}, {2, 6, 10, 14}, {9, 11, 13, 15}};

// One output byte of a box operation.
int BoxByte(const SOperation& op, const std::vector<const uint8_t*>& rows, int k, int kind, bool vector, int old)
{
    const int group = 4 * op.across;
    int across[4] = {};
    int sum = 0;
    // across[i] is the vertical rounded average of one sample column, built as the vector path
    // does; sum gathers every sample for the plain mean.
    for (int i = 0; i < op.across; ++i) {
        const int offset = group * k + (op.across == 2 ? kOffsets2[kind][i] : kOffsets4[kind][i]);
        int s[4] = {};
        for (int j = 0; j < op.rows; ++j) {
            s[j] = rows[j][offset];
            sum += s[j];
        }
        across[i] = op.rows == 1 ? s[0] : op.rows == 2 ? R(s[0], s[1]) : R(R(s[0], s[1]), R(s[2], s[3]));
    }
    // Plain path: sum >> log2(rows × across), the count being a power of two for every box
    // operation here; merge truncates (mean + old) >> 1.
    if (!vector) {
        int n = op.rows * op.across, shift = 0;
        while ((1 << shift) < n)
            ++shift;
        const int mean = sum >> shift;
        return op.merge ? (mean + old) >> 1 : mean;
    }
    // Vector path: rounded averages down first, then across, then a rounded merge. For example, 1
    // and 0 over 0 and 0 give R(R(1, 0), R(0, 0)) = 1, where the plain mean is 1 >> 2 = 0.
    const int value = op.across == 2 ? R(across[0], across[1]) : R(R(across[0], across[1]), R(across[2], across[3]));
    return op.merge ? R(value, old) : value;
}

int OtherByte(const SOperation& op, const uint8_t* row, int k, int kind)
{
    // The fast quarter reads one row and truncates the average of two samples from the first 8
    // bytes of each 16-byte group, so only pixels 0 to 3 of each group of 8 count.
    if (op.kind == EKind::kFast)
        return (row[16 * k + kOffsets2[kind][0]] + row[16 * k + kOffsets2[kind][1]]) >> 1;
    // Decimation keeps U, the first luma and V of the group's first pair, plus the luma of pixel 2
    // (across 2, byte 5) or pixel 4 (across 4, byte 9).
    const int secondLuma = op.across == 2 ? 5 : 9;
    const int pick[4] = {0, 1, 2, secondLuma};
    return row[4 * op.across * k + pick[kind]];
}

bool VectorRuns(const SPath& path)
{
    // Asks for SSE2 with the path's features disabled; the box model uses the vector formula only
    // when SSE2 is still reported.
    CScopedDisabledFeatures off(path.disabled);
    return CpuHasSse2() == 1;
}

TEST(UyvyDownscalers, EveryOperationAndPathWithinTheGroupsAndRows)
{
    // Widths leave remainders of up to 7 pixels past each 8-pixel block, and several heights are
    // not divisible by the period.
    const int widths[] = {3, 4, 6, 7, 8, 12, 14, 16, 20, 36, 40, 72};
    const int heights[] = {1, 2, 3, 4, 5, 8, 9};
    for (const SOperation& op : kOperations) {
        for (const SPath& path : {kPathPlain, kPathSse2, kPathSsse3}) {
            const bool vector = op.kind == EKind::kBox && VectorRuns(path);
            for (int width : widths) {
                for (int height : heights) {
                    SCOPED_TRACE(testing::Message() << op.name << " " << path.name << " " << width << "x" << height);
                    const int64_t srcStride = width * 2 + 6;
                    CGuardedBuffer src(PictureBytes(height, srcStride, width * 2));
                    FillRandom(src, static_cast<uint32_t>(width * 31 + height));
                    const int pairs = width / (2 * op.across);
                    // Padded strides and random destination bytes mean anything the kernel must
                    // not write, padding and rows beyond height / period included, keeps its
                    // random value in expected.
                    const int64_t dstStride = pairs * 4 + 4;
                    const int written = height / op.period;
                    CGuardedBuffer first(PictureBytes(written, dstStride, pairs * 4)),
                        second(PictureBytes(written, dstStride, pairs * 4));
                    FillRandom(first, 1), FillRandom(second, 2);
                    std::vector<uint8_t> expected[2] = {first.bytes(), second.bytes()};
                    // The vector paths finish a last odd pair of the reductions by 2 across on the plain formula.
                    const int vectorPairs = !vector ? 0 : op.across == 2 ? width / 8 * 2 : pairs;
                    // Single-destination operations run only field 0, so their second buffer must
                    // keep its random bytes.
                    for (int field = 0; field < (op.fields ? 2 : 1); ++field) {
                        for (int r = 0; r < written; ++r) {
                            std::vector<const uint8_t*> rows;
                            for (int j = 0; j < op.rows; ++j)
                                rows.push_back(src.data() +
                                               (r * op.period + op.offset + field + j * op.rowStep) * srcStride);
                            for (int k = 0; k < pairs; ++k) {
                                for (int kind = 0; kind < 4; ++kind) {
                                    uint8_t& d = expected[field][r * dstStride + 4 * k + kind];
                                    // d still holds the destination's old byte when passed as old,
                                    // which the merge operations average in.
                                    d = static_cast<uint8_t>(op.kind == EKind::kBox
                                                                 ? BoxByte(op, rows, k, kind, k < vectorPairs, d)
                                                                 : OtherByte(op, rows[0], k, kind));
                                }
                            }
                        }
                    }
                    CScopedDisabledFeatures off(path.disabled);
                    op.run(src.data(), width, height, srcStride, first.data(), second.data(), dstStride);
                    EXPECT_EQ(first.bytes(), expected[0]);
                    EXPECT_EQ(second.bytes(), expected[1]);
                }
            }
        }
    }
}

// First U of a one-pair Half reduction of rows (a0, a1) over (b0, b1).
int HalfU(const SPath& path, int a0, int a1, int b0, int b1)
{
    // Width 8 over two 16-byte rows with only the U bytes of the first two pairs set, so dst[0]
    // averages exactly a0, a1, b0 and b1.
    uint8_t src[2][16] = {};
    src[0][0] = static_cast<uint8_t>(a0), src[0][4] = static_cast<uint8_t>(a1);
    src[1][0] = static_cast<uint8_t>(b0), src[1][4] = static_cast<uint8_t>(b1);
    uint8_t dst[8] = {};
    CScopedDisabledFeatures off(path.disabled);
    DownscaleUyvyHalf(src[0], 8, 2, 16, dst, 8);
    return dst[0];
}

TEST(UyvyDownscalers, WorkedHalfValues)
{
    for (const SPath& path : {kPathPlain, kPathSse2, kPathSsse3}) {
        const bool vector = VectorRuns(path);
        EXPECT_EQ(HalfU(path, 255, 255, 255, 255), 255);
        // Plain 1 >> 2 = 0; vector R(R(1, 0), R(0, 0)) = 1.
        EXPECT_EQ(HalfU(path, 1, 0, 0, 0), vector ? 1 : 0);
        // The sum is 12, so both formulas give 3.
        EXPECT_EQ(HalfU(path, 4, 4, 2, 2), 3);
        // Plain 10 >> 2 = 2; vector R(R(3, 2), R(3, 2)) = R(3, 3) = 3.
        EXPECT_EQ(HalfU(path, 3, 3, 2, 2), vector ? 3 : 2);
    }
}

TEST(UyvyDownscalers, WorkedQuarterValues)
{
    for (const SPath& path : {kPathPlain, kPathSse2, kPathSsse3}) {
        const bool vector = VectorRuns(path);
        uint8_t src[4][16] = {};
        // One 1 among the 16 U samples of output 0: the plain mean 1 >> 4 is 0, while vector
        // rounding carries it to 1.
        src[0][0] = 1;
        // The lumas of pixels 4 to 7 (bytes 9, 11, 13 and 15) are 255 in all four rows and make
        // the second output luma; the first, from pixels 0 to 3, stays 0.
        for (int p = 4; p < 8; ++p)
            for (auto& row : src)
                row[2 * p + 1] = 255;
        uint8_t dst[4] = {};
        CScopedDisabledFeatures off(path.disabled);
        DownscaleUyvyQuarter(src[0], 8, 4, 16, dst, 4);
        EXPECT_EQ(dst[0], vector ? 1 : 0) << path.name;
        EXPECT_EQ(dst[1], 0);
        EXPECT_EQ(dst[3], 255);
    }
}

// The last pair of a row whose width leaves 4 to 7 pixels after the last 8-pixel block.
TEST(UyvyDownscalers, VectorHalfReductionsFinishTheLastPair)
{
    for (const SPath& path : {kPathSse2, kPathSsse3}) {
        for (int width : {4, 12, 15}) {
            // Flat 200 gives 200 under either formula, so any other last byte means the last pair
            // was missed; widths 4, 12 and 15 leave 4, 4 and 7 pixels after the last 8-pixel
            // block.
            std::vector<uint8_t> src(2 * width * 2, 200), dst(width / 4 * 4, 0);
            CScopedDisabledFeatures off(path.disabled);
            DownscaleUyvyHalf(src.data(), width, 2, width * 2, dst.data(), width / 4 * 4);
            EXPECT_EQ(dst.back(), 200) << path.name << " " << width;
            std::fill(dst.begin(), dst.end(), 0);
            DownscaleUyvyHalfWidth(src.data(), width, 1, width * 2, dst.data(), width / 4 * 4);
            EXPECT_EQ(dst.back(), 200) << path.name << " " << width;
        }
    }
}

TEST(UyvyDownscalers, MergeOfTheSameReductionKeepsThePlainRow)
{
    const std::vector<uint8_t> src = RandomBytes(40, 9);
    std::vector<uint8_t> dst(20), merged;
    CScopedDisabledFeatures off(kPathPlain.disabled);
    DownscaleUyvyHalfWidth(src.data(), 20, 1, 40, dst.data(), 20);
    merged = dst;
    // On the plain path, merging a reduction with itself gives (m + m) >> 1 = m, so the merged row
    // equals the plain one.
    MergeUyvyHalfWidth(src.data(), 20, 1, 40, merged.data(), 20);
    EXPECT_EQ(merged, dst);
}

TEST(UyvyDownscalers, DecimationKeepsEverySecondOrFourthLuma)
{
    std::vector<uint8_t> row(32);
    for (int p = 0; p < 16; ++p)
        row[2 * p + 1] = static_cast<uint8_t>(p);
    uint8_t half[16] = {}, quarter[8] = {};
    // A source stride of 0 makes every source row the same 32 bytes, and the lumas hold their
    // pixel index, so the kept lumas show which pixels survive.
    DecimateUyvyHalf(row.data(), 16, 2, 0, half, 16);
    DecimateUyvyQuarter(row.data(), 16, 4, 0, quarter, 8);
    // Half keeps pixels 0, 2, 4 and onward; quarter keeps 0, 4, 8 and 12.
    EXPECT_EQ((std::vector<int>{half[1], half[3], half[5], half[7], half[9]}), (std::vector<int>{0, 2, 4, 6, 8}));
    EXPECT_EQ((std::vector<int>{quarter[1], quarter[3], quarter[5], quarter[7]}), (std::vector<int>{0, 4, 8, 12}));
}

} // namespace
