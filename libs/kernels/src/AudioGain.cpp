/*
 * Applies gains, gain ramps and mixes to PCM32, float and PCM16 sample buffers. The integer scalar
 * paths turn each gain into a signed fixed-point factor, with 16 fraction bits for PCM32 and 15
 * for PCM16, multiply in 64 bits and saturate. The SSE2 paths instead widen four int32 lanes to
 * doubles and round to nearest on the way back. The kernels built on SplitRow give it two bodies:
 * an SIMD body that walks whole groups of four (two frames for stereo), and a scalar body for a
 * range [first, end). For ramps the scalar body starts its gain at first * step + startGain, so
 * the ramp carries on across the split. Ramp gains are start + i * step with step = (end - start)
 * / count.
 */
#include "kernels/AudioGain.h"

#include "SimdDispatch.h"

#include <emmintrin.h>

#include <cstring>

namespace {

using kernels_detail::BestSimd;
using kernels_detail::ESimd;
using kernels_detail::SplitRow;

// Limit of the fixed-point gains: keeps the 64-bit product x * G from overflowing.
constexpr double kMaxFixedGain = 4294967295.0;

int64_t FixedGain(double gain, double scale)
{
    double v = gain * scale;
    if (v != v)
        return 0;
    v = v < kMaxFixedGain ? v : kMaxFixedGain;
    v = v > -kMaxFixedGain ? v : -kMaxFixedGain;
    return static_cast<int64_t>(v);
}

int32_t ClampInt32(int64_t v)
{
    if (v < INT32_MIN)
        return INT32_MIN;
    if (v > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(v);
}

// The product is taken in 64 bits, then the 16 fraction bits are shifted out and the result
// saturated: x = 1000 with g = 32768 (gain 0.5) gives 32768000 >> 16 = 500.
int32_t ScaleFixed(int32_t x, int64_t g) { return ClampInt32((int64_t{x} * g) >> 16); }

// Steps k * strideBytes bytes, not samples, so one loop can visit a single channel of interleaved
// frames or, with sizeof(int32_t), contiguous samples.
int32_t* StrideAt(int32_t* samples, size_t k, size_t strideBytes)
{
    return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(samples) + k * strideBytes);
}

// Each gain is computed from i afresh rather than summed, so rounding does not build up along the
// ramp; the fixed factor is taken per sample.
void GainRampStrided(int32_t* samples, size_t count, size_t strideBytes, double start, double step)
{
    for (size_t i = 0; i < count; ++i) {
        int32_t* s = StrideAt(samples, i, strideBytes);
        *s = ScaleFixed(*s, FixedGain(static_cast<double>(i) * step + start, 65536.0));
    }
}

// Adds q, scaled by a ramping 16.16 gain, onto p with saturation; MixScaledInt32 passes a step of
// 0 to get a constant gain.
void MixScaledRampScalar(int32_t* p, const int32_t* q, size_t count, double start, double step)
{
    for (size_t i = 0; i < count; ++i) {
        const int64_t g = FixedGain(static_cast<double>(i) * step + start, 65536.0);
        p[i] = ClampInt32(int64_t{p[i]} + ((int64_t{q[i]} * g) >> 16));
    }
}

float FloatRampGain(size_t i, float start, float step) { return static_cast<float>(i) * step + start; }

void ScaleRampFloatScalar(float* samples, size_t count, float start, float step)
{
    for (size_t i = 0; i < count; ++i)
        samples[i] *= FloatRampGain(i, start, step);
}

// Frames are interleaved pairs, and both samples of frame i take the same gain.
void ScaleRampStereoScalar(float* frames, size_t frameCount, float start, float step)
{
    for (size_t i = 0; i < frameCount; ++i) {
        const float g = FloatRampGain(i, start, step);
        frames[2 * i] *= g;
        frames[2 * i + 1] *= g;
    }
}

// SSE2 PCM32 arithmetic: four int32 lanes as two double pairs, back with round-to-nearest-even.
struct SDoubleQuad {
    // lo carries lanes 0 and 1, hi lanes 2 and 3.
    __m128d lo, hi;
};

SDoubleQuad LoadAsDoubles(const int32_t* p)
{
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The 0xEE shuffle moves lanes 2 and 3 into the low half so the second conversion picks them
    // up; every int32 is exact as a double.
    return {_mm_cvtepi32_pd(x), _mm_cvtepi32_pd(_mm_shuffle_epi32(x, 0xEE))};
}

void StoreRounded(int32_t* p, SDoubleQuad v)
{
    const __m128d kMin = _mm_set1_pd(-2147483648.0);
    const __m128d kMax = _mm_set1_pd(2147483647.0);
    // Clamping first keeps the conversion in range. _mm_cvtpd_epi32 rounds under the current SSE
    // rounding mode (nearest-even by default) and fills only the low 64 bits, which is why the two
    // halves are joined with _mm_unpacklo_epi64. A NaN lane comes out of the max as the lower
    // limit.
    const __m128i lo = _mm_cvtpd_epi32(_mm_min_pd(_mm_max_pd(v.lo, kMin), kMax));
    const __m128i hi = _mm_cvtpd_epi32(_mm_min_pd(_mm_max_pd(v.hi, kMin), kMax));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi64(lo, hi));
}

