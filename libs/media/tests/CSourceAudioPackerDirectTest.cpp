/*
 * Checks CSourceAudioPackerDirect, which takes timestamped sample blocks through PushSamples and
 * packs them into frames of kFrame samples on a grid of positions set by a node. CFakeNode plays
 * that node: it maps push times to positions with an adjustable offset, stores packed frames and
 * records frames given up. CPackerFixture pushes a ramp whose values encode their input index, so
 * every packed sample can be traced to its input. The tests cover starting silence, block reuse,
 * timing gaps, position jumps, node redirects, skips, extreme positions, statistics text, latency,
 * channel mapping, a reader on another thread and refused parameters.
 */
#include "media/CSourceAudioPackerDirect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "media/CChannelMappingAudioInputConverter.h"
#include "media/MediaBufferBlock.h"
#include "media/MediaStream.h"

namespace {

using vl::CChannelMappingAudioInputConverter;
using vl::CSourceAudioPackerDirect;

// Samples per packed frame, as the node reports them; frame k covers positions k·1024 to k·1024 +
// 1023.
constexpr int64_t kFrame = 1024;
constexpr int64_t kTicks = 5; // push-time ticks per sample: a 240000 Hz clock over 48000 Hz audio
// Position jumps of 50 samples stay within this tolerance and change nothing, while jumps of 200
// are corrected. GetLatency adds this tolerance to one frame plus one.
constexpr uint64_t kTolerance = 96;
// Jumps of 200 samples stay inside this window and are corrected one sample per frame. Jumps of
// 2000 and 3000 exceed it and resynchronise at once.
constexpr uint64_t kWindow = 1920;
// The float format with one channel, written kFloat | 1 in the converter's tests.
constexpr uint32_t kFloatMono = 0x44000001;
// Steps of 2^-20 keep (i + 1)·kUnit exact in float for every i below 2^24 − 1, far beyond the
// roughly 307000 samples any test pushes.
constexpr double kUnit = 1.0 / (1 << 20);

// Input sample i carries (i + 1) / 2^20, so every packed sample names its input; silence is -1.
float Signal(int64_t i) { return static_cast<float>((i + 1) * kUnit); }
// The inverse of Signal: silence, 0.0, gives -1.
int64_t InputIndex(float value) { return std::lround(value / kUnit) - 1; }

// Rounds toward negative infinity. FloorDiv(-1, 5) is -1 where -1 / 5 gives 0, so times just
// before zero map to position -1.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

class CFakeNode : public vl::ISourceAudioPackerNode {
public:
    virtual ~CFakeNode() = default;
    struct SFrame {
        int64_t number;
        MediaBufferRef block;
        std::vector<float> samples;
    };

    // Position = floor(time / 5) + offset; changing offset mid-test moves the grid under the
    // incoming audio.
    int64_t TimeToSamplePosition(int64_t time) override { return FloorDiv(time, kTicks) + offset; }
    int64_t QueryFrameSamples() override { return kFrame; }
    int64_t GetFrameSamples() override { return frameSamples; }
    // Every frame starts at frame × 1024 and has full length.
    int64_t FramesToSamples(int64_t frame, int64_t& firstSample) override
    {
        firstSample = frame * kFrame;
        return kFrame;
    }
    // With keepBlocks set, the node holds on to the block, so any later write into it shows up in
    // SampleAt. Otherwise the samples are copied and the block is let go, leaving it free for
    // reuse. The return value names the next frame the node wants: normally frame + 1, or
    // redirectTo once frame equals redirectFrom.
    int64_t OnPackedFrame(int64_t frame, const MediaBufferRef& block) override
    {
        const float* payload = reinterpret_cast<const float*>(block.Payload());
        if (keepBlocks)
            frames.push_back({frame, block, {}});
        else
            frames.push_back({frame, MediaBufferRef(), std::vector<float>(payload, payload + kFrame * channels)});
        payloads.push_back(payload);
        return frame == redirectFrom ? redirectTo : frame + 1;
    }
    // The packer passes the last frame it gives up; answering frame + 1 lets packing continue
    // right after it.
    int64_t SetNextFrame(int64_t frame) override
    {
        givenUp.push_back(frame);
        return frame + 1;
    }

