/*
 * Converts interleaved audio frames between channel counts for int16, int32 and float samples. The
 * SelectChannelConverter functions pass a per-type routine table to Select, which picks one of
 * seven routines from the input and output counts, or nullptr when either count is outside
 * 1...kMaxMappedChannels. The down-mixes route every output through MixDown, which sums the input
 * channels a predicate accepts; integer sums are widened and then clamped. Up-mixes either
 * duplicate a mono sample or copy the inputs and fill the extra outputs from a table of source
 * channels.
 */
#include "kernels/AudioChannelMap.h"

#include <cstdint>

namespace {

// Role of channel 0...15: 1 left side, 2 right side, 3 both sides.
constexpr int kChannelRoles[kMaxMappedChannels] = {1, 2, 3, 3, 1, 2, 1, 2, 3, 1, 2, 3, 1, 3, 2, 1};
constexpr int kRoleLeft = 1, kRoleRight = 2, kRoleBoth = 3;

// Input channel an added output channel 2...17 is copied from (entries 0 and 1 unused).
constexpr int kPadChannelSources[kMaxMappedChannels + 2] = {0, 1, 0, 1, 0, 1, 0, 1, 2, 6, 7, 8, 9, 8, 10, 12, 13, 14};

// Channels past the tables have no role and take their copy from the last input channel.
int ChannelRole(int c) { return c >= 0 && c < kMaxMappedChannels ? kChannelRoles[c] : 0; }

// Used only for outputs past the last input. With 3 inputs, output 9 maps to table entry 6, which
// is clamped to input 2; with 4 inputs, outputs 4...7 take inputs 0, 1, 0, 1.
int PadSource(int outChannel, int inChannels)
{
    const int source = outChannel < kMaxMappedChannels + 2 ? kPadChannelSources[outChannel] : inChannels - 1;
    return source < inChannels ? source : inChannels - 1;
}

// Each sample type has a wider accumulator, so a sum over all channels does not wrap before Finish
// brings it back to the sample range.
template <typename T>
struct SSampleSum;

template <>
struct SSampleSum<int16_t> {
    using Acc = int32_t;
    // Saturates rather than wraps; for example, 30000 + 10000 gives 32767.
    static int16_t Finish(Acc v)
    {
        return static_cast<int16_t>(v < INT16_MIN ? INT16_MIN : (v > INT16_MAX ? INT16_MAX : v));
    }
};

template <>
struct SSampleSum<int32_t> {
    using Acc = int64_t;
    static int32_t Finish(Acc v)
    {
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v));
    }
};

template <>
struct SSampleSum<float> {
    using Acc = float;
    // Float sums are returned as they are, with no clamping.
    static float Finish(Acc v) { return v; }
};

// Sum, in channel order, of the channels of one frame that `take` accepts.
template <typename T, typename Take>
T SumChannels(const T* frame, int channels, Take take)
{
    typename SSampleSum<T>::Acc acc{0};
    for (int c = 0; c < channels; ++c) {
        if (take(c))
            acc += frame[c];
    }
    return SSampleSum<T>::Finish(acc);
}

// The input count is not read, because the input is taken to be one channel. Each frame's single
// sample is written to every output channel.
template <typename T>
void MonoToMany(const void* input, int, void* output, int outChannels, size_t frames)
{
    const T* in = static_cast<const T*>(input);
    T* out = static_cast<T*>(output);
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < outChannels; ++c)
            out[i * outChannels + c] = in[i];
    }
}

template <typename T>
void MonoToStereo(const void* input, int, void* output, int, size_t frames)
{
    MonoToMany<T>(input, 1, output, 2, frames);
}

// Output j of each frame is the sum of the inputs c for which take(j, c) holds. One input may feed
// several outputs, and an output that accepts no input gets 0.
template <typename T, typename Take>
void MixDown(const void* input, int inChannels, void* output, int outChannels, size_t frames, Take take)
{
    const T* in = static_cast<const T*>(input);
    T* out = static_cast<T*>(output);
    for (size_t i = 0; i < frames; ++i) {
        const T* frame = in + i * inChannels;
        for (int j = 0; j < outChannels; ++j)
            out[i * outChannels + j] = SumChannels(frame, inChannels, [&](int c) { return take(j, c); });
    }
}

template <typename T>
void ManyToMono(const void* input, int inChannels, void* output, int, size_t frames)
{
    MixDown<T>(input, inChannels, output, 1, frames, [](int, int) { return true; });
}

template <typename T>
void StereoToMono(const void* input, int, void* output, int, size_t frames)
{
    // This is a plain sum and not an average: int16 samples of 30000 and 10000 give 32767.
    ManyToMono<T>(input, 2, output, 1, frames);
}

template <typename T>
void ManyToStereo(const void* input, int inChannels, void* output, int, size_t frames)
{
    // Role 3 channels feed both sides. With 4 inputs of roles 1, 2, 3, 3, left is c0+c2+c3 and
    // right is c1+c2+c3.
    MixDown<T>(input, inChannels, output, 2, frames, [](int side, int c) {
        const int role = ChannelRole(c);
        return role == kRoleBoth || role == (side == 0 ? kRoleLeft : kRoleRight);
    });
}

