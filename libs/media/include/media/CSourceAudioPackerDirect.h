#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/NoCopy.h"
#include "media/IAudioInputConverter.h"
#include "media/ISourceAudioPacker.h"
#include "media/ISourceAudioPackerNode.h"
#include "media/MediaBufferBlock.h"

namespace vl {

// Packs captured sample blocks into the node's frame grid. Offsets from the grid up to the
// tolerance are left alone, offsets up to the window are pulled back one sample per frame by
// stretching or shrinking, and anything beyond resynchronises the grid: whole frames before the
// data are given up, data before the current frame (before the session's start included) is
// dropped and the rest of a frame is filled with silence. Positions are signed sample counts.
class CSourceAudioPackerDirect final : public ISourceAudioPacker, private base::CNoCopy {
public:
    // ticksPerInputSample: length of one input sample in push-time units; outputUnitsPerSample: node
    // position units per output sample; format: mmedia::EAudioSampleFormat code of the input.
    // Throws std::invalid_argument for rates below 1 or a node frame length below 2, and the
    // converter's MediaStream::MediaException for a format it cannot read.
    static SourceAudioPackerPtr Create(int64_t ticksPerInputSample, uint64_t outputUnitsPerSample,
                                       IAudioInputConverter& converter, ISourceAudioPackerNode& node, int64_t nextFrame,
                                       uint64_t tolerance, uint64_t window, uint32_t format, int outputChannels);

    void Destroy() override;
    int64_t GetLatency() override;
    void PushSamples(int64_t time, const void* samples, size_t frames) override;
    void SkipFrames(int64_t frame) override;
    void GetStats(std::string& text) override;
    void ResetStats() override;

private:
    using Routine = size_t (CSourceAudioPackerDirect::*)(const uint8_t* data, size_t count, int64_t p);
    // Stretching (one input frame fewer than the frame length) or shrinking (one more).
    struct SCorrection {
        int64_t extraInputs;
        void (IAudioInputConverter::*resample)(float* destination, size_t frames, const void* source);
        int64_t CSourceAudioPackerDirect::*counter;
        Routine check;
        Routine continuation;
    };
    static const SCorrection kStretch;
    static const SCorrection kShrink;

    CSourceAudioPackerDirect(int64_t ticksPerInputSample, uint64_t outputUnitsPerSample,
                             IAudioInputConverter& converter, ISourceAudioPackerNode& node, int64_t nextFrame,
                             uint64_t tolerance, uint64_t window, uint32_t format, int outputChannels);
    ~CSourceAudioPackerDirect() = default;

    void LoadFrame(int64_t frame);
    void SetRoutines(Routine current, Routine next);
    void CopyOnWrite();
    float* BlockFrames(size_t offset);
    void AppendInput(const uint8_t* data, size_t count);
    bool Emit();
    void WriteCorrected(const SCorrection& correction, const void* inputs);
    size_t CorrectFrame(const SCorrection& correction, const uint8_t* data, size_t count, int64_t p);
    size_t ContinueCorrection(const SCorrection& correction, const uint8_t* data, size_t count);
    size_t KeepFilling(const uint8_t* data, size_t count, int64_t p);
    size_t StartStretching(int64_t d, const uint8_t* data, size_t count, int64_t p);
    size_t StartShrinking(int64_t d, const uint8_t* data, size_t count, int64_t p);
    size_t ResyncAfter(int64_t& statistic, int64_t offset, const uint8_t* data, size_t count, int64_t p);

    size_t Resync(const uint8_t* data, size_t count, int64_t p);
    size_t FillFrame(const uint8_t* data, size_t count, int64_t p);
    size_t ContinueFrame(const uint8_t* data, size_t count, int64_t p);
    size_t CheckAligned(const uint8_t* data, size_t count, int64_t p);
    size_t CheckStretching(const uint8_t* data, size_t count, int64_t p);
    size_t CheckShrinking(const uint8_t* data, size_t count, int64_t p);
    size_t StretchFrame(const uint8_t* data, size_t count, int64_t p);
    size_t ContinueStretch(const uint8_t* data, size_t count, int64_t p);
    size_t ShrinkFrame(const uint8_t* data, size_t count, int64_t p);
    size_t ContinueShrink(const uint8_t* data, size_t count, int64_t p);

    const int64_t m_ticksPerInputSample;
    const int64_t m_unitsPerSample;
    IAudioInputConverter& m_converter;
    ISourceAudioPackerNode& m_node;
    int64_t m_frame;
    int64_t m_frameStart = 0;
    int64_t m_frameLength = 0;
    const int64_t m_tolerance;
    const int64_t m_window;
    const size_t m_inputFrameSize;
    const size_t m_outputFrameSize;
    const int64_t m_capacity;
    std::unique_ptr<uint8_t[]> m_input;
    const size_t m_outputFrameBytes;
    MediaBufferRef m_block;
    size_t m_fill = 0;
    bool m_hasExpected = false;
    int64_t m_expected = 0;
    Routine m_current;
    Routine m_next;

    int64_t m_missingFrames = 0;
    long double m_inputGap = 0;
    long double m_inputOverlap = 0;
    int64_t m_shrinkCount = 0;
    int64_t m_stretchCount = 0;
    int64_t m_forwardResync = 0;
    int64_t m_backwardResync = 0;
};

} // namespace vl