// Lane gains start + k * step for k = 0..3, advanced by 4 * step per group.
struct SRampLanes {
    // _mm_set_pd takes the high lane first, so lo is {start, start + step}. With start 1 and step
    // 0.1 the first group is 1.0, 1.1, 1.2, 1.3, and Next moves it to 1.4 through 1.7.
    SRampLanes(double start, double step)
        : lo(_mm_set_pd(start + step, start)), hi(_mm_set_pd(start + 3 * step, start + 2 * step)),
          advance(_mm_set1_pd(4 * step))
    {
    }
    // The lane gains grow by repeated addition, so after many groups they can differ in the last
    // bits from the scalar start + i * step.
    void Next()
    {
        lo = _mm_add_pd(lo, advance);
        hi = _mm_add_pd(hi, advance);
    }
    __m128d lo, hi, advance;
};

// Reads and writes whole groups of four, so count must be a multiple of 4. The product is rounded
// to nearest rather than truncated through the 16.16 factor used by ApplyGainInt32.
void ScaleSse2(int32_t* s, size_t count, double gain)
{
    const __m128d g = _mm_set1_pd(gain);
    for (size_t i = 0; i < count; i += 4) {
        const SDoubleQuad x = LoadAsDoubles(s + i);
        StoreRounded(s + i, {_mm_mul_pd(x.lo, g), _mm_mul_pd(x.hi, g)});
    }
}

void ScaleRampSse2(int32_t* s, size_t count, double start, double step)
{
    SRampLanes g(start, step);
    for (size_t i = 0; i < count; i += 4, g.Next()) {
        const SDoubleQuad x = LoadAsDoubles(s + i);
        StoreRounded(s + i, {_mm_mul_pd(x.lo, g.lo), _mm_mul_pd(x.hi, g.hi)});
    }
}

// The sum of two int32 values is exact in double, so the only change StoreRounded makes is
// saturation at the int32 limits.
void MixSse2(int32_t* p, const int32_t* q, size_t count)
{
    for (size_t i = 0; i < count; i += 4) {
        const SDoubleQuad a = LoadAsDoubles(p + i), b = LoadAsDoubles(q + i);
        StoreRounded(p + i, {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)});
    }
}

void MixScaledSse2(int32_t* p, const int32_t* q, size_t count, double gain)
{
    const __m128d g = _mm_set1_pd(gain);
    for (size_t i = 0; i < count; i += 4) {
        const SDoubleQuad a = LoadAsDoubles(p + i), b = LoadAsDoubles(q + i);
        StoreRounded(p + i, {_mm_add_pd(a.lo, _mm_mul_pd(b.lo, g)), _mm_add_pd(a.hi, _mm_mul_pd(b.hi, g))});
    }
}

void MixScaledRampSse2(int32_t* p, const int32_t* q, size_t count, double start, double step)
{
    SRampLanes g(start, step);
    for (size_t i = 0; i < count; i += 4, g.Next()) {
        const SDoubleQuad a = LoadAsDoubles(p + i), b = LoadAsDoubles(q + i);
        StoreRounded(p + i, {_mm_add_pd(a.lo, _mm_mul_pd(b.lo, g.lo)), _mm_add_pd(a.hi, _mm_mul_pd(b.hi, g.hi))});
    }
}

