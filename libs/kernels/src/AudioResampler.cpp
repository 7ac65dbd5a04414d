/*
 * Converts the sample rate of interleaved PCM16, PCM32 or float frames by linear interpolation
 * between neighbouring input frames, carrying a RateConverterState across calls. InitRateConverter
 * stores the rates and their reduced ratio I/O. For each block of n input frames, the count
 * functions give how many output frames fall inside it. ConvertRate fills those frames, saves the
 * block's last frame as history for the next block, and advances the input and output positions.
 * Output frame m sits at input position m * I / O: the whole part names the earlier frame and the
 * remainder gives the weight.
 */
#include "kernels/AudioResampler.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

constexpr int kRatePrimes[36] = {2,  3,  5,  7,  11, 13, 17, 19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,
                                 67, 71, 73, 79, 83, 89, 97, 101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151};

// Divides out every common prime factor up to 151, walking the table until a walk changes nothing.
void Reduce(int& a, int& b, int& factor)
{
    // Non-positive values are left as they are.
    if (a < 1 || b < 1)
        return;
    // A prime can divide both values more than once, so the table is walked again after any
    // change: 44100 and 48000 reduce to 147 and 160 with factor 300.
    bool changed = true;
    while (changed) {
        changed = false;
        for (int p : kRatePrimes) {
            if (a % p == 0 && b % p == 0) {
                a /= p;
                b /= p;
                factor *= p;
                changed = true;
            }
        }
    }
}

bool Usable(const RateConverterState* s) { return s->channels >= 1 && s->inRateReduced >= 1 && s->outRateReduced >= 1; }

// Output frames m >= B whose position m * I / O lies strictly before input position `end`.
int CountBefore(const RateConverterState* s, int64_t end)
{
    const int64_t product = end * s->outRateReduced;
    int64_t quotient = product / s->inRateReduced;
    if (product % s->inRateReduced > 0)
        ++quotient;
    return static_cast<int>(std::max<int64_t>(quotient - s->outputPosition, 0));
}

void Advance(RateConverterState* s, int n, int count)
{
    // Subtracting whole unreduced rates from both positions keeps them within int32, while m * I /
    // O - a, and so each frame choice and weight, stays the same.
    int64_t a = int64_t{s->inputPosition} + n;
    int64_t b = int64_t{s->outputPosition} + count;
    while (a > s->inRate && b > s->outRate) {
        a -= s->inRate;
        b -= s->outRate;
    }
    s->inputPosition = static_cast<int32_t>(a);
    s->outputPosition = static_cast<int32_t>(b);
}

int16_t Interpolate(int16_t earlier, int16_t later, int64_t r, int64_t o)
{
    // The weights o - r and r sum to o, the products are in 64 bits, and the division truncates
    // toward zero.
    return static_cast<int16_t>((earlier * (o - r) + later * r) / o);
}

int32_t Interpolate(int32_t earlier, int32_t later, int64_t r, int64_t o)
{
    return static_cast<int32_t>((earlier * (o - r) + later * r) / o);
}

float Interpolate(float earlier, float later, int64_t r, int64_t o)
{
    // The float weight r / o goes on the later frame.
    const float w = static_cast<float>(r) / static_cast<float>(o);
    return later * w + earlier * (1.0f - w);
}

template <typename T>
void InterpolateBlock(const RateConverterState* s, int count, const T* in, T* out)
{
    const size_t channels = static_cast<size_t>(s->channels);
    // Sized by kRateHistoryBytes; ConvertRate calls this only when one frame fits in it.
    T saved[kRateHistoryBytes / sizeof(T)];
    std::memcpy(saved, s->history, channels * sizeof(T));
    const int64_t i = s->inRateReduced, o = s->outRateReduced, a = s->inputPosition;
    for (int k = 0; k < count; ++k) {
        const int64_t m = int64_t{s->outputPosition} + k;
        const int64_t q = m * i / o, r = m * i % o;
        // A position before the block's first frame uses the saved last frame of the previous
        // block. The later frame always lies inside `in`, because the count was taken with end = a
        // + n - 1.
        const T* earlier = q < a ? saved : in + static_cast<size_t>(q - a) * channels;
        const T* later = in + static_cast<size_t>(q + 1 - a) * channels;
        T* frame = out + static_cast<size_t>(k) * channels;
        for (size_t c = 0; c < channels; ++c)
            frame[c] = Interpolate(earlier[c], later[c], r, o);
    }
}