    // Input index held by sample s of packed frame number k (-1 for silence), read from the block
    // the node still holds, so that a packer writing into a block in use would show.
    float SampleAt(int64_t k, int64_t s, int channel = 0) const
    {
        for (const SFrame& f : frames)
            if (f.number == k)
                return f.block ? reinterpret_cast<const float*>(f.block.Payload())[s * channels + channel]
                               : f.samples[s * channels + channel];
        // Non-fatal, so the caller's loop keeps reporting.
        ADD_FAILURE() << "frame " << k << " not packed";
        return -1.0f;
    }
    int64_t IndexAt(int64_t k, int64_t s) const { return InputIndex(SampleAt(k, s)); }
    std::vector<int64_t> Numbers() const
    {
        std::vector<int64_t> numbers;
        for (const SFrame& f : frames)
            numbers.push_back(f.number);
        return numbers;
    }

    // Added to every position that TimeToSamplePosition returns.
    int64_t offset = 0;
    // Returned by GetFrameSamples; Create refuses a value of 1.
    int64_t frameSamples = kFrame;
    int channels = 1;
    bool keepBlocks = true;
    // -1 matches no frame number, so there is no redirect by default.
    int64_t redirectFrom = -1;
    int64_t redirectTo = 0;
    std::vector<SFrame> frames;
    // The payload address of every packed frame, used to see whether blocks are reused.
    std::vector<const float*> payloads;
    std::vector<int64_t> givenUp;
};

// Pushes a mono float ramp whose sample i is stamped (start + i) × kTicks + extraTicks.
class CPackerFixture : public testing::Test {
protected:
    // m_start shifts the whole input, so input sample i is stamped at position m_start + i.
    void Start(int64_t startSample, int64_t nextFrame = 0)
    {
        m_start = startSample;
        m_packer = CSourceAudioPackerDirect::Create(kTicks, 1, m_converter, m_node, nextFrame, kTolerance, kWindow,
                                                    kFloatMono, 1);
    }
    void Push(size_t count)
    {
        std::vector<float> block(count);
        for (size_t k = 0; k < count; ++k)
            block[k] = Signal(m_next + static_cast<int64_t>(k));
        // A block's time is that of its first sample; m_extraTicks adds offsets of a fifth of a
        // sample each.
        m_packer->PushSamples((m_start + m_next) * kTicks + m_extraTicks, block.data(), count);
        m_next += static_cast<int64_t>(count);
    }
    // Pushes whole blocks only, so the input may overshoot inputSamples by up to blockSize − 1.
    void PushUntil(int64_t inputSamples, size_t blockSize)
    {
        while (m_next < inputSamples)
            Push(blockSize);
    }
    std::string Stats()
    {
        std::string text;
        m_packer->GetStats(text);
        return text;
    }
    // Every sample of frame k holds the input that lies at its position less shift.
    void ExpectAligned(int64_t k, int64_t shift)
    {
        // The expected index is position − m_start − shift; for example, frame 6 with shift 2000
        // expects input 6144 + s − 2000 at sample s. ASSERT_EQ here returns from this helper only.
        for (int64_t s = 0; s < kFrame; ++s)
            ASSERT_EQ(m_node.IndexAt(k, s), k * kFrame + s - m_start - shift) << "frame " << k << " sample " << s;
    }

