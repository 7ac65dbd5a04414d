#include "media/CSourceAudioPackerDirect.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace vl {

namespace {

int64_t ClampToSigned(uint64_t value)
{
    return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

// Division rounding toward negative infinity.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// True when the caller holds the only reference. Taking and dropping a reference reads the count
// through an acquiring release, which orders the writes that follow after every earlier reader's
// release of the block.
bool IsSoleOwner(const MediaBufferRef& block)
{
    {
        const MediaBufferRef probe = block;
    }
    return block.Get()->RefCount() == 1;
}

} // namespace

SourceAudioPackerPtr CSourceAudioPackerDirect::Create(int64_t ticksPerInputSample, uint64_t outputUnitsPerSample,
                                                      IAudioInputConverter& converter, ISourceAudioPackerNode& node,
                                                      int64_t nextFrame, uint64_t tolerance, uint64_t window,
                                                      uint32_t format, int outputChannels)
{
    return SourceAudioPackerPtr(new CSourceAudioPackerDirect(ticksPerInputSample, outputUnitsPerSample, converter, node,
                                                             nextFrame, tolerance, window, format, outputChannels));
}

CSourceAudioPackerDirect::CSourceAudioPackerDirect(int64_t ticksPerInputSample, uint64_t outputUnitsPerSample,
                                                   IAudioInputConverter& converter, ISourceAudioPackerNode& node,
                                                   int64_t nextFrame, uint64_t tolerance, uint64_t window,
                                                   uint32_t format, int outputChannels)
    : m_ticksPerInputSample(ticksPerInputSample), m_unitsPerSample(ClampToSigned(outputUnitsPerSample)),
      m_converter(converter), m_node(node), m_frame(nextFrame), m_tolerance(ClampToSigned(tolerance)),
      m_window(ClampToSigned(window)), m_inputFrameSize(((format >> 24) & 0x3f) * (format & 0xff)),
      m_outputFrameSize((static_cast<unsigned>(outputChannels) & 0xff) * sizeof(float)),
      m_capacity(node.GetFrameSamples()),
      m_outputFrameBytes(m_outputFrameSize * static_cast<size_t>(std::max<int64_t>(m_capacity, 0))),
      m_current(&CSourceAudioPackerDirect::Resync), m_next(&CSourceAudioPackerDirect::Resync)
{
    if (m_ticksPerInputSample < 1 || m_unitsPerSample < 1)
        throw std::invalid_argument("audio packer: sample lengths must be at least 1");
    if (m_capacity < 2)
        throw std::invalid_argument("audio packer: frames must hold at least 2 samples");
    LoadFrame(m_frame);
    const size_t inputBytes = static_cast<size_t>(m_capacity + 1) * m_inputFrameSize;
    if (inputBytes != 0)
        m_input.reset(new uint8_t[inputBytes]);
    m_block = MediaBufferRef::Make(m_outputFrameBytes);
    m_converter.Init(format, outputChannels);
}

void CSourceAudioPackerDirect::Destroy() { delete this; }

int64_t CSourceAudioPackerDirect::GetLatency()
{
    return (m_tolerance + m_node.GetFrameSamples() + 1) * m_unitsPerSample;
}

void CSourceAudioPackerDirect::PushSamples(int64_t time, const void* samples, size_t frames)
{
    if (frames == 0)
        return;
    if (m_hasExpected && time != m_expected) {
        const long double offset = static_cast<long double>(time - m_expected) / m_ticksPerInputSample;
        if (time > m_expected)
            m_inputGap += offset;
        else
            m_inputOverlap -= offset;
        m_fill = 0;
        SetRoutines(&CSourceAudioPackerDirect::Resync, &CSourceAudioPackerDirect::Resync);
    }
    m_hasExpected = true;
    m_expected = time + static_cast<int64_t>(frames) * m_ticksPerInputSample;

    const uint8_t* data = static_cast<const uint8_t*>(samples);
    int64_t p = FloorDiv(m_node.TimeToSamplePosition(time) + m_unitsPerSample / 2, m_unitsPerSample);
    size_t count = frames;
    size_t consumed = (this->*m_current)(data, count, p);
    while (consumed < count) {
        data += consumed * m_inputFrameSize;
        count -= consumed;
        p += static_cast<int64_t>(consumed);
        consumed = (this->*m_next)(data, count, p);
    }
}

void CSourceAudioPackerDirect::SkipFrames(int64_t frame)
{
    if (frame < m_frame)
        return;
    m_missingFrames += frame - m_frame + 1;
    LoadFrame(m_node.SetNextFrame(frame));
    m_fill = 0;
    SetRoutines(&CSourceAudioPackerDirect::Resync, &CSourceAudioPackerDirect::Resync);
}

void CSourceAudioPackerDirect::GetStats(std::string& text)
{
    std::ostringstream stats;
    stats << "missing_frames=" << m_missingFrames << ", in_gap_samples=" << m_inputGap
          << ", in_overlap_samples=" << m_inputOverlap << ", shrink_samples=" << m_shrinkCount
          << ", stretch_samples=" << m_stretchCount << ", rs_fw_samples=" << m_forwardResync
          << ", rs_bw_samples=" << m_backwardResync;
    text += stats.str();
}

void CSourceAudioPackerDirect::ResetStats()
{
    m_missingFrames = 0;
    m_inputGap = m_inputOverlap = 0;
    m_shrinkCount = m_stretchCount = 0;
    m_forwardResync = m_backwardResync = 0;
}

// The node's frame length must fit the buffers sized from its frame length at construction.
void CSourceAudioPackerDirect::LoadFrame(int64_t frame)
{
    m_frame = frame;
    m_frameLength = m_node.FramesToSamples(frame, m_frameStart);
    if (m_frameLength < 2 || m_frameLength > m_capacity)
        throw std::out_of_range("audio packer: node frame length out of range");
}

void CSourceAudioPackerDirect::SetRoutines(Routine current, Routine next)
{
    m_current = current;
    m_next = next;
}

// A frame made from the block may still be read elsewhere: write into a new block then.
void CSourceAudioPackerDirect::CopyOnWrite()
{
    if (!IsSoleOwner(m_block))
        m_block = MediaBufferRef::Make(m_outputFrameBytes);
}

float* CSourceAudioPackerDirect::BlockFrames(size_t offset)
{
    return reinterpret_cast<float*>(m_block.Payload() + offset * m_outputFrameSize);
}

void CSourceAudioPackerDirect::AppendInput(const uint8_t* data, size_t count)
{
    std::memcpy(m_input.get() + m_fill * m_inputFrameSize, data, count * m_inputFrameSize);
    m_fill += count;
}

// Hands the finished frame to the node; returns true when the node's answer resynchronises.
bool CSourceAudioPackerDirect::Emit()
{
    const int64_t wanted = m_node.OnPackedFrame(m_frame, m_block);
    const int64_t expected = m_frame + 1;
    LoadFrame(wanted);
    if (wanted == expected)
        return false;
    SetRoutines(&CSourceAudioPackerDirect::Resync, &CSourceAudioPackerDirect::Resync);
    return true;
}

size_t CSourceAudioPackerDirect::ResyncAfter(int64_t& statistic, int64_t offset, const uint8_t* data, size_t count,
                                             int64_t p)
{
    statistic += offset;
    SetRoutines(&CSourceAudioPackerDirect::Resync, &CSourceAudioPackerDirect::Resync);
    return Resync(data, count, p);
}

size_t CSourceAudioPackerDirect::Resync(const uint8_t* data, size_t count, int64_t p)
{
    // Frames that end before the data are given up, as many as lie between in one step.
    while (m_frameStart + m_frameLength <= p) {
        const int64_t whole = (p - m_frameStart) / m_frameLength;
        LoadFrame(m_node.SetNextFrame(m_frame + whole - 1));
    }
    if (p < m_frameStart) {
        if (p + static_cast<int64_t>(count) < m_frameStart)
            return count;
        SetRoutines(&CSourceAudioPackerDirect::CheckAligned, &CSourceAudioPackerDirect::FillFrame);
        return static_cast<size_t>(m_frameStart - p);
    }
    if (p == m_frameStart) {
        SetRoutines(&CSourceAudioPackerDirect::CheckAligned, &CSourceAudioPackerDirect::FillFrame);
        return FillFrame(data, count, p);
    }
    const size_t silence = static_cast<size_t>(p - m_frameStart);
    CopyOnWrite();
    std::memset(BlockFrames(0), 0, silence * m_outputFrameSize);
    m_fill = silence;
    SetRoutines(&CSourceAudioPackerDirect::ContinueFrame, &CSourceAudioPackerDirect::FillFrame);
    return ContinueFrame(data, count, p);
}

size_t CSourceAudioPackerDirect::FillFrame(const uint8_t* data, size_t count, int64_t)
{
    CopyOnWrite();
    const size_t length = static_cast<size_t>(m_frameLength);
    if (length > count) {
        m_converter.Convert(BlockFrames(0), data, count);
        m_fill = count;
        m_current = &CSourceAudioPackerDirect::ContinueFrame;
        return count;
    }
    m_converter.Convert(BlockFrames(0), data, length);
    Emit();
    return length;
}

size_t CSourceAudioPackerDirect::ContinueFrame(const uint8_t* data, size_t count, int64_t)
{
    const size_t remaining = static_cast<size_t>(m_frameLength) - m_fill;
    if (remaining > count) {
        m_converter.Convert(BlockFrames(m_fill), data, count);
        m_fill += count;
        return count;
    }
    m_converter.Convert(BlockFrames(m_fill), data, remaining);
    m_fill = 0;
    SetRoutines(&CSourceAudioPackerDirect::CheckAligned, &CSourceAudioPackerDirect::CheckAligned);
    Emit();
    return remaining;
}

// d is the data's offset from the current frame's start; positive means the data comes late.
size_t CSourceAudioPackerDirect::CheckAligned(const uint8_t* data, size_t count, int64_t p)
{
    const int64_t d = p - m_frameStart;
    if (d > m_tolerance)
        return StartStretching(d, data, count, p);
    if (d >= -m_tolerance)
        return KeepFilling(data, count, p);
    return StartShrinking(d, data, count, p);
}

size_t CSourceAudioPackerDirect::CheckStretching(const uint8_t* data, size_t count, int64_t p)
{
    const int64_t d = p - m_frameStart;
    if (d > 0)
        return d > m_window ? ResyncAfter(m_forwardResync, d, data, count, p) : StretchFrame(data, count, p);
    if (-d <= m_tolerance)
        return KeepFilling(data, count, p);
    return StartShrinking(d, data, count, p);
}

size_t CSourceAudioPackerDirect::CheckShrinking(const uint8_t* data, size_t count, int64_t p)
{
    const int64_t d = p - m_frameStart;
    if (d < 0)
        return -d > m_window ? ResyncAfter(m_backwardResync, -d, data, count, p) : ShrinkFrame(data, count, p);
    if (d <= m_tolerance)
        return KeepFilling(data, count, p);
    return StartStretching(d, data, count, p);
}

size_t CSourceAudioPackerDirect::KeepFilling(const uint8_t* data, size_t count, int64_t p)
{
    m_next = &CSourceAudioPackerDirect::FillFrame;
    return FillFrame(data, count, p);
}

size_t CSourceAudioPackerDirect::StartStretching(int64_t d, const uint8_t* data, size_t count, int64_t p)
{
    if (d > m_window)
        return ResyncAfter(m_forwardResync, d, data, count, p);
    SetRoutines(&CSourceAudioPackerDirect::CheckStretching, &CSourceAudioPackerDirect::StretchFrame);
    return StretchFrame(data, count, p);
}

size_t CSourceAudioPackerDirect::StartShrinking(int64_t d, const uint8_t* data, size_t count, int64_t p)
{
    if (-d > m_window)
        return ResyncAfter(m_backwardResync, -d, data, count, p);
    SetRoutines(&CSourceAudioPackerDirect::CheckShrinking, &CSourceAudioPackerDirect::ShrinkFrame);
    return ShrinkFrame(data, count, p);
}

// Stretching makes N output frames from N - 1 input frames and moves the grid one sample toward
// late data; shrinking makes them from N + 1 and moves it toward early data.
const CSourceAudioPackerDirect::SCorrection CSourceAudioPackerDirect::kStretch = {
    -1, &IAudioInputConverter::ConvertResampleUp1, &CSourceAudioPackerDirect::m_stretchCount,
    &CSourceAudioPackerDirect::CheckStretching, &CSourceAudioPackerDirect::ContinueStretch};
const CSourceAudioPackerDirect::SCorrection CSourceAudioPackerDirect::kShrink = {
    1, &IAudioInputConverter::ConvertResampleDown1, &CSourceAudioPackerDirect::m_shrinkCount,
    &CSourceAudioPackerDirect::CheckShrinking, &CSourceAudioPackerDirect::ContinueShrink};

size_t CSourceAudioPackerDirect::StretchFrame(const uint8_t* data, size_t count, int64_t p)
{
    return CorrectFrame(kStretch, data, count, p);
}

size_t CSourceAudioPackerDirect::ContinueStretch(const uint8_t* data, size_t count, int64_t)
{
    return ContinueCorrection(kStretch, data, count);
}

size_t CSourceAudioPackerDirect::ShrinkFrame(const uint8_t* data, size_t count, int64_t p)
{
    return CorrectFrame(kShrink, data, count, p);
}

size_t CSourceAudioPackerDirect::ContinueShrink(const uint8_t* data, size_t count, int64_t)
{
    return ContinueCorrection(kShrink, data, count);
}

void CSourceAudioPackerDirect::WriteCorrected(const SCorrection& correction, const void* inputs)
{
    CopyOnWrite();
    (m_converter.*correction.resample)(BlockFrames(0), static_cast<size_t>(m_frameLength), inputs);
    ++(this->*correction.counter);
}

// A corrected frame from data that holds all its inputs; back to the plain state once the data
// that follows no longer lies beyond the new frame's start on the corrected side.
size_t CSourceAudioPackerDirect::CorrectFrame(const SCorrection& correction, const uint8_t* data, size_t count,
                                              int64_t p)
{
    const size_t inputs = static_cast<size_t>(m_frameLength + correction.extraInputs);
    if (inputs > count) {
        m_fill = 0;
        AppendInput(data, count);
        m_current = correction.continuation;
        return count;
    }
    WriteCorrected(correction, data);
    if (!Emit()) {
        const int64_t offset = p + static_cast<int64_t>(inputs) - m_frameStart;
        if (correction.extraInputs < 0 ? offset <= 0 : offset >= 0)
            SetRoutines(&CSourceAudioPackerDirect::CheckAligned, &CSourceAudioPackerDirect::FillFrame);
    }
    return inputs;
}

// A corrected frame whose inputs arrive in pieces, gathered in the input buffer.
size_t CSourceAudioPackerDirect::ContinueCorrection(const SCorrection& correction, const uint8_t* data, size_t count)
{
    const size_t remaining = static_cast<size_t>(m_frameLength + correction.extraInputs) - m_fill;
    if (remaining > count) {
        AppendInput(data, count);
        return count;
    }
    AppendInput(data, remaining);
    WriteCorrected(correction, m_input.get());
    m_fill = 0;
    SetRoutines(correction.check, correction.check);
    Emit();
    return remaining;
}

} // namespace vl
