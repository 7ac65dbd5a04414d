#pragma once

#include <cstdint>

class MediaBufferRef;

namespace vl {

// The owner side of an audio packer: maps push times to output sample positions, numbers the
// output frames and receives every finished frame. Called back on the thread that pushes.
class ISourceAudioPackerNode {
public:
    // Output position of a push time, in units of 1/R second (R the node's output time scale).
    virtual int64_t TimeToSamplePosition(int64_t time) = 0;
    // Frame length in samples; the packer does not call it.
    virtual int64_t QueryFrameSamples() = 0;
    // Frame length in samples.
    virtual int64_t GetFrameSamples() = 0;
    // Writes the position of the frame's first sample; returns the frame's length.
    virtual int64_t FramesToSamples(int64_t frame, int64_t& firstSample) = 0;
    // A finished frame of interleaved floats; returns the number of the frame wanted next.
    virtual int64_t OnPackedFrame(int64_t frame, const MediaBufferRef& block) = 0;
    // Frames up to and including this one are given up; returns the next frame number.
    virtual int64_t SetNextFrame(int64_t frame) = 0;

protected:
    ~ISourceAudioPackerNode() = default;
};

} // namespace vl
