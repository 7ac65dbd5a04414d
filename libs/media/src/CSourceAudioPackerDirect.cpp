/*
 * Cuts timestamped input audio into output frames laid on the node's frame grid, converting input
 * samples to floats through the converter. PushSamples turns the input time into an output sample
 * position and runs a state machine held as two member-function pointers: m_Current takes the
 * first piece of each push and m_Next every later piece, each returning how many input frames it
 * used. Resync lines data up with a frame start; the check routines then stretch or shrink one
 * sample per frame when drift passes the tolerance, resynchronising past the window. Emit hands
 * finished frames to the node.
 */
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
    // Caps unsigned settings at the largest int64_t instead of letting them turn negative in the
    // signed fields.
    return static_cast<int64_t>(std::min<uint64_t>(value, std::numeric_limits<int64_t>::max()));
}

// Division rounding toward negative infinity.
int64_t FloorDiv(int64_t a, int64_t b)
{
    // C++ division truncates toward zero, so a negative inexact quotient is moved down one:
    // FloorDiv(-3, 2) gives q = -1, remainder -1, signs differ, result -2.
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

// The input frame size is format bits 24 to 29 times its low byte; the output frame size is the
// low byte of outputChannels times sizeof(float), so 2 channels give 8 bytes. The capacity is the
// node's frame length at this moment and sizes both buffers.
CSourceAudioPackerDirect::CSourceAudioPackerDirect(int64_t ticksPerInputSample, uint64_t outputUnitsPerSample,
                                                   IAudioInputConverter& converter, ISourceAudioPackerNode& node,
                                                   int64_t nextFrame, uint64_t tolerance, uint64_t window,
                                                   uint32_t format, int outputChannels)
    : m_TicksPerInputSample(ticksPerInputSample), m_UnitsPerSample(ClampToSigned(outputUnitsPerSample)),
      m_Converter(converter), m_Node(node), m_Frame(nextFrame), m_Tolerance(ClampToSigned(tolerance)),
      m_Window(ClampToSigned(window)), m_InputFrameSize(((format >> 24) & 0x3f) * (format & 0xff)),
      m_OutputFrameSize((static_cast<unsigned>(outputChannels) & 0xff) * sizeof(float)),
      m_Capacity(node.GetFrameSamples()),
      m_OutputFrameBytes(m_OutputFrameSize * static_cast<size_t>(std::max<int64_t>(m_Capacity, 0))),
      m_Current(&CSourceAudioPackerDirect::Resync), m_Next(&CSourceAudioPackerDirect::Resync)
{
    // Both lengths are divisors later, in PushSamples and in rounding positions, so values below 1
    // are refused here.
    if (m_TicksPerInputSample < 1 || m_UnitsPerSample < 1)
        throw std::invalid_argument("audio packer: sample lengths must be at least 1");
    if (m_Capacity < 2)
        throw std::invalid_argument("audio packer: frames must hold at least 2 samples");
    // Throws already here if the node's starting frame is shorter than 2 samples or longer than
    // the capacity.
    LoadFrame(m_Frame);
    // One input frame more than the capacity, because shrinking gathers m_FrameLength + 1 inputs
    // for one output frame.
    const size_t inputBytes = static_cast<size_t>(m_Capacity + 1) * m_InputFrameSize;
    if (inputBytes != 0)
        m_Input.reset(new uint8_t[inputBytes]);
    m_Block = MediaBufferRef::Make(m_OutputFrameBytes);
    m_Converter.Init(format, outputChannels);
}

void CSourceAudioPackerDirect::Destroy() { delete this; }

int64_t CSourceAudioPackerDirect::GetLatency()
{
    // In output units: tolerance 2, 1024 samples per frame and 10 units per sample give (2 + 1024
    // + 1) × 10 = 10270.
    return (m_Tolerance + m_Node.GetFrameSamples() + 1) * m_UnitsPerSample;
}

void CSourceAudioPackerDirect::PushSamples(int64_t time, const void* samples, size_t frames)
{
    // An empty push leaves the expected time unchanged, so it cannot trigger a discontinuity.
    if (frames == 0)
        return;
    // A push that doesn't start where the last one ended records the difference in input samples,
    // drops the partly built frame and resynchronises: with 10 ticks per sample and expected 1000,
    // time 1030 adds 3 to the gap and time 980 adds 2 to the overlap.
    if (m_HasExpected && time != m_Expected) {
        const long double offset = static_cast<long double>(time - m_Expected) / m_TicksPerInputSample;
        if (time > m_Expected)
            m_InputGap += offset;
        else
            m_InputOverlap -= offset;
        m_Fill = 0;
        SetRoutines(&CSourceAudioPackerDirect::Resync, &CSourceAudioPackerDirect::Resync);
    }
    m_HasExpected = true;
    m_Expected = time + static_cast<int64_t>(frames) * m_TicksPerInputSample;

    const uint8_t* data = static_cast<const uint8_t*>(samples);
    // Rounds the node's position to the nearest output sample, halves upward: with 10 units per
    // sample, 1234 becomes 123 and 1235 becomes 124.
    int64_t p = FloorDiv(m_Node.TimeToSamplePosition(time) + m_UnitsPerSample / 2, m_UnitsPerSample);
    size_t count = frames;
    size_t consumed = (this->*m_Current)(data, count, p);
    // Each consumed input frame advances the position by one output sample, so p stays the
    // position of the first unconsumed frame.
    while (consumed < count) {
        data += consumed * m_InputFrameSize;
        count -= consumed;
        p += static_cast<int64_t>(consumed);
        consumed = (this->*m_Next)(data, count, p);
    }
}

void CSourceAudioPackerDirect::SkipFrames(int64_t frame)
{
    // Frames before the current one are already behind the packer and are ignored.
    if (frame < m_Frame)
        return;
    // Counts every frame from the current one through frame inclusive: current 5 and frame 7 add
    // 3.
    m_MissingFrames += frame - m_Frame + 1;
    LoadFrame(m_Node.SetNextFrame(frame));
    // Any partly built frame is dropped, and the next push starts over at Resync.
    m_Fill = 0;
    SetRoutines(&CSourceAudioPackerDirect::Resync, &CSourceAudioPackerDirect::Resync);
}

void CSourceAudioPackerDirect::GetStats(std::string& text)
{
    std::ostringstream stats;
    stats << "missing_frames=" << m_MissingFrames << ", in_gap_samples=" << m_InputGap
          << ", in_overlap_samples=" << m_InputOverlap << ", shrink_samples=" << m_ShrinkCount
          << ", stretch_samples=" << m_StretchCount << ", rs_fw_samples=" << m_ForwardResync
          << ", rs_bw_samples=" << m_BackwardResync;
    text += stats.str();
}

void CSourceAudioPackerDirect::ResetStats()
{
    m_MissingFrames = 0;
    m_InputGap = m_InputOverlap = 0;
    m_ShrinkCount = m_StretchCount = 0;
    m_ForwardResync = m_BackwardResync = 0;
}

// The node's frame length must fit the buffers sized from its frame length at construction.
void CSourceAudioPackerDirect::LoadFrame(int64_t frame)
{
    m_Frame = frame;
    m_FrameLength = m_Node.FramesToSamples(frame, m_FrameStart);
    // Lengths past the capacity would overrun the block and the input buffer; under 2 samples is
    // refused as at construction.
    if (m_FrameLength < 2 || m_FrameLength > m_Capacity)
        throw std::out_of_range("audio packer: node frame length out of range");
}

void CSourceAudioPackerDirect::SetRoutines(Routine current, Routine next)
{
    m_Current = current;
    m_Next = next;
}

// A frame made from the block may still be read elsewhere: write into a new block then.
void CSourceAudioPackerDirect::CopyOnWrite()
{
    if (!IsSoleOwner(m_Block))
        m_Block = MediaBufferRef::Make(m_OutputFrameBytes);
}

float* CSourceAudioPackerDirect::BlockFrames(size_t offset)
{
    // offset counts output sample frames, so offset 3 with 8-byte frames starts 24 bytes into the
    // payload.
    return reinterpret_cast<float*>(m_Block.Payload() + offset * m_OutputFrameSize);
}

void CSourceAudioPackerDirect::AppendInput(const uint8_t* data, size_t count)
{
    // m_Fill counts input frames here; callers keep the total within m_FrameLength + 1, which the
    // buffer holds.
    std::memcpy(m_Input.get() + m_Fill * m_InputFrameSize, data, count * m_InputFrameSize);
    m_Fill += count;
}

// Hands the finished frame to the node; returns true when the node's answer resynchronises.
bool CSourceAudioPackerDirect::Emit()
{
    // The node answers with the frame it wants next; LoadFrame runs in both cases so start and
    // length match that frame.
    const int64_t wanted = m_Node.OnPackedFrame(m_Frame, m_Block);
    const int64_t expected = m_Frame + 1;
    LoadFrame(wanted);
    // Only the direct successor keeps the routines; any other answer sends the next data to
    // Resync.
    if (wanted == expected)
        return false;
    SetRoutines(&CSourceAudioPackerDirect::Resync, &CSourceAudioPackerDirect::Resync);
    return true;
}

size_t CSourceAudioPackerDirect::ResyncAfter(int64_t& statistic, int64_t offset, const uint8_t* data, size_t count,
                                             int64_t p)
{
    // The drift is recorded before the same data is aligned afresh by Resync.
    statistic += offset;
    SetRoutines(&CSourceAudioPackerDirect::Resync, &CSourceAudioPackerDirect::Resync);
    return Resync(data, count, p);
}

size_t CSourceAudioPackerDirect::Resync(const uint8_t* data, size_t count, int64_t p)
{
    // Frames that end before the data are given up, as many as lie between in one step.
    while (m_FrameStart + m_FrameLength <= p) {
        // whole is how many frame lengths p lies past the current start: start 1000, length 100
        // and p 1250 give 2. The loop repeats until the loaded frame no longer ends at or before
        // p.
        const int64_t whole = (p - m_FrameStart) / m_FrameLength;
        LoadFrame(m_Node.SetNextFrame(m_Frame + whole - 1));
    }
    if (p < m_FrameStart) {
        // Data that ends before the frame starts is all dropped; otherwise only its part before
        // the start is used up, and CheckAligned then meets the rest exactly at the start.
        if (p + static_cast<int64_t>(count) < m_FrameStart)
            return count;
        SetRoutines(&CSourceAudioPackerDirect::CheckAligned, &CSourceAudioPackerDirect::FillFrame);
        return static_cast<size_t>(m_FrameStart - p);
    }
    if (p == m_FrameStart) {
        SetRoutines(&CSourceAudioPackerDirect::CheckAligned, &CSourceAudioPackerDirect::FillFrame);
        return FillFrame(data, count, p);
    }
    // Data that begins inside the frame gets silence for the missing head: start 1000 and p 1003
    // give 3 zeroed samples, and ContinueFrame writes the data after them.
    const size_t silence = static_cast<size_t>(p - m_FrameStart);
    CopyOnWrite();
    std::memset(BlockFrames(0), 0, silence * m_OutputFrameSize);
    m_Fill = silence;
    SetRoutines(&CSourceAudioPackerDirect::ContinueFrame, &CSourceAudioPackerDirect::FillFrame);
    return ContinueFrame(data, count, p);
}

size_t CSourceAudioPackerDirect::FillFrame(const uint8_t* data, size_t count, int64_t)
{
    CopyOnWrite();
    const size_t length = static_cast<size_t>(m_FrameLength);
    // A short piece fills the frame's head and ContinueFrame finishes it on the next push; m_Next
    // stays FillFrame.
    if (length > count) {
        m_Converter.Convert(BlockFrames(0), data, count);
        m_Fill = count;
        m_Current = &CSourceAudioPackerDirect::ContinueFrame;
        return count;
    }
    m_Converter.Convert(BlockFrames(0), data, length);
    // The flag is not needed: Emit already chose Resync if the node asked for another frame, and
    // otherwise the next piece of this push is filled at once.
    Emit();
    return length;
}

size_t CSourceAudioPackerDirect::ContinueFrame(const uint8_t* data, size_t count, int64_t)
{
    // m_Fill counts output samples already in the block here.
    const size_t remaining = static_cast<size_t>(m_FrameLength) - m_Fill;
    if (remaining > count) {
        m_Converter.Convert(BlockFrames(m_Fill), data, count);
        m_Fill += count;
        return count;
    }
    m_Converter.Convert(BlockFrames(m_Fill), data, remaining);
    m_Fill = 0;
    // Set before Emit so a resync chosen by Emit overrides them; the next frame, in this push or
    // the next, is checked against the grid.
    SetRoutines(&CSourceAudioPackerDirect::CheckAligned, &CSourceAudioPackerDirect::CheckAligned);
    Emit();
    return remaining;
}

// d is the data's offset from the current frame's start; positive means the data comes late.
size_t CSourceAudioPackerDirect::CheckAligned(const uint8_t* data, size_t count, int64_t p)
{
    // With tolerance 2 and window 50: d 5 starts stretching, d -1 just fills, d -60 exceeds the
    // window and resynchronises backward.
    const int64_t d = p - m_FrameStart;
    if (d > m_Tolerance)
        return StartStretching(d, data, count, p);
    if (d >= -m_Tolerance)
        return KeepFilling(data, count, p);
    return StartShrinking(d, data, count, p);
}

size_t CSourceAudioPackerDirect::CheckStretching(const uint8_t* data, size_t count, int64_t p)
{
    const int64_t d = p - m_FrameStart;
    // Once stretching, any lateness continues it, not only lateness beyond the tolerance, so the
    // correction runs until the data is back on the grid.
    if (d > 0)
        return d > m_Window ? ResyncAfter(m_ForwardResync, d, data, count, p) : StretchFrame(data, count, p);
    if (-d <= m_Tolerance)
        return KeepFilling(data, count, p);
    return StartShrinking(d, data, count, p);
}

size_t CSourceAudioPackerDirect::CheckShrinking(const uint8_t* data, size_t count, int64_t p)
{
    const int64_t d = p - m_FrameStart;
    // Once shrinking, any earliness continues it until the data is no longer early.
    if (d < 0)
        return -d > m_Window ? ResyncAfter(m_BackwardResync, -d, data, count, p) : ShrinkFrame(data, count, p);
    if (d <= m_Tolerance)
        return KeepFilling(data, count, p);
    return StartStretching(d, data, count, p);
}

size_t CSourceAudioPackerDirect::KeepFilling(const uint8_t* data, size_t count, int64_t p)
{
    // Only m_Next changes: the check in m_Current stays for the next push, while later frames of
    // this push are filled without one.
    m_Next = &CSourceAudioPackerDirect::FillFrame;
    return FillFrame(data, count, p);
}

size_t CSourceAudioPackerDirect::StartStretching(int64_t d, const uint8_t* data, size_t count, int64_t p)
{
    if (d > m_Window)
        return ResyncAfter(m_ForwardResync, d, data, count, p);
    // m_Next is the stretch itself, so later frames of this push stretch without a check;
    // CheckStretching checks again on the next push.
    SetRoutines(&CSourceAudioPackerDirect::CheckStretching, &CSourceAudioPackerDirect::StretchFrame);
    return StretchFrame(data, count, p);
}

size_t CSourceAudioPackerDirect::StartShrinking(int64_t d, const uint8_t* data, size_t count, int64_t p)
{
    if (-d > m_Window)
        return ResyncAfter(m_BackwardResync, -d, data, count, p);
    SetRoutines(&CSourceAudioPackerDirect::CheckShrinking, &CSourceAudioPackerDirect::ShrinkFrame);
    return ShrinkFrame(data, count, p);
}

// Stretching makes N output frames from N - 1 input frames and moves the grid one sample toward
// late data; shrinking makes them from N + 1 and moves it toward early data.
const CSourceAudioPackerDirect::SCorrection CSourceAudioPackerDirect::kStretch = {
    -1, &IAudioInputConverter::ConvertResampleUp1, &CSourceAudioPackerDirect::m_StretchCount,
    &CSourceAudioPackerDirect::CheckStretching, &CSourceAudioPackerDirect::ContinueStretch};
const CSourceAudioPackerDirect::SCorrection CSourceAudioPackerDirect::kShrink = {
    1, &IAudioInputConverter::ConvertResampleDown1, &CSourceAudioPackerDirect::m_ShrinkCount,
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
    // The converter makes m_FrameLength output samples from m_FrameLength + extraInputs inputs;
    // the counter the correction names rises by one per corrected frame.
    CopyOnWrite();
    (m_Converter.*correction.resample)(BlockFrames(0), static_cast<size_t>(m_FrameLength), inputs);
    ++(this->*correction.counter);
}

// A corrected frame from data that holds all its inputs; back to the plain state once the data
// that follows no longer lies beyond the new frame's start on the corrected side.
size_t CSourceAudioPackerDirect::CorrectFrame(const SCorrection& correction, const uint8_t* data, size_t count,
                                              int64_t p)
{
    // With 1024-sample frames, stretching takes 1023 inputs and shrinking 1025.
    const size_t inputs = static_cast<size_t>(m_FrameLength + correction.extraInputs);
    if (inputs > count) {
        // Too little data: the inputs are gathered in m_Input from empty, and the continuation
        // completes them on the next push.
        m_Fill = 0;
        AppendInput(data, count);
        m_Current = correction.continuation;
        return count;
    }
    WriteCorrected(correction, data);
    if (!Emit()) {
        // offset is where the following data lands against the new frame's start. If that frame
        // begins 1024 after the old one, stretching from old start + 3 gives 3 + 1023 - 1024 = 2,
        // still late, so stretching goes on.
        const int64_t offset = p + static_cast<int64_t>(inputs) - m_FrameStart;
        if (correction.extraInputs < 0 ? offset <= 0 : offset >= 0)
            SetRoutines(&CSourceAudioPackerDirect::CheckAligned, &CSourceAudioPackerDirect::FillFrame);
    }
    return inputs;
}

// A corrected frame whose inputs arrive in pieces, gathered in the input buffer.
size_t CSourceAudioPackerDirect::ContinueCorrection(const SCorrection& correction, const uint8_t* data, size_t count)
{
    // m_Fill counts input frames gathered in m_Input here.
    const size_t remaining = static_cast<size_t>(m_FrameLength + correction.extraInputs) - m_Fill;
    if (remaining > count) {
        AppendInput(data, count);
        return count;
    }
    AppendInput(data, remaining);
    WriteCorrected(correction, m_Input.get());
    m_Fill = 0;
    // The next data goes through this correction's check, which can end or continue it.
    SetRoutines(correction.check, correction.check);
    Emit();
    return remaining;
}

} // namespace vl