    CFakeNode m_node;
    CChannelMappingAudioInputConverter m_converter;
    vl::SourceAudioPackerPtr m_packer;
    int64_t m_start = 0;
    int64_t m_next = 0;
    int64_t m_extraTicks = 0;
};

// The full statistics text with every counter at zero; tests either compare it whole or search it
// for one counter.
const std::string kZeroStats =
    "missing_frames=0, in_gap_samples=0, in_overlap_samples=0, shrink_samples=0, stretch_samples=0, "
    "rs_fw_samples=0, rs_bw_samples=0";

TEST_F(CPackerFixture, FirstPushGivesUpEarlierFramesInOneCallAndStartsWithSilence)
{
    // Input starts at position 5000, inside frame 4 (4096..5119). The first push gives up frames 0
    // to 3 with one SetNextFrame(3). Frame 4 then has 904 samples of silence before input 0, and
    // none of that silence counts as a gap.
    Start(5000);
    EXPECT_EQ(Stats(), kZeroStats);
    Push(512);
    EXPECT_EQ(m_node.givenUp, std::vector<int64_t>{3});
    std::vector<size_t> packedAfterPush;
    for (int i = 0; i < 40; ++i) {
        Push(512);
        packedAfterPush.push_back(m_node.frames.size());
    }
    for (size_t i = 2; i < packedAfterPush.size(); ++i) // one frame every second push
        EXPECT_EQ(packedAfterPush[i] - packedAfterPush[i - 2], 1u) << i;
    EXPECT_EQ(m_node.frames.front().number, 4);
    for (int64_t s = 0; s < 5000 - 4 * kFrame; ++s)
        ASSERT_EQ(m_node.IndexAt(4, s), -1) << s;
    EXPECT_EQ(m_node.IndexAt(4, 5000 - 4 * kFrame), 0);
    for (size_t i = 1; i < m_node.frames.size(); ++i) {
        EXPECT_EQ(m_node.frames[i].number, 4 + static_cast<int64_t>(i));
        ExpectAligned(m_node.frames[i].number, 0);
    }
    EXPECT_EQ(Stats(), kZeroStats);
}

TEST_F(CPackerFixture, FramesSurviveWhileTheNodeHoldsThemAndTheBlockIsReusedOtherwise)
{
    // The node copies each frame and releases its block, so the packer may reuse the block. All 20
    // frames must come from one payload address, with their content still aligned.
    m_node.keepBlocks = false;
    Start(0);
    PushUntil(20 * kFrame, 700);
    ASSERT_EQ(m_node.frames.size(), 20u);
    for (const auto* payload : m_node.payloads)
        EXPECT_EQ(payload, m_node.payloads.front());
    for (int64_t k = 0; k < 20; ++k)
        ExpectAligned(k, 0);
}

TEST_F(CPackerFixture, OneTickGapAbandonsThePartialFrameAndPlacesTheDataByPosition)
{
    Start(0);
    PushUntil(2 * kFrame + 512, 512);
    // After two and a half frames, stamps move one tick late, a fifth of a sample, which leaves
    // the position unchanged. The break in time still abandons the half-filled frame 2, whose
    // first 512 samples stay silent, and the new data is placed by position from sample 512 on.
    m_extraTicks = 1;
    PushUntil(6 * kFrame, 512);
    EXPECT_EQ(m_node.Numbers(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
    for (int64_t s = 0; s < 512; ++s)
        ASSERT_EQ(m_node.IndexAt(2, s), -1) << s;
    EXPECT_EQ(m_node.IndexAt(2, 512), 2 * kFrame + 512);
    ExpectAligned(3, 0);
    ExpectAligned(5, 0);
    // A one-tick gap counts as 0.2 samples.
    EXPECT_NE(Stats().find("in_gap_samples=0.2,"), std::string::npos) << Stats();

    m_extraTicks = 0; // a tick early now: overlap
    Push(512);
    EXPECT_NE(Stats().find("in_overlap_samples=0.2,"), std::string::npos) << Stats();
    // ResetStats returns every counter to zero.
    m_packer->ResetStats();
    EXPECT_EQ(Stats(), kZeroStats);
}

struct SOffsetCase {
    int64_t offset; // the node's positions jump by this many samples after frame 3
    size_t blockSize;
    int64_t finalShift; // input lies this far from its position once the packer has settled
    // stretch, shrink, forward and backward are the expected stretch_samples, shrink_samples,
    // rs_fw_samples and rs_bw_samples counts.
    int64_t stretch;
    int64_t shrink;
    int64_t forward;
    int64_t backward;
};

// Names the case in gtest failure output.
void PrintTo(const SOffsetCase& c, std::ostream* os) { *os << "offset " << c.offset << ", blocks of " << c.blockSize; }

class CPackerOffsets : public CPackerFixture, public testing::WithParamInterface<SOffsetCase> {};

TEST_P(CPackerOffsets, LateAndEarlyInputIsToleratedCorrectedOrResynchronised)
{
    const SOffsetCase& c = GetParam();
    Start(0);
    PushUntil(4 * kFrame, 512);
    ASSERT_EQ(m_node.frames.size(), 4u);
    // Frames 0 to 3 are packed aligned; then the node's positions jump by c.offset while the input
    // continues seamlessly.
    m_node.offset = c.offset;
    // 256 more frames leave room for corrections of one sample per frame to finish before the last
    // 20 frames are checked.
    PushUntil(260 * kFrame, c.blockSize);
    std::string expected =
        "missing_frames=0, in_gap_samples=0, in_overlap_samples=0, shrink_samples=" + std::to_string(c.shrink) +
        ", stretch_samples=" + std::to_string(c.stretch) + ", rs_fw_samples=" + std::to_string(c.forward) +
        ", rs_bw_samples=" + std::to_string(c.backward);
    EXPECT_EQ(Stats(), expected);
    // Frames are numbered without holes except those given up, and the last ones are settled.
    const auto numbers = m_node.Numbers();
    for (size_t i = 1; i < numbers.size(); ++i)
        EXPECT_GT(numbers[i], numbers[i - 1]);
    const int64_t given = static_cast<int64_t>(m_node.givenUp.size());
    // The span of frame numbers equals the packed frames plus one per SetNextFrame call, so each
    // such call here gives up a single frame.
    EXPECT_EQ(numbers.back() - numbers.front() + 1, static_cast<int64_t>(numbers.size()) + given);
    for (size_t i = numbers.size() - 20; i < numbers.size(); ++i)
        ExpectAligned(numbers[i], c.finalShift);
}

// ±50 is ignored, +200 is stretched out and −200 shrunk away one sample per frame, and +2000 and
// −3000 resynchronise in one step; block sizes vary how pushes straddle frame edges.
INSTANTIATE_TEST_SUITE_P(
    Offsets, CPackerOffsets,
    testing::Values(SOffsetCase{50, 512, 0, 0, 0, 0, 0}, SOffsetCase{50, 1500, 0, 0, 0, 0, 0},
                    SOffsetCase{-50, 512, 0, 0, 0, 0, 0}, SOffsetCase{200, 512, 200, 200, 0, 0, 0},
                    SOffsetCase{200, 1500, 200, 200, 0, 0, 0}, SOffsetCase{200, 4096, 200, 200, 0, 0, 0},
                    SOffsetCase{-200, 512, -200, 0, 200, 0, 0}, SOffsetCase{-200, 4096, -200, 0, 200, 0, 0},
                    SOffsetCase{2000, 512, 2000, 0, 0, 2000, 0}, SOffsetCase{-3000, 512, -3000, 0, 0, 0, 3000}),
    [](const testing::TestParamInfo<SOffsetCase>& info) {
        // Produces names such as late200_blocks1500.
        const SOffsetCase& c = info.param;
        return std::string(c.offset < 0 ? "early" : "late") + std::to_string(std::abs(c.offset)) + "_blocks" +
               std::to_string(c.blockSize);
    });

TEST_F(CPackerFixture, LateBeyondTheWindowGivesUpTheFrameAndStartsTheNextWithSilence)
{
    Start(0);
    PushUntil(4 * kFrame, 512);
    // Being 2000 samples late exceeds the window, so frame 4 is given up. Input 4096, now at
    // position 6096, lands at sample 976 of frame 5, after silence.
    m_node.offset = 2000;
    PushUntil(8 * kFrame, 512);
    EXPECT_EQ(m_node.givenUp, std::vector<int64_t>{4});
    EXPECT_EQ(m_node.Numbers(), (std::vector<int64_t>{0, 1, 2, 3, 5, 6, 7, 8}));
    for (int64_t s = 0; s < 2000 - kFrame; ++s)
        ASSERT_EQ(m_node.IndexAt(5, s), -1) << s;
    EXPECT_EQ(m_node.IndexAt(5, 2000 - kFrame), 4 * kFrame);
    ExpectAligned(6, 2000);
}

TEST_F(CPackerFixture, StretchedFramesPullTheGridOneSamplePerFrame)
{
    Start(0);
    PushUntil(4 * kFrame, 512);
    // Inside the window, frame 4 spreads 1023 inputs over 1024 samples. Frame 5 therefore starts
    // at input 5119 instead of 5120, recovering one of the 200 samples.
    m_node.offset = 200;
    PushUntil(6 * kFrame, 512);
    // Frame 4 is 1024 samples made from the 1023 inputs 4096..5118: first and last kept.
    EXPECT_EQ(m_node.IndexAt(4, 0), 4 * kFrame);
    EXPECT_EQ(m_node.IndexAt(4, kFrame - 1), 5 * kFrame - 2);
    EXPECT_EQ(m_node.IndexAt(5, 0), 5 * kFrame - 1);
}

TEST_F(CPackerFixture, NodeAnsweringALaterFrameResynchronisesToIt)
{
    // The node answers 10 after frame 3. The packer follows without giving anything up, and the
    // audio for frames 4 to 9 is not packed.
    m_node.redirectFrom = 3;
    m_node.redirectTo = 10;
    Start(0);
    PushUntil(14 * kFrame, 512);
    EXPECT_EQ(m_node.Numbers(), (std::vector<int64_t>{0, 1, 2, 3, 10, 11, 12, 13}));
    ExpectAligned(10, 0);
    ExpectAligned(13, 0);
    EXPECT_TRUE(m_node.givenUp.empty());
}

TEST_F(CPackerFixture, NodeAnsweringAnEarlierFrameGivesUpUpToTheData)
{
    // An answer of 1 points behind the data, so the packer instead gives up through frame 3 and
    // carries on with frame 4.
    m_node.redirectFrom = 3;
    m_node.redirectTo = 1;
    Start(0);
    PushUntil(7 * kFrame, 512);
    EXPECT_EQ(m_node.givenUp, std::vector<int64_t>{3});
    EXPECT_EQ(m_node.Numbers(), (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6}));
    ExpectAligned(4, 0);
}

TEST_F(CPackerFixture, SkippedFramesAreCountedAndTheGridContinuesAfterThem)
{
    Start(0);
    PushUntil(4 * kFrame, 512);
    // Frame 3 is already packed, so this skip changes nothing. SkipFrames(6) then gives up frames
    // 4 to 6 in one call, counted as three missing frames.
    m_packer->SkipFrames(3);
    EXPECT_EQ(Stats(), kZeroStats);
    m_packer->SkipFrames(6);
    EXPECT_EQ(m_node.givenUp, std::vector<int64_t>{6});
    PushUntil(10 * kFrame, 512);
    EXPECT_EQ(m_node.Numbers(), (std::vector<int64_t>{0, 1, 2, 3, 7, 8, 9}));
    ExpectAligned(7, 0);
    EXPECT_EQ(Stats().rfind("missing_frames=3, ", 0), 0u) << Stats();
}

TEST_F(CPackerFixture, AudioBeforeTheSessionStartIsDropped)
{
    // Positions start 5000 samples below zero. Those inputs are dropped without packing or giving
    // up anything, and input 5000 becomes sample 0 of frame 0.
    m_node.offset = -5000;
    Start(0);
    PushUntil(4 * 512, 512);
    EXPECT_TRUE(m_node.frames.empty());
    EXPECT_TRUE(m_node.givenUp.empty());
    PushUntil(5000 + 3 * kFrame, 512);
    EXPECT_EQ(m_node.Numbers(), (std::vector<int64_t>{0, 1, 2}));
    ExpectAligned(0, -5000);
    EXPECT_TRUE(m_node.givenUp.empty());
}

TEST_F(CPackerFixture, PositionsFarBeforeZeroAreDroppedAtOnce)
{
    // An offset of −2^62 puts every position far below zero; the test expects the input to be
    // dropped with no frame activity at all.
    m_node.offset = -(int64_t{1} << 62);
    Start(0);
    PushUntil(10 * kFrame, 1000);
    EXPECT_TRUE(m_node.frames.empty());
    EXPECT_TRUE(m_node.givenUp.empty());
}

TEST_F(CPackerFixture, FarForwardPositionGivesUpEveryEarlierFrameInOneCall)
{
    // 2^40 samples ahead is frame 2^30. Frames 0 to 2^30 − 1 are given up with a single call, and
    // packing then proceeds there with input 0 at sample 0.
    const int64_t far = int64_t{1} << 40;
    m_node.offset = far;
    Start(0);
    PushUntil(2 * kFrame, 512);
    EXPECT_EQ(m_node.givenUp, std::vector<int64_t>{far / kFrame - 1});
    EXPECT_EQ(m_node.Numbers(), (std::vector<int64_t>{far / kFrame, far / kFrame + 1}));
    ExpectAligned(far / kFrame, far);
}

TEST_F(CPackerFixture, LatencyCoversToleranceAndOneFrame)
{
    Start(0);
    // 96 + 1024 + 1 = 1121 samples.
    EXPECT_EQ(m_packer->GetLatency(), static_cast<int64_t>(kTolerance) + kFrame + 1);
}

TEST_F(CPackerFixture, StereoInt16InputIsMappedIntoStereoFrames)
{
    m_node.channels = 2;
    // Output 0 takes input channel 1, and output 1 takes channel 0.
    m_converter.SetChannelMapping({1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    // 16-bit stereo input, written kInt16 | 2 in the converter's tests, with two output channels.
    m_packer = CSourceAudioPackerDirect::Create(kTicks, 1, m_converter, m_node, 0, kTolerance, kWindow, 0x02000002, 2);
    std::vector<int16_t> block(2 * kFrame);
    for (int64_t f = 0; f < kFrame; ++f) {
        block[2 * f] = static_cast<int16_t>(f);
        block[2 * f + 1] = static_cast<int16_t>(-f);
    }
    // Exactly one frame of input at time 0 completes frame 0 within this call.
    m_packer->PushSamples(0, block.data(), kFrame);
    ASSERT_EQ(m_node.frames.size(), 1u);
    for (int64_t f = 0; f < kFrame; ++f) {
        // Values are swapped by the map and scaled by 1/32768.
        ASSERT_EQ(m_node.SampleAt(0, f, 0), -f / 32768.0f);
        ASSERT_EQ(m_node.SampleAt(0, f, 1), f / 32768.0f);
    }
}

// Hands every frame to a reader thread that checks and drops it: the packer must not write into a
// block that the reader still holds, and reuses blocks the reader has let go.
class CThreadedNode : public CFakeNode {
public:
    // m_reader is the last member, so the mutex, condition variable and queue exist before the
    // reader thread starts.
    CThreadedNode() : m_reader([this] { Read(); }) {}
    ~CThreadedNode() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closed = true;
        }
        m_changed.notify_all();
        // The reader drains whatever is queued before it sees the close and exits, so join waits
        // for every check.
        m_reader.join();
    }
    int64_t OnPackedFrame(int64_t frame, const MediaBufferRef& block) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Holding the block in the queue keeps it in use until the reader lets it go.
            m_queue.push_back({frame, block, {}});
        }
        m_changed.notify_all();
        return frame + 1;
    }
    int64_t Checked()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_checked;
    }
    bool WaitForChecked(int64_t frames)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_checked >= frames; });
    }
    int64_t misplaced = 0;