// Float lane gains float(i) * step + start, with i from an exact int32 lane index.
__m128 FloatLaneGains(__m128i index, __m128 start, __m128 step)
{
    return _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(index), step), start);
}

void ScaleRampFloatSse2(float* s, size_t count, float start, float step)
{
    const __m128 vStart = _mm_set1_ps(start), vStep = _mm_set1_ps(step);
    // _mm_set_epi32 lists the high lane first, so the lanes start at indices 0, 1, 2, 3 and move
    // on by 4 per group.
    __m128i index = _mm_set_epi32(3, 2, 1, 0);
    for (size_t i = 0; i < count; i += 4, index = _mm_add_epi32(index, _mm_set1_epi32(4)))
        _mm_storeu_ps(s + i, _mm_mul_ps(_mm_loadu_ps(s + i), FloatLaneGains(index, vStart, vStep)));
}

void ScaleRampStereoSse2(float* frames, size_t frameCount, float start, float step)
{
    const __m128 vStart = _mm_set1_ps(start), vStep = _mm_set1_ps(step);
    // Two floats per frame share a frame index, so the lanes hold frames 0, 0, 1, 1. Each step
    // covers two frames (four floats), so frameCount must be even here.
    __m128i index = _mm_set_epi32(1, 1, 0, 0);
    for (size_t f = 0; f < frameCount; f += 2, index = _mm_add_epi32(index, _mm_set1_epi32(2))) {
        float* s = frames + 2 * f;
        _mm_storeu_ps(s, _mm_mul_ps(_mm_loadu_ps(s), FloatLaneGains(index, vStart, vStep)));
    }
}

} // namespace

// The fixed factor is computed once for the whole buffer.
void ApplyGainInt32(int32_t* samples, size_t count, size_t strideBytes, double gain)
{
    const int64_t g = FixedGain(gain, 65536.0);
    for (size_t i = 0; i < count; ++i) {
        int32_t* s = StrideAt(samples, i, strideBytes);
        *s = ScaleFixed(*s, g);
    }
}

void ApplyGainRampInt32(int32_t* samples, size_t count, size_t strideBytes, double startGain, double endGain)
{
    // An empty buffer returns before the division by count.
    if (count == 0)
        return;
    // The step spreads the change over count samples, so the last sample gets start + (count - 1)
    // * step and endGain itself is not reached: start 0, end 1, count 4 gives gains 0, 0.25, 0.5,
    // 0.75.
    GainRampStrided(samples, count, strideBytes, startGain, (endGain - startGain) / static_cast<double>(count));
}

// strideBytes is in bytes, as in the integer kernels, and no limit is applied to the products.
void ApplyGainFloat(float* samples, size_t count, size_t strideBytes, float gain)
{
    char* base = reinterpret_cast<char*>(samples);
    for (size_t i = 0; i < count; ++i)
        *reinterpret_cast<float*>(base + i * strideBytes) *= gain;
}

// The SIMD body takes the whole groups from the start of the buffer; the scalar body covers
// [first, end) with a contiguous stride.
void ScaleInt32(int32_t* samples, size_t count, double gain)
{
    SplitRow<4>(
        BestSimd<ESimd::kSse2>(), count, [&](size_t n) { ScaleSse2(samples, n, gain); },
        [&](size_t first, size_t end) { ApplyGainInt32(samples + first, end - first, sizeof(int32_t), gain); });
}

void ScaleRampInt32(int32_t* samples, size_t count, double startGain, double endGain)
{
    const double step = (endGain - startGain) / static_cast<double>(count);
    SplitRow<4>(
        BestSimd<ESimd::kSse2>(), count, [&](size_t n) { ScaleRampSse2(samples, n, startGain, step); },
        [&](size_t first, size_t end) {
            // The remainder starts its ramp at sample first's gain, so it continues the SIMD
            // part's sequence.
            GainRampStrided(samples + first, end - first, sizeof(int32_t),
                            static_cast<double>(first) * step + startGain, step);
        });
}

