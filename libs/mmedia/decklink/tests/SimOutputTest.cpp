// The simulated card's output side, driven through the card interfaces as a driver would be.
#include "SimFixture.h"

#include <base/SharedComObj.h>

#include <atomic>

namespace decklink_test {
namespace {

using decklink_sim::SOutputAudioSpec;

SCardSpec OutputCard()
{
    // SDI offers the small 1080p25 mode and PAL and takes audio with the default spec. HDMI offers
    // 1080i50 and has no audio entry.
    SCardSpec spec = Card("Out", {});
    spec.intAttributes[decklink::kAttrVideoOutputConnections] =
        decklink::kVideoConnectionSDI | decklink::kVideoConnectionHDMI;
    spec.outputModes[decklink::kVideoConnectionSDI] = {SmallMode(), PalMode()};
    spec.outputModes[decklink::kVideoConnectionHDMI] = {Hd1080i50()};
    spec.outputAudio[decklink::kVideoConnectionSDI] = SOutputAudioSpec{};
    return spec;
}

// Counts completions by result and stop reports; AddRef and Release only count.
class CCompletions : public IDeckLinkVideoOutputCallback, public CRecorder {
public:
    // Refuses every interface. AddRef and Release only count, so the object can sit on the stack.
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_Refs; }
    ULONG Release() override { return --m_Refs; }
    HRESULT ScheduledFrameCompleted(IDeckLinkVideoFrame*, BMDOutputFrameCompletionResult result) override
    {
        // Results are appended in arrival order under the recorder lock.
        Record([&] { results.push_back(result); });
        return S_OK;
    }
    HRESULT ScheduledPlaybackHasStopped() override
    {
        Record([&] { ++stopped; });
        return S_OK;
    }

