/*
 * Converts samples between PCM16, packed little-endian PCM24, PCM32 and float. Integer widening
 * places the value in the upper bits and narrowing keeps the upper bits. Integer to float scales
 * by 2^-15 or 2^-31, so full scale maps to [-1, 1); float to integer multiplies by 2^15 or 2^31,
 * limits and truncates. The float-to-integer kernels give SplitRow an SSE2 body over groups of
 * eight and a scalar tail that follows the same rule. The Strided variants convert only the whole
 * frames of `channels` samples, and the Clamp kernels limit floats to [-1, 1].
 */
#include "kernels/AudioSampleConvert.h"

#include "SimdDispatch.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace {

using kernels_detail::BestSimd;
using kernels_detail::ESimd;
using kernels_detail::SplitRow;

constexpr float kInt16Scale = 1.0f / 32768.0f;
// Also used for PCM24, which LoadInt24Shifted places in the upper 24 bits.
constexpr float kInt32Scale = 1.0f / 2147483648.0f;

// A PCM24 sample placed in the upper 24 bits of a 32-bit integer (x * 256).
int32_t LoadInt24Shifted(const uint8_t* p)
{
    // The bytes are little-endian, so byte 2 lands in bits 24 to 31 and carries the sign: bytes 00
    // 00 80 give 0x80000000, which is INT32_MIN.
    return static_cast<int32_t>(uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24);
}

// Float to integer: x * 2^15 or x * 2^31 is exact in single precision (or infinite, which the
// limits catch), so the single-precision forms give the double-precision rule's results. A NaN
// gives the minimum.
int16_t FloatToInt16(float x)
{
    // 0.5 gives 16384, and 1.0 gives 32768, which is held at 32767.
    float v = x * 32768.0f;
    v = v > -32768.0f ? v : -32768.0f;
    v = v < 32767.0f ? v : 32767.0f;
    return static_cast<int16_t>(static_cast<int32_t>(v));
}

int32_t FloatToInt32(float x)
{
    float v = x * 2147483648.0f;
    v = v > -2147483648.0f ? v : -2147483648.0f;
    // 2147483647 is not representable as a float, so the upper limit is tested against 2^31 and
    // INT32_MAX is written directly; 1.0 therefore gives INT32_MAX.
    return v < 2147483648.0f ? static_cast<int32_t>(v) : INT32_MAX;
}

// SSE2 bodies of the float to integer rules: the same single-precision products, limits (taken in
// the same operand order, so a NaN also gives the minimum) and truncation, eight samples per step.
// `count` is a multiple of 8.
__m128i FloatToInt32Lanes(__m128 x, __m128 scale, __m128 low, __m128 high)
{
    const __m128 v = _mm_max_ps(_mm_mul_ps(x, scale), low);
    // Lanes at 2^31 or more convert to 0x80000000; flipping every bit makes INT32_MAX.
    return _mm_xor_si128(_mm_cvttps_epi32(v), _mm_castps_si128(_mm_cmpnlt_ps(v, high)));
}

void FloatToInt32Sse2(const float* in, int32_t* out, size_t count)
{
    const __m128 scale = _mm_set1_ps(2147483648.0f), low = _mm_set1_ps(-2147483648.0f);
    for (size_t i = 0; i < count; i += 8) {
        // The upper limit is 2^31, the same value as the scale.
        const __m128i a = FloatToInt32Lanes(_mm_loadu_ps(in + i), scale, low, scale);
        const __m128i b = FloatToInt32Lanes(_mm_loadu_ps(in + i + 4), scale, low, scale);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), b);
    }
}

__m128i FloatToInt16Lanes(__m128 x, __m128 scale, __m128 low, __m128 high)
{
    // Limiting before the conversion keeps every lane within int16, so the saturating pack that
    // follows changes nothing.
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_mul_ps(x, scale), low), high));
}

void FloatToInt16Sse2(const float* in, int16_t* out, size_t count)
{
    const __m128 scale = _mm_set1_ps(32768.0f), low = _mm_set1_ps(-32768.0f), high = _mm_set1_ps(32767.0f);
    for (size_t i = 0; i < count; i += 8) {
        const __m128i a = FloatToInt16Lanes(_mm_loadu_ps(in + i), scale, low, high);
        const __m128i b = FloatToInt16Lanes(_mm_loadu_ps(in + i + 4), scale, low, high);
        // Packing a, then b, keeps the eight samples in order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
    }
}

