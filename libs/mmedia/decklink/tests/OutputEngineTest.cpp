// The running playback: frames scheduled at their times, completion reports, stereo frames,
// the allocator and the observer's hand-over.
#include "OutputFixture.h"

#include "CBlackMagicStreamingDevice.h"
#include "CStreaming.h"

#include <base/SharedComObj.h>

namespace decklink_test {
namespace {

using mmedia::CBlackMagicStreamingDevice;

// Plugs a simulated output card and wraps its device in a streaming device; TearDown releases the
// device while the simulated card is still plugged.
class OutputEngineTest : public CSimTest {
protected:
    void SetUp() override
    {
        CSimTest::SetUp();
        m_Card = Sim().Plug(OutputCardSpec());
        m_Device = new CBlackMagicStreamingDevice("decklink://{Out}[0]/0",
                                                  base::CSharedComObj<IDeckLink>::Share(m_Card->Device()));
    }
    void TearDown() override
    {
        m_Device->Release();
        CSimTest::TearDown();
    }

    // Starts on 1080i59.94 (8008 ticks a frame at 240000 with audio, 1001 at 30000 without).
    void Start(bool audio)
    {
        // Audio target -1 turns audio off. The comment's two rates describe the same frame time:
        // 8008/240000 and 1001/30000 are both 1/29.97 s.
        m_Device->SetCurrentOutputMediaType(2);
        m_Device->SetCurrentAudioTarget(audio ? 0 : -1);
        m_Device->Start(&m_Observer);
    }
    // Waits up to kWaitMs for the card's callbacks to drain.
    bool WaitCallbacks() { return m_Card->WaitIdle(kWaitMs); }

