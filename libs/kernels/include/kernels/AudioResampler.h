#pragma once

#include <cstdint>

// Sample-rate conversion of interleaved PCM by linear interpolation between neighbouring input
// frames at an exact rational phase. The state carries the phase and the last input frame across
// calls, so a stream cut into blocks of any length converts as if it were one block.

constexpr int kRateHistoryBytes = 1024;

// Owned by the caller, one per stream.
struct RateConverterState {
    uint8_t history[kRateHistoryBytes]; // last input frame of the previous block
    int32_t channels;
    int32_t inputPosition;  // A: input frames taken since the last wrap
    int32_t outputPosition; // B: output frames produced since the last wrap
    int32_t inRate;
    int32_t outRate;
    int32_t inRateReduced;  // I
    int32_t outRateReduced; // O; I / O = inRate / outRate
};

// (Re)starts a stream. Rates below 1 or a channel count below 1 leave a state that converts
// nothing (every count is 0).
void InitRateConverter(RateConverterState* state, int inRate, int outRate, int channels);

// Frames the next conversion of n input frames writes; 0 for n < 1. Does not change the state.
int GetRateConverterOutputCount(const RateConverterState* state, int n);

// Write exactly GetRateConverterOutputCount(state, n) frames, then advance the phase and keep the
// last input frame. A frame larger than the history (channels * bytes per sample above
// kRateHistoryBytes) is not interpolated: its counted output frames are written as silence.
void ConvertRateInt16(RateConverterState* state, int n, const int16_t* input, int16_t* output);
void ConvertRateInt32(RateConverterState* state, int n, const int32_t* input, int32_t* output);
void ConvertRateFloat(RateConverterState* state, int n, const float* input, float* output);

// Nearest-neighbour PCM16 variant: whole input frames, no history.
int GetRateConverterNearestCount(const RateConverterState* state, int n);
void ConvertRateNearestInt16(RateConverterState* state, int n, const int16_t* input, int16_t* output);

// Divides a and b by their common prime factors up to 151; factor is the product divided out.
// Rates below 1 are left as they are (factor 1).
void ReduceRatePair(int a, int b, int* reducedA, int* reducedB, int* factor);