// Comparisons with a NaN are false, so a NaN passes through unchanged.
float ClampSample(float x)
{
    if (x > 1.0f)
        return 1.0f;
    if (x < -1.0f)
        return -1.0f;
    return x;
}

template <SampleConvertFn Convert>
void ConvertWholeFrames(const void* input, void* output, size_t count, int channels)
{
    if (channels < 1)
        return;
    const size_t k = static_cast<size_t>(channels);
    // A trailing partial frame is dropped: count 7 with 2 channels converts 6 samples. A channel
    // count below 1 converts nothing.
    Convert(input, output, count / k * k);
}

template <size_t BytesPerSample>
void CopyWholeFrames(const void* input, void* output, size_t count, int channels)
{
    if (channels < 1)
        return;
    const size_t k = static_cast<size_t>(channels);
    const size_t bytes = count / k * k * BytesPerSample;
    // memcpy: input and output must not overlap.
    if (bytes > 0)
        std::memcpy(output, input, bytes);
}

void ClampCopySse2(const float* input, float* output, size_t count)
{
    // Function statics, built once on the first call.
    static const __m128 kLow = _mm_set1_ps(-1.0f);
    static const __m128 kHigh = _mm_set1_ps(1.0f);
    for (size_t i = 0; i < count; i += 4) {
        const __m128 x = _mm_loadu_ps(input + i);
        // _mm_max_ps returns its second operand for a NaN, so a NaN lane comes out as -1, unlike
        // ClampSample.
        _mm_storeu_ps(output + i, _mm_min_ps(_mm_max_ps(x, kLow), kHigh));
    }
}

} // namespace

void ConvertSamplesInt16ToInt32(const void* input, void* output, size_t count)
{
    const auto* in = static_cast<const int16_t*>(input);
    auto* out = static_cast<int32_t*>(output);
    // Shifting the unsigned form avoids a signed overflow: -1 becomes 0xFFFF0000, that is -65536.
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int32_t>(static_cast<uint32_t>(in[i]) << 16);
}

void ConvertSamplesInt16ToFloat(const void* input, void* output, size_t count)
{
    const auto* in = static_cast<const int16_t*>(input);
    auto* out = static_cast<float*>(output);
    // -32768 maps to -1.0 and 32767 to just under 1.0.
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(in[i]) * kInt16Scale;
}

void ConvertSamplesInt24ToInt16(const void* input, void* output, size_t count)
{
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<int16_t*>(output);
    // Keeps the two upper bytes and drops the low one; the top byte supplies the sign.
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(in[3 * i + 1] | in[3 * i + 2] << 8);
}

void ConvertSamplesInt24ToInt32(const void* input, void* output, size_t count)
{
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<int32_t*>(output);
    for (size_t i = 0; i < count; ++i)
        out[i] = LoadInt24Shifted(in + 3 * i);
}

void ConvertSamplesInt24ToFloat(const void* input, void* output, size_t count)
{
    const auto* in = static_cast<const uint8_t*>(input);
    auto* out = static_cast<float*>(output);
    // The shifted value times 2^-31 equals the 24-bit value times 2^-23.
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(LoadInt24Shifted(in + 3 * i)) * kInt32Scale;
}

void ConvertSamplesInt32ToInt16(const void* input, void* output, size_t count)
{
    const auto* in = static_cast<const int32_t*>(input);
    auto* out = static_cast<int16_t*>(output);
    // The shift keeps the upper 16 bits, sign included.
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(in[i] >> 16);
}

void ConvertSamplesInt32ToFloat(const void* input, void* output, size_t count)
{
    const auto* in = static_cast<const int32_t*>(input);
    auto* out = static_cast<float*>(output);
    for (size_t i = 0; i < count; ++i)
        out[i] = static_cast<float>(in[i]) * kInt32Scale;
}