    CSimCard* m_Card = nullptr;
    CBlackMagicStreamingDevice* m_Device = nullptr;
    CSessionRecorder m_Observer;
};

TEST_F(OutputEngineTest, CompletedFrameReportsItsDisplayTime)
{
    Start(true);
    EXPECT_EQ(8u, m_Card->OutputState().audioChannels);
    EXPECT_EQ(decklink::kAudioSampleType32bit, m_Card->OutputState().sampleType);
    EXPECT_TRUE(m_Card->OutputState().allocator);
    CTestPicture picture;
    m_Device->PassVideo(8008, picture);
    // Two references: the test's own and the one the scheduled frame holds.
    EXPECT_EQ(2, picture.refs.load()); // the frame keeps the picture, no copy
    const auto scheduled = m_Card->ScheduledFrames();
    ASSERT_EQ(1u, scheduled.size());
    EXPECT_EQ(8008, scheduled[0].time);
    EXPECT_EQ(8008, scheduled[0].duration);
    EXPECT_EQ(240000, scheduled[0].timeScale);
    void* bytes = nullptr;
    ASSERT_EQ(S_OK, scheduled[0].frame->GetBytes(&bytes));
    EXPECT_EQ(picture.Plane(0), bytes);
    EXPECT_EQ(128, scheduled[0].frame->GetRowBytes());
    EXPECT_EQ(decklink::kFormat8BitYUV, scheduled[0].frame->GetPixelFormat());

    // 1600 sample frames × 8 channels × 4 bytes of 32-bit samples = 51200 bytes.
    CTestSamples samples(1600 * 8 * 4);
    m_Device->PassAudio(8008, samples, 1600);
    EXPECT_EQ(1600u, m_Card->OutputState().sampleFrames);
    EXPECT_EQ(8008, m_Card->OutputState().lastAudioTime);
    EXPECT_EQ(240000, m_Card->OutputState().lastAudioScale);

    ASSERT_TRUE(m_Card->CompleteFrame(decklink::kOutputFrameCompleted));
    ASSERT_TRUE(WaitCallbacks());
    ASSERT_EQ(1u, m_Observer.events.size());
    EXPECT_EQ(8008, m_Observer.events[0].first);
    // The report carries the frame's time, 8008, and a positive second value, and the frame's
    // reference on the picture is dropped.
    EXPECT_GT(m_Observer.events[0].second, 0);
    EXPECT_EQ(1, picture.refs.load());

    m_Device->Stop();
    EXPECT_EQ(1, m_Observer.stopped);
    EXPECT_EQ(0, m_Observer.failed);
    const auto state = m_Card->OutputState();
    // Stop must report the stop once and then clear playback, callback, allocator, mode and audio
    // channels on the card.
    EXPECT_FALSE(state.playing || state.callback || state.allocator);
    EXPECT_EQ(0u, state.videoMode);
    EXPECT_EQ(0u, state.audioChannels);
}

// One completion result, the log level and word it must produce, and the failure count the
// observer must reach.
struct SResultCase {
    BMDOutputFrameCompletionResult result;
    logrec level;
    const wchar_t* word; // in the log line, null for none
    int failed;
};

class CompletionResultTest : public OutputEngineTest, public ::testing::WithParamInterface<SResultCase> {};

// After a failure nothing more is reported, not even the stop or a later completed frame.
TEST_P(CompletionResultTest, EachResultIsReportedAsItSays)
{
    const SResultCase param = GetParam();
    CLogCapture log;
    Start(false);
    CTestPicture first, second;
    // The frames are 1001 ticks apart at 30000 without audio. The tested result goes to the frame
    // at 0, which is why the log must show "with timestamp=0". The second frame completes normally
    // and reports only when the first did not fail.
    m_Device->PassVideo(0, first);
    m_Device->PassVideo(1001, second);
    ASSERT_TRUE(m_Card->CompleteFrame(param.result));
    ASSERT_TRUE(m_Card->CompleteFrame(decklink::kOutputFrameCompleted));
    ASSERT_TRUE(WaitCallbacks());
    EXPECT_EQ(param.failed, m_Observer.failed);
    EXPECT_EQ(param.failed ? 0u : 1u, m_Observer.events.size());
    if (param.word) {
        EXPECT_EQ(1u, log.Count(param.level, std::wstring(L"IDeckLinkVideoOutputCallback::ScheduledFrameCompleted - ") +
                                                 param.word + L" for frame="));
        EXPECT_EQ(1u, log.Count(param.level, L"with timestamp=0"));
    }
    m_Device->Stop();
    EXPECT_EQ(param.failed ? 0 : 1, m_Observer.stopped);
    // Whatever the result, Stop leaves each picture with only the test's reference.
    EXPECT_EQ(1, first.refs.load());
    EXPECT_EQ(1, second.refs.load());
}

// Late and dropped frames fail at level 1. A flushed frame is logged at level 3 and does not fail.
// The unknown value 7 fails without a checked log line.
INSTANTIATE_TEST_SUITE_P(Results, CompletionResultTest,
                         ::testing::Values(SResultCase{decklink::kOutputFrameDisplayedLate, 1,
                                                       L"bmdOutputFrameDisplayedLate", 1},
                                           SResultCase{decklink::kOutputFrameDropped, 1, L"bmdOutputFrameDropped", 1},
                                           SResultCase{decklink::kOutputFrameFlushed, 3, L"bmdOutputFrameFlushed", 0},
                                           SResultCase{7, 0, nullptr, 1}));

TEST_F(OutputEngineTest, StopReportedByTheCardIsNotReportedAgain)
{
    CLogCapture log;
    Start(false);
    CTestPicture picture;
    m_Device->PassVideo(0, picture);
    m_Card->ReportPlaybackStopped();
    ASSERT_TRUE(WaitCallbacks());
    EXPECT_EQ(1, m_Observer.stopped);
    EXPECT_EQ(1u, log.Count(0, L"IDeckLinkVideoOutputCallback::ScheduledPlaybackHasStopped"));
    m_Device->Stop();
    // The card's stop report counts once; Stop must not add another.
    EXPECT_EQ(1, m_Observer.stopped);
    EXPECT_EQ(1, picture.refs.load());
}

// The card's stop report and the destruction race to report the stop: exactly one wins.
TEST_F(OutputEngineTest, StopFromTheCardAndFromStopReportOnce)
{
    for (int round = 0; round < 20; ++round) {
        CSessionRecorder observer;
        m_Device->Start(&observer);
        m_Card->ReportPlaybackStopped();
        m_Device->Stop();
        // A fresh observer in each of the twenty rounds keeps the stop counts apart.
        EXPECT_EQ(1, observer.Read(observer.stopped));
    }
}

TEST_F(OutputEngineTest, ObserverExceptionsAreLoggedAndFail)
{
    CLogCapture log;
    Start(false);
    m_Observer.throwOnEvent = true;
    CTestPicture picture;
    m_Device->PassVideo(0, picture);
    ASSERT_TRUE(m_Card->CompleteFrame(decklink::kOutputFrameCompleted));
    ASSERT_TRUE(WaitCallbacks());
    // The exception text is logged at level 2 and counts as a failure, after which Stop reports
    // nothing.
    EXPECT_EQ(1u, log.Count(2, L"mmedia::ISessionObserver::OnEvent failed: observer refuses"));
    EXPECT_EQ(1, m_Observer.failed);
    m_Device->Stop();
    EXPECT_EQ(0, m_Observer.stopped);
}

TEST_F(OutputEngineTest, FailedScheduleLeavesNoFrameInFlight)
{
    CSessionRecorder observer;
    // The card's output is still the last one enumerated: HDMI.
    CBlackMagicStreamingDevice::SVideoMode mode = m_Device->Outputs()[1].modes[0];
    // Builds the streaming engine directly on the card device, without the streaming device's
    // Start.
    CBlackMagicStreamingDevice::CVideoStreaming streaming(m_Card->Device(), &observer, mode, 25000);
    Sim().FailCall("IDeckLinkOutput::ScheduleVideoFrame");
    CTestPicture picture;
    try {
        streaming.PassVideo(0, picture);
        FAIL() << "scheduled";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("IDeckLinkOutput::ScheduleVideoFrame failed", e.what());
    }
    // The failed schedule must drop the frame it built, leaving nothing in flight and only the
    // test's reference on the picture.
    EXPECT_EQ(0u, streaming.FramesInFlight());
    EXPECT_EQ(1, picture.refs.load());
}

TEST_F(OutputEngineTest, StereoModeSchedulesLeftFramesWithARightEye)
{
    m_Device->SetCurrentOutput(1);
    m_Device->SetCurrentOutputMediaType(1); // 1080p25 3D
    m_Device->Start(&m_Observer);
    EXPECT_EQ(decklink::kVideoOutputDualStream3D, m_Card->OutputState().videoFlags);
    CTestPicture picture;
    m_Device->PassVideo(1000, picture);
    const auto scheduled = m_Card->ScheduledFrames();
    ASSERT_EQ(1u, scheduled.size());
    base::CSharedComObj<IDeckLinkVideoFrame3DExtensions> left;
    ASSERT_EQ(S_OK, scheduled[0].frame->QueryInterface(decklink::IID_IDeckLinkVideoFrame3DExtensions,
                                                       reinterpret_cast<void**>(left.Receive())));
    EXPECT_EQ(decklink::kVideo3DPackingLeftOnly, left->Get3DPackingFormat());
    base::CSharedComObj<IDeckLinkVideoFrame> right;
    ASSERT_EQ(S_OK, left->GetFrameForRightEye(right.Receive()));
    // Three references: the test's, the left frame's and the right frame's.
    EXPECT_EQ(3, picture.refs.load());
    void* bytes = nullptr;
    right->GetBytes(&bytes);
    // The right eye's bytes are the picture's second plane, at the left frame's width.
    EXPECT_EQ(picture.Plane(1), bytes);
    EXPECT_EQ(scheduled[0].frame->GetWidth(), right->GetWidth());
    base::CSharedComObj<IDeckLinkVideoFrame3DExtensions> rightFace;
    ASSERT_EQ(S_OK, right->QueryInterface(decklink::IID_IDeckLinkVideoFrame3DExtensions,
                                          reinterpret_cast<void**>(rightFace.Receive())));
    EXPECT_EQ(decklink::kVideo3DPackingRightOnly, rightFace->Get3DPackingFormat());
    base::CSharedComObj<IDeckLinkVideoFrame> same;
    ASSERT_EQ(S_OK, rightFace->GetFrameForRightEye(same.Receive()));
    // The right frame's 3D face reports right-only packing and gives itself as the right eye.
    EXPECT_EQ(right.Get(), same.Get());
    void* other = nullptr;
    EXPECT_EQ(E_NOINTERFACE, right->QueryInterface(decklink::IID_IDeckLinkVideoInputFrame, &other));
    IDeckLinkTimecode* timecode = nullptr;
    EXPECT_EQ(E_FAIL, right->GetTimecode(0, &timecode));
    // Every COM reference is dropped before Stop so the picture returns to one reference.
    same.Reset();
    rightFace.Reset();
    right.Reset();
    left.Reset();
    m_Device->Stop();
    EXPECT_EQ(1, picture.refs.load());
}

TEST(OutputAllocator, NeverAllocates)
{
    CBlackMagicStreamingDevice::CAlloc alloc;
    for (int i = 0; i < 3; ++i) {
        void* buffer = &alloc;
        // Every request fails with the same code and nulls the out pointer, while release, commit
        // and decommit all succeed.
        EXPECT_EQ(HRESULT(0x80000002u), alloc.AllocateBuffer(4096, &buffer));
        EXPECT_EQ(nullptr, buffer);
    }
    EXPECT_EQ(S_OK, alloc.ReleaseBuffer(nullptr));
    EXPECT_EQ(S_OK, alloc.Commit());
    EXPECT_EQ(S_OK, alloc.Decommit());
    IUnknown* unknown = nullptr;
    EXPECT_EQ(S_OK, alloc.QueryInterface(decklink::IID_IUnknown, reinterpret_cast<void**>(&unknown)));
    // Release gives 0 after one query, so the allocator starts with no references of its own.
    EXPECT_EQ(0u, unknown->Release());
}

} // namespace
} // namespace decklink_test
