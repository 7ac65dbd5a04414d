#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vl {

// Packs time-stamped blocks of captured samples into a gap-free sequence of numbered frames of
// fixed length, locked to the owner's clock.
class ISourceAudioPacker {
public:
    // Frees the packer.
    virtual void Destroy() = 0;
    // Delay between a push and the frame that holds it, in node position units.
    virtual int64_t GetLatency() = 0;
    // time: push time of the first sample; frames: interleaved sample frames of the input format.
    virtual void PushSamples(int64_t time, const void* samples, size_t frames) = 0;
    // Gives up every frame up to and including this one.
    virtual void SkipFrames(int64_t frame) = 0;
    // Appends the statistics text.
    virtual void GetStats(std::string& text) = 0;
    virtual void ResetStats() = 0;

protected:
    ~ISourceAudioPacker() = default;
};

struct SSourceAudioPackerDestroy {
    void operator()(ISourceAudioPacker* packer) const { packer->Destroy(); }
};
using SourceAudioPackerPtr = std::unique_ptr<ISourceAudioPacker, SSourceAudioPackerDestroy>;

} // namespace vl