template <typename T>
void ConvertRate(RateConverterState* s, int n, const T* in, T* out)
{
    if (n < 1 || !Usable(s))
        return;
    // count is computed before the positions move.
    const int count = GetRateConverterOutputCount(s, n);
    const size_t frameBytes = static_cast<size_t>(s->channels) * sizeof(T);
    // A frame wider than the history gives count frames of zeros, and the history is left as it
    // was.
    if (frameBytes > kRateHistoryBytes) {
        if (count > 0)
            std::memset(out, 0, static_cast<size_t>(count) * frameBytes);
    } else {
        InterpolateBlock(s, count, in, out);
        // The last input frame becomes the earlier frame for positions just before the next block.
        std::memcpy(s->history, in + static_cast<size_t>(n - 1) * static_cast<size_t>(s->channels), frameBytes);
    }
    Advance(s, n, count);
}

} // namespace

void InitRateConverter(RateConverterState* state, int inRate, int outRate, int channels)
{
    std::memset(state->history, 0, sizeof(state->history));
    state->channels = channels;
    state->inputPosition = 0;
    state->outputPosition = 0;
    state->inRate = inRate;
    state->outRate = outRate;
    // The common factor is not kept. The unreduced rates serve Advance and the reduced ones the
    // positions.
    int factor = 1;
    Reduce(inRate, outRate, factor);
    state->inRateReduced = inRate;
    state->outRateReduced = outRate;
}

int GetRateConverterOutputCount(const RateConverterState* state, int n)
{
    if (n < 1 || !Usable(state))
        return 0;
    // An interpolated output needs the frame after its position, hence end = a + n - 1.
    return CountBefore(state, int64_t{state->inputPosition} + n - 1);
}

void ConvertRateInt16(RateConverterState* state, int n, const int16_t* input, int16_t* output)
{
    ConvertRate(state, n, input, output);
}

void ConvertRateInt32(RateConverterState* state, int n, const int32_t* input, int32_t* output)
{
    ConvertRate(state, n, input, output);
}

void ConvertRateFloat(RateConverterState* state, int n, const float* input, float* output)
{
    ConvertRate(state, n, input, output);
}

int GetRateConverterNearestCount(const RateConverterState* state, int n)
{
    if (n < 1 || !Usable(state))
        return 0;
    // A nearest-frame output needs only its own frame, so the block's last frame also counts.
    return CountBefore(state, int64_t{state->inputPosition} + n);
}

void ConvertRateNearestInt16(RateConverterState* state, int n, const int16_t* input, int16_t* output)
{
    const int count = GetRateConverterNearestCount(state, n);
    if (n < 1 || !Usable(state))
        return;
    const size_t channels = static_cast<size_t>(state->channels);
    const int64_t i = state->inRateReduced, o = state->outRateReduced, a = state->inputPosition;
    for (int k = 0; k < count; ++k) {
        const int64_t m = int64_t{state->outputPosition} + k;
        // Picks floor(m * I / O), the frame at or before the position, clamped to the block's
        // first frame; the history is neither read nor updated.
        const int64_t frame = std::max<int64_t>(m * i / o - a, 0);
        std::memcpy(output + static_cast<size_t>(k) * channels, input + static_cast<size_t>(frame) * channels,
                    channels * sizeof(int16_t));
    }
    Advance(state, n, count);
}

void ReduceRatePair(int a, int b, int* reducedA, int* reducedB, int* factor)
{
    int f = 1;
    Reduce(a, b, f);
    *reducedA = a;
    *reducedB = b;
    *factor = f;
}