private:
    void Read()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_closed || !m_queue.empty(); });
            // Reached only once the node is closed and the queue is drained.
            if (m_queue.empty())
                return;
            SFrame frame = std::move(m_queue.front());
            m_queue.pop_front();
            // The check runs without the lock, so the packer can queue further frames meanwhile.
            lock.unlock();
            const float* samples = reinterpret_cast<const float*>(frame.block.Payload());
            for (int64_t s = 0; s < kFrame; ++s)
                misplaced += InputIndex(samples[s]) != frame.number * kFrame + s;
            // Releasing the reference hands the block back for reuse while later frames may still
            // be queued.
            frame.block = MediaBufferRef();
            lock.lock();
            // Counted under the lock, which also makes misplaced visible to the test thread
            // waiting in WaitForChecked.
            ++m_checked;
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<SFrame> m_queue;
    bool m_closed = false;
    int64_t m_checked = 0;
    std::thread m_reader;
};

TEST(SourceAudioPackerDirect, FramesReadOnAnotherThreadAreNeverOverwritten)
{
    CThreadedNode node;
    CChannelMappingAudioInputConverter converter;
    auto packer = CSourceAudioPackerDirect::Create(kTicks, 1, converter, node, 0, kTolerance, kWindow, kFloatMono, 1);
    std::vector<float> block(700);
    // Pushes of 700 samples reach 307300 inputs, enough for 300 full frames.
    for (int64_t next = 0; next < 300 * kFrame; next += 700) {
        for (int64_t k = 0; k < 700; ++k)
            block[k] = Signal(next + k);
        packer->PushSamples(next * kTicks, block.data(), block.size());
    }
    // Waits for the reader to check all 300 frames before reading misplaced.
    ASSERT_TRUE(node.WaitForChecked(300));
    EXPECT_EQ(node.misplaced, 0);
}

