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

    const int64_t m_TicksPerInputSample;
    const int64_t m_UnitsPerSample;
    IAudioInputConverter& m_Converter;
    ISourceAudioPackerNode& m_Node;
    int64_t m_Frame;
    int64_t m_FrameStart = 0;
    int64_t m_FrameLength = 0;
    const int64_t m_Tolerance;
    const int64_t m_Window;
    const size_t m_InputFrameSize;
    const size_t m_OutputFrameSize;
    const int64_t m_Capacity;
    std::unique_ptr<uint8_t[]> m_Input;
    const size_t m_OutputFrameBytes;
    MediaBufferRef m_Block;
    size_t m_Fill = 0;
    bool m_HasExpected = false;
    int64_t m_Expected = 0;
    Routine m_Current;
    Routine m_Next;

    int64_t m_MissingFrames = 0;
    long double m_InputGap = 0;
    long double m_InputOverlap = 0;
    int64_t m_ShrinkCount = 0;
    int64_t m_StretchCount = 0;
    int64_t m_ForwardResync = 0;
    int64_t m_BackwardResync = 0;
};

} // namespace vl