    std::vector<BMDOutputFrameCompletionResult> results;
    int stopped = 0;

private:
    std::atomic<ULONG> m_Refs{0};
};

// A frame with no bytes that counts its references.
class CCountedFrame : public IDeckLinkVideoFrame {
public:
    HRESULT QueryInterface(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The same counting scheme; refs starts at 1 for the owning array.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    // 64 by 4 in 8-bit YUV at 2 bytes a pixel gives 128 bytes a row, matching SmallMode. GetBytes
    // hands back no buffer.
    long GetWidth() override { return 64; }
    long GetHeight() override { return 4; }
    long GetRowBytes() override { return 128; }
    BMDPixelFormat GetPixelFormat() override { return decklink::kFormat8BitYUV; }
    BMDFrameFlags GetFlags() override { return 0; }
    HRESULT GetBytes(void** buffer) override
    {
        *buffer = nullptr;
        return S_OK;
    }
    HRESULT GetTimecode(BMDTimecodeFormat, IDeckLinkTimecode**) override { return E_FAIL; }
    HRESULT GetAncillaryData(IDeckLinkVideoFrameAncillary**) override { return E_FAIL; }

    std::atomic<ULONG> refs{1};
};

class SimOutputTest : public CSimTest {
protected:
    base::CSharedComObj<IDeckLinkOutput> Output(CSimCard* card)
    {
        base::CSharedComObj<IDeckLinkOutput> output;
        // EXPECT rather than ASSERT: a failed query is reported and an empty holder is returned.
        EXPECT_EQ(
            card->Device()->QueryInterface(decklink::IID_IDeckLinkOutput, reinterpret_cast<void**>(output.Receive())),
            S_OK);
        return output;
    }
    base::CSharedComObj<IDeckLinkConfiguration> Configuration(CSimCard* card)
    {
        base::CSharedComObj<IDeckLinkConfiguration> configuration;
        EXPECT_EQ(card->Device()->QueryInterface(decklink::IID_IDeckLinkConfiguration,
                                                 reinterpret_cast<void**>(configuration.Receive())),
                  S_OK);
        return configuration;
    }
};

// Collects mode codes until Next stops returning S_OK or yields null, releasing each mode on the
// way. With no iterator, the list stays empty.
std::vector<BMDDisplayMode> Modes(IDeckLinkOutput* output)
{
    std::vector<BMDDisplayMode> codes;
    base::CSharedComObj<IDeckLinkDisplayModeIterator> iterator;
    if (output->GetDisplayModeIterator(iterator.Receive()) != S_OK)
        return codes;
    IDeckLinkDisplayMode* mode = nullptr;
    while (iterator->Next(&mode) == S_OK && mode) {
        codes.push_back(mode->GetDisplayMode());
        mode->Release();
    }
    return codes;
}

TEST_F(SimOutputTest, ModesAndAudioFollowTheSelectedOutput)
{
    CSimCard* card = Sim().Plug(OutputCard());
    auto output = Output(card);
    auto configuration = Configuration(card);
    // No output connection is selected yet, so the card lists no modes.
    EXPECT_TRUE(Modes(output.Get()).empty());
    // Component is not among the card's output connections, so selecting it fails.
    EXPECT_NE(configuration->SetInt(decklink::kConfigVideoOutputConnection, decklink::kVideoConnectionComponent), S_OK);

    ASSERT_EQ(configuration->SetInt(decklink::kConfigVideoOutputConnection, decklink::kVideoConnectionSDI), S_OK);
    EXPECT_EQ(Modes(output.Get()), (std::vector<BMDDisplayMode>{decklink::kModeHD1080p25, decklink::kModePAL}));
    // Starts at 9 so the check proves the call wrote a result.
    BMDDisplayModeSupport support = 9;
    // PAL keeps Mode's default formats, which include 8-bit BGRA. SmallMode lists only 8-bit YUV,
    // so the next query reports it unsupported.
    EXPECT_EQ(output->DoesSupportVideoMode(decklink::kModePAL, decklink::kFormat8BitBGRA, 0, &support, nullptr), S_OK);
    EXPECT_EQ(support, decklink::kDisplayModeSupported);
    EXPECT_EQ(output->DoesSupportVideoMode(decklink::kModeHD1080p25, decklink::kFormat8BitBGRA, 0, &support, nullptr),
              S_OK);
    EXPECT_EQ(support, decklink::kDisplayModeNotSupported);
    // The default SDI audio spec accepts 16 channels of 32-bit samples at 48000 Hz.
    EXPECT_EQ(output->EnableAudioOutput(48000, 32, 16, decklink::kAudioOutputStreamTimestamped), S_OK);
    EXPECT_EQ(card->OutputState().audioChannels, 16u);

    ASSERT_EQ(configuration->SetInt(decklink::kConfigVideoOutputConnection, decklink::kVideoConnectionHDMI), S_OK);
    EXPECT_EQ(Modes(output.Get()), (std::vector<BMDDisplayMode>{decklink::kModeHD1080i50}));
    // HDMI has no audio spec, so even two 16-bit channels are refused.
    EXPECT_NE(output->EnableAudioOutput(48000, 16, 2, decklink::kAudioOutputStreamTimestamped), S_OK);
}

TEST_F(SimOutputTest, PlaybackCompletesOnTheManualClockAndFlushesAtStop)
{
    CSimCard* card = Sim().Plug(OutputCard());
    auto output = Output(card);
    ASSERT_EQ(Configuration(card)->SetInt(decklink::kConfigVideoOutputConnection, decklink::kVideoConnectionSDI), S_OK);
    CCompletions completions;
    CCountedFrame frames[3];
    EXPECT_NE(output->ScheduleVideoFrame(&frames[0], 0, 1000, 25000), S_OK); // video output not enabled
    ASSERT_EQ(output->EnableVideoOutput(decklink::kModeHD1080p25, 0), S_OK);
    ASSERT_EQ(output->SetScheduledFrameCompletionCallback(&completions), S_OK);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(output->ScheduleVideoFrame(&frames[i], i * 1000, 1000, 25000), S_OK);
    ASSERT_EQ(output->StartScheduledPlayback(0, 1, 1.0), S_OK);
    // The count is 2: the array's own reference plus the one the card holds while the frame is
    // scheduled.
    EXPECT_EQ(frames[0].refs, 2u);
    ASSERT_EQ(card->ScheduledFrames().size(), 3u);
    EXPECT_EQ(card->ScheduledFrames()[1].time, 1000);

    // Completes one scheduled frame with the given result. The callback arrives on another thread,
    // hence the wait.
    EXPECT_TRUE(card->CompleteFrame(decklink::kOutputFrameDisplayedLate));
    ASSERT_TRUE(completions.WaitFor([&] { return completions.results.size() == 1; }));
    EXPECT_EQ(completions.results[0], decklink::kOutputFrameDisplayedLate);

    // Stopping flushes the two frames still scheduled; each completes as flushed, followed by one
    // stop report.
    ASSERT_EQ(output->StopScheduledPlayback(0, nullptr, 0), S_OK);
    ASSERT_EQ(output->SetScheduledFrameCompletionCallback(nullptr), S_OK); // waits for the flush
    EXPECT_EQ(completions.results,
              (std::vector<BMDOutputFrameCompletionResult>{
                  decklink::kOutputFrameDisplayedLate, decklink::kOutputFrameFlushed, decklink::kOutputFrameFlushed}));
    EXPECT_EQ(completions.stopped, 1);
    // Every reference the card took has been returned.
    for (auto& frame : frames)
        EXPECT_EQ(frame.refs, 1u);
    // Nothing is scheduled any more, so there is no frame to complete.
    EXPECT_FALSE(card->CompleteFrame(decklink::kOutputFrameCompleted));
}

TEST_F(SimOutputTest, FailingCallsAndTheOlderInterface)
{
    CSimCard* card = Sim().Plug(OutputCard());
    auto output = Output(card);
    ASSERT_EQ(Configuration(card)->SetInt(decklink::kConfigVideoOutputConnection, decklink::kVideoConnectionSDI), S_OK);
    // Makes the named card call fail.
    Sim().FailCall("IDeckLinkOutput::EnableVideoOutput");
    EXPECT_EQ(output->EnableVideoOutput(decklink::kModeHD1080p25, 0), E_FAIL);
    // The output is released before the API version changes.
    output.Reset();

    // With this API version, the card answers only the older output interface.
    Sim().SetApiVersion(0x0A0400FF);
    void* face = nullptr;
    EXPECT_EQ(card->Device()->QueryInterface(decklink::IID_IDeckLinkOutput, &face), E_NOINTERFACE);
    ASSERT_EQ(card->Device()->QueryInterface(decklink::IID_IDeckLinkOutput_v9_9, &face), S_OK);
    auto* older = static_cast<IDeckLinkOutput_v9_9*>(face);
    BMDDisplayModeSupport support = 0;
    EXPECT_EQ(older->DoesSupportVideoMode(decklink::kModePAL, decklink::kFormat10BitYUV, 0, &support, nullptr), S_OK);
    EXPECT_EQ(support, decklink::kDisplayModeSupported);
    // The raw QueryInterface handed out a reference that has to be released by hand.
    older->Release();
}

} // namespace
} // namespace decklink_test