TEST(SourceAudioPackerDirect, RefusesParametersItCannotWorkWith)
{
    CFakeNode node;
    CChannelMappingAudioInputConverter converter;
    // A zero first or second argument is refused with std::invalid_argument, as is a node
    // reporting 1-sample frames.
    EXPECT_THROW(CSourceAudioPackerDirect::Create(0, 1, converter, node, 0, 96, 1920, kFloatMono, 1),
                 std::invalid_argument);
    EXPECT_THROW(CSourceAudioPackerDirect::Create(5, 0, converter, node, 0, 96, 1920, kFloatMono, 1),
                 std::invalid_argument);
    node.frameSamples = 1;
    EXPECT_THROW(CSourceAudioPackerDirect::Create(5, 1, converter, node, 0, 96, 1920, kFloatMono, 1),
                 std::invalid_argument);
    node.frameSamples = kFrame;
    try {
        // 24-bit stereo input is refused with code 22, the same code the converter uses for
        // formats it cannot read.
        CSourceAudioPackerDirect::Create(5, 1, converter, node, 0, 96, 1920, 0x03000002, 2);
        ADD_FAILURE() << "24-bit input accepted";
    } catch (const MediaStream::MediaException& e) {
        EXPECT_EQ(e.GetCode(), 22);
    }
}

} // namespace