void ConvertSamplesFloatToInt16(const void* input, void* output, size_t count)
{
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<int16_t*>(output);
    // The SSE2 body converts the leading multiple of 8 and the scalar loop the rest.
    SplitRow<8>(
        BestSimd<ESimd::kSse2>(), count, [&](size_t whole) { FloatToInt16Sse2(in, out, whole); },
        [&](size_t first, size_t end) {
            for (size_t i = first; i < end; ++i)
                out[i] = FloatToInt16(in[i]);
        });
}

void ConvertSamplesFloatToInt32(const void* input, void* output, size_t count)
{
    const auto* in = static_cast<const float*>(input);
    auto* out = static_cast<int32_t*>(output);
    SplitRow<8>(
        BestSimd<ESimd::kSse2>(), count, [&](size_t whole) { FloatToInt32Sse2(in, out, whole); },
        [&](size_t first, size_t end) {
            for (size_t i = first; i < end; ++i)
                out[i] = FloatToInt32(in[i]);
        });
}

void ConvertSamplesStridedInt16ToInt16(const void* input, void* output, size_t count, int channels)
{
    // The format is the same on both sides, so whole frames are copied as bytes, 2 per PCM16
    // sample.
    CopyWholeFrames<2>(input, output, count, channels);
}
void ConvertSamplesStridedInt16ToInt32(const void* input, void* output, size_t count, int channels)
{
    ConvertWholeFrames<ConvertSamplesInt16ToInt32>(input, output, count, channels);
}
void ConvertSamplesStridedInt16ToFloat(const void* input, void* output, size_t count, int channels)
{
    ConvertWholeFrames<ConvertSamplesInt16ToFloat>(input, output, count, channels);
}
void ConvertSamplesStridedInt24ToInt16(const void* input, void* output, size_t count, int channels)
{
    ConvertWholeFrames<ConvertSamplesInt24ToInt16>(input, output, count, channels);
}
void ConvertSamplesStridedInt24ToInt32(const void* input, void* output, size_t count, int channels)
{
    ConvertWholeFrames<ConvertSamplesInt24ToInt32>(input, output, count, channels);
}
void ConvertSamplesStridedInt24ToFloat(const void* input, void* output, size_t count, int channels)
{
    ConvertWholeFrames<ConvertSamplesInt24ToFloat>(input, output, count, channels);
}
void ConvertSamplesStridedInt32ToInt16(const void* input, void* output, size_t count, int channels)
{
    ConvertWholeFrames<ConvertSamplesInt32ToInt16>(input, output, count, channels);
}
void ConvertSamplesStridedInt32ToInt32(const void* input, void* output, size_t count, int channels)
{
    CopyWholeFrames<4>(input, output, count, channels);
}
void ConvertSamplesStridedInt32ToFloat(const void* input, void* output, size_t count, int channels)
{
    ConvertWholeFrames<ConvertSamplesInt32ToFloat>(input, output, count, channels);
}
void ConvertSamplesStridedFloatToInt16(const void* input, void* output, size_t count, int channels)
{
    ConvertWholeFrames<ConvertSamplesFloatToInt16>(input, output, count, channels);
}
void ConvertSamplesStridedFloatToInt32(const void* input, void* output, size_t count, int channels)
{
    ConvertWholeFrames<ConvertSamplesFloatToInt32>(input, output, count, channels);
}
void ConvertSamplesStridedFloatToFloat(const void* input, void* output, size_t count, int channels)
{
    CopyWholeFrames<4>(input, output, count, channels);
}

void ClampCopyFloat(const float* input, float* output, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        output[i] = ClampSample(input[i]);
}

// Works in place: each output reads only its own input, so input and output may be the same
// buffer.
void ClampFloat(float* samples, size_t count) { ClampCopyFloat(samples, samples, count); }

void ClampCopyFloatSse(const float* input, float* output, size_t count)
{
    // Whole groups of four go through SSE2 and the rest through ClampCopyFloat, so what a NaN
    // becomes depends on which part it falls in.
    SplitRow<4>(
        BestSimd<ESimd::kSse2>(), count, [&](size_t whole) { ClampCopySse2(input, output, whole); },
        [&](size_t first, size_t end) { ClampCopyFloat(input + first, output + first, end - first); });
}

void ClampFloatSse(float* samples, size_t count) { ClampCopyFloatSse(samples, samples, count); }
