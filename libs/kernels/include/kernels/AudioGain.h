#pragma once

#include <cstddef>
#include <cstdint>

// In-place gain, ramp and mix kernels for PCM32 and float samples. Gains are linear factors
// (1.0 leaves the signal unchanged). A ramp over count samples gives sample i the gain
// start + i * (end - start) / count. PCM32 results are clamped to the int32 range; float results
// are not clamped.
//
// PCM32 scalar rule: G = trunc(gain * 65536) (gains beyond +-65536 act as +-65536, NaN as 0);
// y = (x * G) >> 16 with a 64-bit product, then clamped.
// PCM32 SSE2 rule (whole groups of four, when CpuHasSse2): x * gain in double precision, limited to
// the int32 range, rounded to nearest even; a ramp's lane gains are accumulated by 4 * step.
// Samples after the last whole group of four follow the scalar rule; a ramp's tail starts at
// m * step + start and counts from 0.

// Strided kernels: one channel of an interleaved buffer, sample k at k * strideBytes bytes.
void ApplyGainInt32(int32_t* samples, size_t count, size_t strideBytes, double gain);
void ApplyGainRampInt32(int32_t* samples, size_t count, size_t strideBytes, double startGain, double endGain);
void ApplyGainFloat(float* samples, size_t count, size_t strideBytes, float gain);

// Contiguous kernels with an SSE2 body and a scalar body.
void ScaleInt32(int32_t* samples, size_t count, double gain);
void ScaleRampInt32(int32_t* samples, size_t count, double startGain, double endGain);
void MixInt32(int32_t* p, const int32_t* q, size_t count); // p = clamp(p + q)
void MixScaledInt32(int32_t* p, const int32_t* q, size_t count, double gain);
void MixScaledRampInt32(int32_t* p, const int32_t* q, size_t count, double startGain, double endGain);

// Float kernels: the SSE2 body computes exactly what the scalar body computes for the same
// samples. The ramps use the gain float(i) * step + start with step = (end - start) / float(count).
void ScaleFloat(float* samples, size_t count, float gain);
void MixFloat(float* p, const float* q, size_t count); // p = q + p
void ScaleRampFloat(float* samples, size_t count, float startGain, float endGain);
void RampFloat(float* samples, size_t count, float startGain, float endGain); // scalar only
// Stereo frames (left, right): both samples of frame i take the gain of frame i.
void ScaleRampStereoFloat(float* frames, size_t frameCount, float startGain, float endGain);

// PCM16: y = clamp((x * trunc(gain * 32768)) >> 15), so gain 1.0 leaves the signal unchanged.
void ScaleInt16(int16_t* samples, size_t count, double gain);
