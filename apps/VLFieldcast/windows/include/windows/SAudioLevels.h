#pragma once

#include <cstdint>

// Level of one input channel, in dB relative to full scale.
struct SAudioChannelLevel {
    double level = -72.0;
    double peak = -72.0;
    std::uint64_t clip_count = 0; // full-scale samples in the meter's latest window
};

// Levels of up to 16 input channels; entries at and beyond the count are not read.
struct SAudioLevels {
    static constexpr std::uint64_t kMaxChannels = 16;

    std::uint64_t channel_count = 0;
    SAudioChannelLevel channels[kMaxChannels];

    // The count, clamped to the entries the record holds.
    int Count() const { return static_cast<int>(channel_count < kMaxChannels ? channel_count : kMaxChannels); }
};
