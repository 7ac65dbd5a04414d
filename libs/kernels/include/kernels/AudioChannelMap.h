#pragma once

#include <cstddef>

// Channel-count changes of interleaved PCM (frame i, channel c at i * channels + c). Sums are not
// scaled; PCM16 and PCM32 sums are clamped to their type's range, float sums are not. Input and
// output are distinct buffers; the output holds frames * outChannels samples.
using ChannelConvertFn = void (*)(const void* input, int inChannels, void* output, int outChannels, size_t frames);

// Channel roles (left, right or both sides) and the sources of added channels cover 16 channels:
// the selectors return nullptr when either count is outside 1...16, so callers can refuse the pair.
constexpr int kMaxMappedChannels = 16;

ChannelConvertFn SelectChannelConverterInt16(int inChannels, int outChannels);
ChannelConvertFn SelectChannelConverterInt32(int inChannels, int outChannels);
ChannelConvertFn SelectChannelConverterFloat(int inChannels, int outChannels);

// The routines the selectors choose from, in their order of preference:
// 1 -> 2 both outputs = the input
void ChannelsMonoToStereoInt16(const void* input, int inChannels, void* output, int outChannels, size_t frames);
void ChannelsMonoToStereoInt32(const void* input, int inChannels, void* output, int outChannels, size_t frames);
void ChannelsMonoToStereoFloat(const void* input, int inChannels, void* output, int outChannels, size_t frames);
// 2 -> 1 output = left + right
void ChannelsStereoToMonoInt16(const void* input, int inChannels, void* output, int outChannels, size_t frames);
void ChannelsStereoToMonoInt32(const void* input, int inChannels, void* output, int outChannels, size_t frames);
void ChannelsStereoToMonoFloat(const void* input, int inChannels, void* output, int outChannels, size_t frames);
// 1 -> many: every output = the input
void ChannelsMonoToManyInt16(const void* input, int inChannels, void* output, int outChannels, size_t frames);
void ChannelsMonoToManyInt32(const void* input, int inChannels, void* output, int outChannels, size_t frames);
void ChannelsMonoToManyFloat(const void* input, int inChannels, void* output, int outChannels, size_t frames);
// many -> 2: left = inputs of the left or both roles, right = inputs of the right or both roles
void ChannelsManyToStereoInt16(const void* input, int inChannels, void* output, int outChannels, size_t frames);
void ChannelsManyToStereoInt32(const void* input, int inChannels, void* output, int outChannels, size_t frames);
void ChannelsManyToStereoFloat(const void* input, int inChannels, void* output, int outChannels, size_t frames);
// many -> 1: output = sum of all inputs
void ChannelsManyToMonoInt16(const void* input, int inChannels, void* output, int outChannels, size_t frames);
void ChannelsManyToMonoInt32(const void* input, int inChannels, void* output, int outChannels, size_t frames);
void ChannelsManyToMonoFloat(const void* input, int inChannels, void* output, int outChannels, size_t frames);
// many -> fewer: output j = sum of the inputs whose role is the role of channel j
void ChannelsManyToFewerInt16(const void* input, int inChannels, void* output, int outChannels, size_t frames);
void ChannelsManyToFewerInt32(const void* input, int inChannels, void* output, int outChannels, size_t frames);
void ChannelsManyToFewerFloat(const void* input, int inChannels, void* output, int outChannels, size_t frames);
// copy and pad: the inputs, then added channels copied from a fixed source channel each
void ChannelsCopyAndPadInt16(const void* input, int inChannels, void* output, int outChannels, size_t frames);
void ChannelsCopyAndPadInt32(const void* input, int inChannels, void* output, int outChannels, size_t frames);
void ChannelsCopyAndPadFloat(const void* input, int inChannels, void* output, int outChannels, size_t frames);
