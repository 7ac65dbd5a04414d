#pragma once

#include <cstddef>

// Conversions between the linear PCM sample types: PCM16 (int16), PCM24 (three bytes, least
// significant first), PCM32 (int32) and PCM32f (float), all little-endian and interleaved.
// Integer full scale is 2^15, 2^23 or 2^31; float full scale is 1.0. Input and output are distinct
// buffers; the output holds as many samples of its type as the routine writes.

// Elementwise: count samples, channels not considered. Float to PCM16 and PCM32 run an SSE2 body
// (when CpuHasSse2) over whole groups of eight samples, with exactly the plain loop's results.
using SampleConvertFn = void (*)(const void* input, void* output, size_t count);

void ConvertSamplesInt16ToInt32(const void* input, void* output, size_t count);
void ConvertSamplesInt16ToFloat(const void* input, void* output, size_t count);
void ConvertSamplesInt24ToInt16(const void* input, void* output, size_t count);
void ConvertSamplesInt24ToInt32(const void* input, void* output, size_t count);
void ConvertSamplesInt24ToFloat(const void* input, void* output, size_t count);
void ConvertSamplesInt32ToInt16(const void* input, void* output, size_t count);
void ConvertSamplesInt32ToFloat(const void* input, void* output, size_t count);
void ConvertSamplesFloatToInt16(const void* input, void* output, size_t count);
void ConvertSamplesFloatToInt32(const void* input, void* output, size_t count);

// Strided: count samples of interleaved frames of `channels` channels (frame j, channel c at
// j * channels + c on both sides). Only whole frames are converted; the samples after the last
// whole frame are not written, and a channel count below 1 writes nothing. Each sample follows the
// rule of the elementwise routine of the same pair; equal types copy.
using StridedSampleConvertFn = void (*)(const void* input, void* output, size_t count, int channels);

void ConvertSamplesStridedInt16ToInt16(const void* input, void* output, size_t count, int channels);
void ConvertSamplesStridedInt16ToInt32(const void* input, void* output, size_t count, int channels);
void ConvertSamplesStridedInt16ToFloat(const void* input, void* output, size_t count, int channels);
void ConvertSamplesStridedInt24ToInt16(const void* input, void* output, size_t count, int channels);
void ConvertSamplesStridedInt24ToInt32(const void* input, void* output, size_t count, int channels);
void ConvertSamplesStridedInt24ToFloat(const void* input, void* output, size_t count, int channels);
void ConvertSamplesStridedInt32ToInt16(const void* input, void* output, size_t count, int channels);
void ConvertSamplesStridedInt32ToInt32(const void* input, void* output, size_t count, int channels);
void ConvertSamplesStridedInt32ToFloat(const void* input, void* output, size_t count, int channels);
void ConvertSamplesStridedFloatToInt16(const void* input, void* output, size_t count, int channels);
void ConvertSamplesStridedFloatToInt32(const void* input, void* output, size_t count, int channels);
void ConvertSamplesStridedFloatToFloat(const void* input, void* output, size_t count, int channels);

// Float clamps to -1.0...1.0. The plain forms pass a NaN through; the Sse forms take an SSE2 path
// (when CpuHasSse2) for whole groups of four samples, in which a NaN becomes -1.0.
void ClampCopyFloat(const float* input, float* output, size_t count);
void ClampFloat(float* samples, size_t count);
void ClampCopyFloatSse(const float* input, float* output, size_t count);
void ClampFloatSse(float* samples, size_t count);