void MixInt32(int32_t* p, const int32_t* q, size_t count)
{
    SplitRow<4>(
        BestSimd<ESimd::kSse2>(), count, [&](size_t n) { MixSse2(p, q, n); },
        [&](size_t first, size_t end) {
            // A saturating sum in 64 bits, matching what the double lanes give.
            for (size_t i = first; i < end; ++i)
                p[i] = ClampInt32(int64_t{p[i]} + q[i]);
        });
}

void MixScaledInt32(int32_t* p, const int32_t* q, size_t count, double gain)
{
    SplitRow<4>(
        BestSimd<ESimd::kSse2>(), count, [&](size_t n) { MixScaledSse2(p, q, n, gain); },
        [&](size_t first, size_t end) { MixScaledRampScalar(p + first, q + first, end - first, gain, 0.0); });
}

void MixScaledRampInt32(int32_t* p, const int32_t* q, size_t count, double startGain, double endGain)
{
    const double step = (endGain - startGain) / static_cast<double>(count);
    SplitRow<4>(
        BestSimd<ESimd::kSse2>(), count, [&](size_t n) { MixScaledRampSse2(p, q, n, startGain, step); },
        [&](size_t first, size_t end) {
            MixScaledRampScalar(p + first, q + first, end - first, static_cast<double>(first) * step + startGain, step);
        });
}

// Float products are neither rounded nor limited.
void ScaleFloat(float* samples, size_t count, float gain)
{
    SplitRow<4>(
        BestSimd<ESimd::kSse2>(), count,
        [&](size_t n) {
            const __m128 g = _mm_set1_ps(gain);
            for (size_t i = 0; i < n; i += 4)
                _mm_storeu_ps(samples + i, _mm_mul_ps(_mm_loadu_ps(samples + i), g));
        },
        [&](size_t first, size_t end) {
            for (size_t i = first; i < end; ++i)
                samples[i] *= gain;
        });
}

void MixFloat(float* p, const float* q, size_t count)
{
    SplitRow<4>(
        BestSimd<ESimd::kSse2>(), count,
        [&](size_t n) {
            for (size_t i = 0; i < n; i += 4)
                _mm_storeu_ps(p + i, _mm_add_ps(_mm_loadu_ps(q + i), _mm_loadu_ps(p + i)));
        },
        [&](size_t first, size_t end) {
            for (size_t i = first; i < end; ++i)
                p[i] = q[i] + p[i];
        });
}

void ScaleRampFloat(float* samples, size_t count, float startGain, float endGain)
{
    const float step = (endGain - startGain) / static_cast<float>(count);
    SplitRow<4>(
        BestSimd<ESimd::kSse2>(), count, [&](size_t n) { ScaleRampFloatSse2(samples, n, startGain, step); },
        [&](size_t first, size_t end) {
            // The remainder's start gain is that of sample first, and its own index restarts at 0.
            ScaleRampFloatScalar(samples + first, end - first, FloatRampGain(first, startGain, step), step);
        });
}

void RampFloat(float* samples, size_t count, float startGain, float endGain)
{
    // Uses the same ramp formula as ScaleRampFloat, without the SIMD split.
    ScaleRampFloatScalar(samples, count, startGain, (endGain - startGain) / static_cast<float>(count));
}

void ScaleRampStereoFloat(float* frames, size_t frameCount, float startGain, float endGain)
{
    const float step = (endGain - startGain) / static_cast<float>(frameCount);
    // Splits by frames, two frames being one four-float vector.
    SplitRow<2>(
        BestSimd<ESimd::kSse2>(), frameCount,
        [&](size_t whole) { ScaleRampStereoSse2(frames, whole, startGain, step); },
        [&](size_t first, size_t end) {
            ScaleRampStereoScalar(frames + 2 * first, end - first, FloatRampGain(first, startGain, step), step);
        });
}

void ScaleInt16(int16_t* samples, size_t count, double gain)
{
    // PCM16 uses 15 fraction bits: a gain of 2.0 gives g = 65536, so a sample of 20000 becomes
    // 40000 and is held at 32767.
    const int64_t g = FixedGain(gain, 32768.0);
    for (size_t i = 0; i < count; ++i) {
        const int64_t y = (int64_t{samples[i]} * g) >> 15;
        samples[i] = static_cast<int16_t>(y < INT16_MIN ? INT16_MIN : (y > INT16_MAX ? INT16_MAX : y));
    }
}
