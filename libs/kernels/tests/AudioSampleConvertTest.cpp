/*
 * Tests the sample-format converters between PCM16, packed 24-bit PCM, PCM32 and float, in both
 * the elementwise form and the strided form over interleaved frames. Every run writes into a
 * buffer followed by guard bytes that RunAndCheckGuard checks. Expected results come from fixed
 * edge tables, from the elementwise routine as the reference for each strided one, and from a
 * Python script using audioop and struct whose hex lines are parsed and compared. Float to integer
 * conversion is also checked against a double-precision rule on both CPU paths, and the float
 * clamps are checked per path.
 */
#include "kernels/AudioSampleConvert.h"

#include "AudioPathTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the raw bytes of the values in host byte order, for comparing with converter output.
template <typename T>
Bytes Pack(std::initializer_list<T> values)
{
    Bytes out(values.size() * sizeof(T));
    std::memcpy(out.data(), values.begin(), out.size());
    return out;
}

constexpr uint8_t kSentinel = 0xAB;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// Output bytes of a conversion, followed by guard bytes that must stay untouched.
Bytes RunAndCheckGuard(const std::function<void(void*)>& run, size_t expectedBytes)
{
    // Sixteen guard bytes sit past the expected output; out is trimmed to the converted part
    // before it is returned.
    Bytes out(expectedBytes + 16, kSentinel);
    run(out.data());
    for (size_t i = expectedBytes; i < out.size(); ++i)
        EXPECT_EQ(out[i], kSentinel) << "written past the converted samples at byte " << i;
    out.resize(expectedBytes);
    return out;
}

struct SElementCase {
    const char* name;
    SampleConvertFn convert;
    Bytes input;
    size_t count;
    Bytes expected;
};

// gtest prints a failing parameter through PrintTo, so only the case name is shown, not its byte
// vectors.
void PrintTo(const SElementCase& c, std::ostream* os) { *os << c.name; }

const Bytes kInt24Edges = {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00};

// PCM16 to PCM32 multiplies by 65536, so -1 becomes -65536. PCM32 to PCM16 floors the division by
// 65536, giving 0 for 65535, 1 for 65536 and -1 for -1. Float to integer truncates toward zero, so
// -0.00001 gives 0 and -0.75 gives -0.75 * 2^31 = -1610612736. PCM32 16777217 rounds to the float
// 2^24 before scaling.
const SElementCase kElementCases[] = {
    {"Int24ToInt32Edges", ConvertSamplesInt24ToInt32, kInt24Edges, 5,
     Pack<int32_t>({INT32_MIN, 8388607 * 256, -256, 255 * 256, 256 * 256})},
    {"Int24ToInt16Edges", ConvertSamplesInt24ToInt16, kInt24Edges, 5, Pack<int16_t>({-32768, 32767, -1, 0, 1})},
    {"Int24ToFloatEdges", ConvertSamplesInt24ToFloat, kInt24Edges, 2, Pack<float>({-1.0f, 8388607.0f / 8388608.0f})},
    {"Int16ToInt32", ConvertSamplesInt16ToInt32, Pack<int16_t>({-32768, 32767, -1}), 3,
     Pack<int32_t>({INT32_MIN, 32767 * 65536, -65536})},
    {"Int16ToFloat", ConvertSamplesInt16ToFloat, Pack<int16_t>({-32768, 16384, 1}), 3,
     Pack<float>({-1.0f, 0.5f, 1.0f / 32768.0f})},
    {"Int32ToInt16", ConvertSamplesInt32ToInt16, Pack<int32_t>({INT32_MAX, INT32_MIN, -1, 65535, 65536}), 5,
     Pack<int16_t>({32767, -32768, -1, 0, 1})},
    {"Int32ToFloatRoundsToFloat", ConvertSamplesInt32ToFloat, Pack<int32_t>({INT32_MAX, INT32_MIN, 1 << 30, 16777217}),
     4, Pack<float>({1.0f, -1.0f, 0.5f, 16777216.0f / 2147483648.0f})},
    {"FloatToInt16", ConvertSamplesFloatToInt16,
     Pack<float>({1.0f, 1.5f, -1.0f, 100000.0f, 0.5f, -0.00001f, kNan, -2.0f}), 8,
     Pack<int16_t>({32767, 32767, -32768, 32767, 16384, 0, -32768, -32768})},
    {"FloatToInt32", ConvertSamplesFloatToInt32, Pack<float>({1.0f, 1.5f, -1.0f, 100000.0f, 0.5f, -0.75f, kNan}), 7,
     Pack<int32_t>({INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX, 1 << 30, -1610612736, INT32_MIN})},
    {"CountZeroWritesNothing", ConvertSamplesInt16ToFloat, Pack<int16_t>({1, 2}), 0, {}},
};