template <typename T>
void ManyToFewer(const void* input, int inChannels, void* output, int outChannels, size_t frames)
{
    // An output takes every input that has its own role. With 6 inputs and 3 outputs, out0 =
    // c0+c4, out1 = c1+c5, and out2 = c2+c3.
    MixDown<T>(input, inChannels, output, outChannels, frames,
               [](int j, int c) { return ChannelRole(c) == ChannelRole(j); });
}

// Select also picks this routine when the counts are equal, and then it is a straight copy.
template <typename T>
void CopyAndPad(const void* input, int inChannels, void* output, int outChannels, size_t frames)
{
    const T* in = static_cast<const T*>(input);
    T* out = static_cast<T*>(output);
    for (size_t i = 0; i < frames; ++i) {
        const T* frame = in + i * inChannels;
        T* target = out + i * outChannels;
        for (int c = 0; c < inChannels; ++c)
            target[c] = frame[c];
        for (int j = inChannels; j < outChannels; ++j)
            target[j] = frame[PadSource(j, inChannels)];
    }
}

struct SChannelRoutines {
    ChannelConvertFn monoToStereo, stereoToMono, monoToMany, manyToStereo, manyToMono, manyToFewer, copyAndPad;
};

// The order of the tests matters: 1 to 2 and 2 to 1 must be caught before the general mono and
// many cases that also match them. For example, 5 to 2 gives manyToStereo, 5 to 3 gives
// manyToFewer, and 3 to 6 or 4 to 4 gives copyAndPad.
ChannelConvertFn Select(const SChannelRoutines& r, int in, int out)
{
    if (in < 1 || in > kMaxMappedChannels || out < 1 || out > kMaxMappedChannels)
        return nullptr;
    if (out == 2 && in == 1)
        return r.monoToStereo;
    if (out == 1 && in == 2)
        return r.stereoToMono;
    if (out > 1 && in == 1)
        return r.monoToMany;
    if (out == 2 && in > 2)
        return r.manyToStereo;
    if (out == 1 && in > 1)
        return r.manyToMono;
    if (out < in)
        return r.manyToFewer;
    return r.copyAndPad;
}

} // namespace

// Each template becomes three non-template functions with the ChannelConvertFn signature, so they
// can sit in the routine tables as plain function pointers.
#define VL_CHANNEL_ROUTINES(Name, Template)                                                                            \
    void Name##Int16(const void* input, int inChannels, void* output, int outChannels, size_t frames)                  \
    {                                                                                                                  \
        Template<int16_t>(input, inChannels, output, outChannels, frames);                                             \
    }                                                                                                                  \
    void Name##Int32(const void* input, int inChannels, void* output, int outChannels, size_t frames)                  \
    {                                                                                                                  \
        Template<int32_t>(input, inChannels, output, outChannels, frames);                                             \
    }                                                                                                                  \
    void Name##Float(const void* input, int inChannels, void* output, int outChannels, size_t frames)                  \
    {                                                                                                                  \
        Template<float>(input, inChannels, output, outChannels, frames);                                               \
    }

VL_CHANNEL_ROUTINES(ChannelsMonoToStereo, MonoToStereo)
VL_CHANNEL_ROUTINES(ChannelsStereoToMono, StereoToMono)
VL_CHANNEL_ROUTINES(ChannelsMonoToMany, MonoToMany)
VL_CHANNEL_ROUTINES(ChannelsManyToStereo, ManyToStereo)
VL_CHANNEL_ROUTINES(ChannelsManyToMono, ManyToMono)
VL_CHANNEL_ROUTINES(ChannelsManyToFewer, ManyToFewer)
VL_CHANNEL_ROUTINES(ChannelsCopyAndPad, CopyAndPad)

#undef VL_CHANNEL_ROUTINES

ChannelConvertFn SelectChannelConverterInt16(int inChannels, int outChannels)
{
    // The fields are in SChannelRoutines order; a swap here would silently pair a routine with the
    // wrong case in Select.
    static constexpr SChannelRoutines kRoutines = {
        ChannelsMonoToStereoInt16, ChannelsStereoToMonoInt16, ChannelsMonoToManyInt16, ChannelsManyToStereoInt16,
        ChannelsManyToMonoInt16,   ChannelsManyToFewerInt16,  ChannelsCopyAndPadInt16};
    return Select(kRoutines, inChannels, outChannels);
}

ChannelConvertFn SelectChannelConverterInt32(int inChannels, int outChannels)
{
    static constexpr SChannelRoutines kRoutines = {
        ChannelsMonoToStereoInt32, ChannelsStereoToMonoInt32, ChannelsMonoToManyInt32, ChannelsManyToStereoInt32,
        ChannelsManyToMonoInt32,   ChannelsManyToFewerInt32,  ChannelsCopyAndPadInt32};
    return Select(kRoutines, inChannels, outChannels);
}

ChannelConvertFn SelectChannelConverterFloat(int inChannels, int outChannels)
{
    static constexpr SChannelRoutines kRoutines = {
        ChannelsMonoToStereoFloat, ChannelsStereoToMonoFloat, ChannelsMonoToManyFloat, ChannelsManyToStereoFloat,
        ChannelsManyToMonoFloat,   ChannelsManyToFewerFloat,  ChannelsCopyAndPadFloat};
    return Select(kRoutines, inChannels, outChannels);
}