class ElementwiseConversion : public ::testing::TestWithParam<SElementCase> {};

TEST_P(ElementwiseConversion, GivesTheRuleOfItsPair)
{
    const SElementCase& c = GetParam();
    // The guard is sized from the expected bytes, so the count-zero case must write nothing at
    // all.
    const Bytes out = RunAndCheckGuard([&](void* o) { c.convert(c.input.data(), o, c.count); }, c.expected.size());
    EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Edges, ElementwiseConversion, ::testing::ValuesIn(kElementCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct SStridedCase {
    const char* name;
    StridedSampleConvertFn strided;
    SampleConvertFn elementwise; // nullptr: a copy
    // Bytes per sample of the input and output formats.
    size_t inBytes, outBytes;
};

void PrintTo(const SStridedCase& c, std::ostream* os) { *os << c.name; }

const SStridedCase kStridedCases[] = {
    {"Int16ToInt16", ConvertSamplesStridedInt16ToInt16, nullptr, 2, 2},
    {"Int16ToInt32", ConvertSamplesStridedInt16ToInt32, ConvertSamplesInt16ToInt32, 2, 4},
    {"Int16ToFloat", ConvertSamplesStridedInt16ToFloat, ConvertSamplesInt16ToFloat, 2, 4},
    {"Int24ToInt16", ConvertSamplesStridedInt24ToInt16, ConvertSamplesInt24ToInt16, 3, 2},
    {"Int24ToInt32", ConvertSamplesStridedInt24ToInt32, ConvertSamplesInt24ToInt32, 3, 4},
    {"Int24ToFloat", ConvertSamplesStridedInt24ToFloat, ConvertSamplesInt24ToFloat, 3, 4},
    {"Int32ToInt16", ConvertSamplesStridedInt32ToInt16, ConvertSamplesInt32ToInt16, 4, 2},
    {"Int32ToInt32", ConvertSamplesStridedInt32ToInt32, nullptr, 4, 4},
    {"Int32ToFloat", ConvertSamplesStridedInt32ToFloat, ConvertSamplesInt32ToFloat, 4, 4},
    {"FloatToInt16", ConvertSamplesStridedFloatToInt16, ConvertSamplesFloatToInt16, 4, 2},
    {"FloatToInt32", ConvertSamplesStridedFloatToInt32, ConvertSamplesFloatToInt32, 4, 4},
    {"FloatToFloat", ConvertSamplesStridedFloatToFloat, nullptr, 4, 4},
};

class StridedConversion : public ::testing::TestWithParam<SStridedCase> {
protected:
    Bytes RandomInput(size_t samples) const
    {
        // A fixed seed and fully random bytes mean any bit pattern of the input format can occur.
        std::mt19937 rng(7);
        Bytes in(samples * GetParam().inBytes);
        for (auto& b : in)
            b = static_cast<uint8_t>(rng());
        return in;
    }
    // The elementwise conversion of the first `samples` samples.
    Bytes Elementwise(const Bytes& in, size_t samples) const
    {
        const SStridedCase& c = GetParam();
        // A same-format pair is a copy, so the reference is the input bytes of the whole frames.
        if (!c.elementwise)
            return Bytes(in.begin(), in.begin() + static_cast<long>(samples * c.inBytes));
        Bytes out(samples * c.outBytes);
        c.elementwise(in.data(), out.data(), samples);
        return out;
    }
};

// Interleaved input with more channels than frames, and samples after the last whole frame: only
// the whole frames are read and written, each by the elementwise rule.
TEST_P(StridedConversion, ReadsInterleavedWholeFramesOnly)
{
    const SStridedCase& c = GetParam();
    struct SShape {
        int channels;
        size_t frames, extra;
    };
    // The shapes are 8 channels by 2 frames plus 5 loose samples, 3 by 7 plus 2, 1 by 9 with none,
    // and 16 by 1 plus 15. The call gets the full sample count, and only whole * outBytes bytes
    // may change.
    for (const SShape shape : {SShape{8, 2, 5}, SShape{3, 7, 2}, SShape{1, 9, 0}, SShape{16, 1, 15}}) {
        const size_t whole = shape.frames * static_cast<size_t>(shape.channels);
        const Bytes in = RandomInput(whole + shape.extra);
        const Bytes out = RunAndCheckGuard(
            [&](void* o) { c.strided(in.data(), o, whole + shape.extra, shape.channels); }, whole * c.outBytes);
        // The output is compared with the elementwise conversion of just the whole-frame samples.
        EXPECT_EQ(out, Elementwise(in, whole)) << shape.channels << " channels, " << shape.frames << " frames";
    }
}

TEST_P(StridedConversion, ChannelCountBelowOneWritesNothing)
{
    const Bytes in = RandomInput(12);
    // For zero and negative channel counts, the guard check runs with no expected output, so any
    // write fails.
    for (int channels : {0, -2})
        RunAndCheckGuard([&](void* o) { GetParam().strided(in.data(), o, 12, channels); }, 0);
}

INSTANTIATE_TEST_SUITE_P(AllPairs, StridedConversion, ::testing::ValuesIn(kStridedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Python's audioop and struct compute the integer conversions and the float scalings independently.
constexpr const char* kOracleScript = R"(
import audioop, random, struct
random.seed(5)
def ints(width, n):
    lo, hi = -(1 << (8 * width - 1)), (1 << (8 * width - 1)) - 1
    edges = [lo, hi, -1, 0, 1, 255, 256, 65535, 65536]
    vals = [v for v in edges if lo <= v <= hi] + [random.randint(lo, hi) for _ in range(n)]
    return b''.join(v.to_bytes(width, 'little', signed=True) for v in vals)
for w_in, w_out in ((2, 4), (3, 2), (3, 4), (4, 2)):
    data = ints(w_in, 997)
    print('int', w_in, w_out, data.hex(), audioop.lin2lin(data, w_in, w_out).hex())
for w_in in (2, 3, 4):
    data = ints(w_in, 997)
    vals = [int.from_bytes(data[i:i + w_in], 'little', signed=True) for i in range(0, len(data), w_in)]
    print('float', w_in, 4, data.hex(), struct.pack('<%df' % len(vals), *[v / 2.0 ** (8 * w_in - 1) for v in vals]).hex())
for w_out in (2, 4):
    lo, hi = -(1 << (8 * w_out - 1)), (1 << (8 * w_out - 1)) - 1
    fl = [1.0, -1.0, 1.5, -1.5, 100000.0, 0.5, -0.00001, float('nan')] + [random.uniform(-1.2, 1.2) for _ in range(997)]
    data = struct.pack('<%df' % len(fl), *fl)
    out = []
    for f in struct.unpack('<%df' % len(fl), data):
        out.append(lo if f != f else max(lo, min(hi, int(f * float(1 << (8 * w_out - 1))))))
    print('tofloat', 4, w_out, data.hex(), b''.join(v.to_bytes(w_out, 'little', signed=True) for v in out).hex())
)";

Bytes FromHex(const std::string& hex)
{
    // Two hex digits make one byte; an odd trailing digit is dropped.
    Bytes out(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return out;
}

std::string RunPython(const char* script)
{
    // The script is written to gtest's temporary directory and run by python3 through popen, and
    // its standard output is read whole.
    const std::string path = ::testing::TempDir() + "audio_convert_oracle.py";
    std::ofstream(path) << script;
    const std::string command = "python3 -W ignore " + path;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    char buffer[65536];
    size_t got = 0;
    // If popen fails, the pipe is null and the text stays empty, so no line is parsed and the
    // count check below fails.
    while (pipe && (got = fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
        text.append(buffer, got);
    std::remove(path.c_str());
    return text;
}

TEST(SampleConversionOracle, MatchesPythonAudioopAndStruct)
{
    const std::map<std::string, SampleConvertFn> routines = {
        {"int 2 4", ConvertSamplesInt16ToInt32},    {"int 3 2", ConvertSamplesInt24ToInt16},
        {"int 3 4", ConvertSamplesInt24ToInt32},    {"int 4 2", ConvertSamplesInt32ToInt16},
        {"float 2 4", ConvertSamplesInt16ToFloat},  {"float 3 4", ConvertSamplesInt24ToFloat},
        {"float 4 4", ConvertSamplesInt32ToFloat},  {"tofloat 4 2", ConvertSamplesFloatToInt16},
        {"tofloat 4 4", ConvertSamplesFloatToInt32}};
    std::istringstream lines(RunPython(kOracleScript));
    std::string kind, inHex, outHex;
    int wIn = 0, wOut = 0, checked = 0;
    // Parsing stops at the first line that does not hold five whitespace-separated fields.
    while (lines >> kind >> wIn >> wOut >> inHex >> outHex) {
        const std::string key = kind + " " + std::to_string(wIn) + " " + std::to_string(wOut);
        ASSERT_EQ(routines.count(key), 1u) << key;
        const Bytes in = FromHex(inHex), expected = FromHex(outHex);
        Bytes out(expected.size());
        // The sample count is the input bytes divided by the input width.
        routines.at(key)(in.data(), out.data(), in.size() / static_cast<size_t>(wIn));
        EXPECT_EQ(out, expected) << key;
        ++checked;
    }
    // Nine lines are expected: four int pairs, three float widths and two tofloat widths.
    EXPECT_EQ(checked, 9) << "python3 with audioop is needed for this test";
}

// Float to PCM16 and PCM32 on each path against the rule computed here in double precision:
// x * full scale, truncated toward zero, clamped, a NaN giving the minimum. Special values sit in
// every lane of the eight-sample groups, and every count from 0 to 40 ends the run at each point
// between the vector groups and the plain tail.
template <typename T>
T FloatRule(float x)
{
    // The limits are taken as double so clamping and comparing happen before the cast back to T.
    const double lo = std::numeric_limits<T>::min(), hi = std::numeric_limits<T>::max();
    if (std::isnan(x))
        return std::numeric_limits<T>::min();
    // Full scale is 2^15 or 2^31, and truncation happens in double before clamping. For PCM16,
    // 32767.5/32768 gives 32767, -32768.5/32768 gives -32768, and the infinities clamp.
    const double v = std::trunc(static_cast<double>(x) * (sizeof(T) == 2 ? 32768.0 : 2147483648.0));
    return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

std::vector<float> FloatTestSamples()
{
    const float kInf = std::numeric_limits<float>::infinity();
    const std::vector<float> specials = {1.0f,
                                         -1.0f,
                                         1.5f,
                                         -1.5f,
                                         100000.0f,
                                         -100000.0f,
                                         kNan,
                                         -kNan,
                                         kInf,
                                         -kInf,
                                         0.0f,
                                         -0.0f,
                                         0.5f,
                                         -0.00001f,
                                         std::nextafter(1.0f, 0.0f),
                                         std::nextafter(-1.0f, 0.0f),
                                         32767.5f / 32768.0f,
                                         -32768.5f / 32768.0f,
                                         1.0f / 65536.0f,
                                         -1.0f / 65536.0f,
                                         std::numeric_limits<float>::denorm_min(),
                                         -std::numeric_limits<float>::max(),
                                         std::numeric_limits<float>::max(),
                                         0.99999994f};
    std::vector<float> samples;
    // Eight rotations of the 24 specials are added. Since 24 is a multiple of eight, each rotation
    // shifts every value by one lane within the eight-sample groups, so each value meets every
    // lane.
    for (size_t shift = 0; shift < 8; ++shift) {
        samples.insert(samples.end(), specials.begin() + static_cast<long>(shift), specials.end());
        samples.insert(samples.end(), specials.begin(), specials.begin() + static_cast<long>(shift));
    }
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> nearFull(-1.2f, 1.2f);
    // Then 2000 more samples follow: even i takes a random bit pattern, which can be any float
    // including NaNs, infinities and denormals, and odd i takes a value near full scale.
    for (int i = 0; i < 2000; ++i) {
        uint32_t bits = static_cast<uint32_t>(rng());
        float any;
        std::memcpy(&any, &bits, sizeof any);
        samples.push_back(i % 2 ? nearFull(rng) : any);
    }
    return samples;
}

class FloatToInteger : public AudioPathTest {
protected:
    template <typename T>
    void Check(SampleConvertFn convert)
    {
        // Expectations are computed once over the whole sample list and indexed by first + i.
        const std::vector<float> in = FloatTestSamples();
        std::vector<T> expected(in.size());
        for (size_t i = 0; i < in.size(); ++i)
            expected[i] = FloatRule<T>(in[i]);
        // Starting one or three samples in moves the input off the buffer's start, so the groups
        // fall on different addresses.
        for (size_t first : {size_t{0}, size_t{1}, size_t{3}}) {
            const size_t count = in.size() - first;
            const Bytes out =
                RunAndCheckGuard([&](void* o) { convert(in.data() + first, o, count); }, count * sizeof(T));
            for (size_t i = 0; i < count; ++i) {
                T got;
                // memcpy reads each result out of the byte buffer without needing alignment.
                std::memcpy(&got, out.data() + i * sizeof(T), sizeof got);
                ASSERT_EQ(got, expected[first + i]) << "sample " << first + i << " = " << in[first + i];
            }
        }
        for (size_t count = 0; count <= 40; ++count) {
            const Bytes out = RunAndCheckGuard([&](void* o) { convert(in.data(), o, count); }, count * sizeof(T));
            // memcmp compares the first count expected values; count 0 compares nothing but still
            // checks the guard.
            ASSERT_EQ(0, std::memcmp(out.data(), expected.data(), out.size())) << count << " samples";
        }
    }
};

TEST_P(FloatToInteger, Int16FollowsTheRuleOnEachPath) { Check<int16_t>(ConvertSamplesFloatToInt16); }
TEST_P(FloatToInteger, Int32FollowsTheRuleOnEachPath) { Check<int32_t>(ConvertSamplesFloatToInt32); }

VL_INSTANTIATE_AUDIO_PATHS(FloatToInteger);

// Clamps: 0.25 stays, 3.0 and -7.0 are limited; a NaN passes the plain rule and becomes -1.0 in the
// four-at-a-time part of the SSE2 path.
class FloatClamp : public AudioPathTest {};

TEST_P(FloatClamp, EachFormGivesItsOwnResults)
{
    const std::vector<float> in = {0.25f, 3.0f, -7.0f, kNan, 1.0f, -1.0f, 1.0000001f, -0.5f, kNan, 2.0f};
    const std::vector<float> limited = {0.25f, 1.0f, -1.0f, kNan, 1.0f, -1.0f, 1.0f, -0.5f, kNan, 1.0f};
    std::vector<float> sseExpected = limited;
    if (Sse2())
        sseExpected[3] = -1.0f; // groups of four cover samples 0-7; sample 8 is in the tail

    // NaN compares unequal to itself, so a NaN expectation only requires a NaN.
    auto check = [](const std::vector<float>& got, const std::vector<float>& want, const char* form) {
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            if (std::isnan(want[i]))
                EXPECT_TRUE(std::isnan(got[i])) << form << " sample " << i;
            else
                EXPECT_EQ(got[i], want[i]) << form << " sample " << i;
        }
    };
    std::vector<float> out(in.size());
    // All four forms (copy and in-place, plain and Sse) run on the same input.
    ClampCopyFloat(in.data(), out.data(), in.size());
    check(out, limited, "ClampCopyFloat");
    ClampCopyFloatSse(in.data(), out.data(), in.size());
    check(out, sseExpected, "ClampCopyFloatSse");
    std::vector<float> inPlace = in;
    ClampFloat(inPlace.data(), inPlace.size());
    check(inPlace, limited, "ClampFloat");
    inPlace = in;
    ClampFloatSse(inPlace.data(), inPlace.size());
    check(inPlace, sseExpected, "ClampFloatSse");
}

TEST_P(FloatClamp, ShortRunsUseThePlainRule)
{
    // Three samples are fewer than one group of four, so the Sse form uses the plain rule and the
    // NaN stays.
    std::vector<float> samples = {kNan, 3.0f, -7.0f};
    ClampFloatSse(samples.data(), samples.size());
    EXPECT_TRUE(std::isnan(samples[0]));
    EXPECT_EQ(samples[1], 1.0f);
    EXPECT_EQ(samples[2], -1.0f);
    // Count 0 only exercises the empty call; nothing is checked after it.
    ClampFloatSse(samples.data(), 0);
}

VL_INSTANTIATE_AUDIO_PATHS(FloatClamp);

} // namespace
