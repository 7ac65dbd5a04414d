// The output device: enumeration, selection, time scales, start and the manager's factory.
#include "OutputFixture.h"

#include "CBlackMagicDeviceManager.h"
#include "CBlackMagicStreamingDevice.h"

#include "mmedia/DeviceExceptions.h"

#include <base/SharedComObj.h>

namespace decklink_test {
namespace {

using mmedia::CBlackMagicStreamingDevice;

// Names the model "Out" from OutputCardSpec, index 0.
const char kUri[] = "decklink://{Out}[0]/0";

class StreamingDeviceTest : public CSimTest {
protected:
    CBlackMagicStreamingDevice* Make(CSimCard* card)
    {
        // Returns a new device holding one reference; SDevice releases it.
        return new CBlackMagicStreamingDevice(kUri, base::CSharedComObj<IDeckLink>::Share(card->Device()));
    }
};

// Releases the device when the test scope ends, including after a failed ASSERT.
struct SDevice {
    explicit SDevice(CBlackMagicStreamingDevice* made) : device(made) {}
    ~SDevice() { device->Release(); }
    CBlackMagicStreamingDevice* operator->() const { return device; }
    CBlackMagicStreamingDevice* device;
};

TEST_F(StreamingDeviceTest, OutputsModesAndPixelFormatsAreEnumerated)
{
    SDevice device(Make(Sim().Plug(OutputCardSpec())));
    // The outputs are SDI and HDMI, in that order.
    ASSERT_EQ(2, device->GetOutputCount());
    std::wstring name;
    device->GetOutputName(1, name);
    EXPECT_EQ(L"HDMI", name);
    const auto& sdi = device->Outputs()[0];
    EXPECT_EQ(L"SDI", sdi.name);
    EXPECT_EQ(decklink::kVideoConnectionSDI, sdi.connection);
    struct SRow {
        const wchar_t* name;
        const wchar_t* text;
        int64_t pixelCode;
        int64_t scan;
        int64_t aspect;
    };
    // Four SDI rows come from three modes. NTSC appears as 4:3 and as 16:9. 1080i59.94 appears as
    // native 8-bit YUV and as the converted BGRA, listed as RGB.
    const SRow rows[] = {{L"NTSC 4:3", L"YUV 4:2:2 8-bit", 0x20500010, 2, 0x40003},
                         {L"NTSC 16:9", L"YUV 4:2:2 8-bit", 0x20500010, 2, 0x100009},
                         {L"1080i59.94", L"YUV 4:2:2 8-bit", 0x20500011, 2, 0x100009},
                         {L"1080i59.94", L"RGB 8-bit", 0x10008001, 2, 0x100009}};
    ASSERT_EQ(std::size(rows), sdi.modes.size()); // 23.98 NTSC is never listed
    for (size_t i = 0; i < std::size(rows); ++i) {
        // extra starts non-empty, so the check proves the description clears it.
        std::wstring typeName, text, extra = L"x";
        device->GetOutputMediaTypeDescription(int(i), typeName, text, extra);
        EXPECT_EQ(rows[i].name, typeName) << i;
        EXPECT_EQ(rows[i].text, text) << i;
        EXPECT_TRUE(extra.empty());
        EXPECT_EQ(rows[i].pixelCode, sdi.modes[i].params.pixelCode) << i;
        EXPECT_EQ(rows[i].scan, sdi.modes[i].params.scan) << i;
        EXPECT_EQ(rows[i].aspect, sdi.modes[i].params.aspect) << i;
        EXPECT_EQ(0u, sdi.modes[i].outputFlags);
    }
    // HDMI's single 3D-capable mode yields two entries, plain and 3D; only the 3D one carries the
    // dual-stream output flag.
    const auto& hdmi = device->Outputs()[1];
    ASSERT_EQ(2u, hdmi.modes.size());
    EXPECT_EQ(L"1080p25", hdmi.modes[0].name);
    EXPECT_EQ(L"1080p25 3D", hdmi.modes[1].name);
    EXPECT_EQ(decklink::kVideoOutputDualStream3D, hdmi.modes[1].outputFlags);
    EXPECT_EQ(0x81000000, hdmi.modes[1].params.scan);
    mmedia::STimescale scale;
    // With NTSC selected by default, the scale is that mode's 30000.
    device->GetTimescale(scale);
    EXPECT_EQ(30000u, scale.ticksPerSecond);
}

TEST_F(StreamingDeviceTest, AudioTargetAndTimeScales)
{
    SDevice device(Make(Sim().Plug(OutputCardSpec())));
    // Only SDI has an audio spec, so the default SDI output has one target.
    EXPECT_EQ(1, device->GetAudioTargetCount());
    std::wstring name;
    device->GetAudioTargetName(3, name);
    EXPECT_EQ(L"Embedded", name);
    EXPECT_EQ(0x04000008u, device->Outputs()[0].audioTarget.format);
    // No target is selected until SetCurrentAudioTarget is called.
    EXPECT_EQ(-1, device->GetCurrentAudioTarget());
    try {
        device->SetCurrentAudioTarget(1);
        FAIL() << "target 1 accepted";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ("Audio Target index out of range", e.what());
    }
    // Selecting 1080i59.94 with the audio target changes the time scale to 240000 ticks a second.
    // A frame becomes 8008 ticks, still 1001/30000 seconds (8008/240000), and 5 ticks a sample is
    // 48000 samples a second.
    device->SetCurrentOutputMediaType(2); // 1080i59.94
    device->SetCurrentAudioTarget(0);
    mmedia::SVideoChannelParams params;
    device->GetVideoChannelParams(params);
    mmedia::STimescale scale;
    device->GetTimescale(scale);
    EXPECT_EQ(240000u, scale.ticksPerSecond);
    EXPECT_EQ(8008, params.frameDuration);
    mmedia::SAudioFormat format;
    device->GetAudioFormat(format);
    EXPECT_EQ(0x04000008u, format.sampleFormat);
    EXPECT_EQ(5u, format.ticksPerSample);

    // A negative index clears the selection instead of throwing. The format is zeroed and the
    // scale falls back to the mode's 30000.
    device->SetCurrentAudioTarget(-7);
    EXPECT_EQ(-1, device->GetCurrentAudioTarget());
    device->GetAudioFormat(format);
    EXPECT_EQ(0u, format.sampleFormat);
    EXPECT_EQ(0u, format.ticksPerSample);
    device->GetTimescale(scale);
    EXPECT_EQ(30000u, scale.ticksPerSecond);
}

TEST_F(StreamingDeviceTest, OutputWithoutAudioHasNoTargetToSelect)
{
    SDevice device(Make(Sim().Plug(OutputCardSpec())));
    // HDMI carries no audio, so there is no target 0.
    device->SetCurrentOutput(1);
    std::wstring name = L"x";
    device->GetAudioTargetName(0, name);
    EXPECT_TRUE(name.empty());
    EXPECT_THROW(device->SetCurrentAudioTarget(0), std::out_of_range);
    EXPECT_EQ(-1, device->GetCurrentAudioTarget());
    mmedia::STimescale scale;
    device->GetTimescale(scale);
    // HDMI's small mode runs at 1000/25000, hence a scale of 25000.
    EXPECT_EQ(25000u, scale.ticksPerSecond);
}

TEST_F(StreamingDeviceTest, IndexesOutOfRangeAreRefusedAndLeaveTheSelection)
{
    SDevice device(Make(Sim().Plug(OutputCardSpec())));
    struct SCase {
        std::function<void()> call;
        const char* text;
    };
    std::wstring a, b, c;
    // SDI has two outputs and four media types, so 2 and 4 are the first bad indexes. The getters
    // throw too, but their messages are not checked.
    const SCase cases[] = {
        {[&] { device->SetCurrentOutput(2); }, "Media Output index out of range"},
        {[&] { device->SetCurrentOutput(-1); }, "Media Output index out of range"},
        {[&] { device->SetCurrentOutputMediaType(4); }, "Media Type index out of range"},
        {[&] { device->SetCurrentOutputMediaType(-1); }, "Media Type index out of range"},
        {[&] { device->GetOutputName(2, a); }, nullptr},
        {[&] { device->GetOutputMediaTypeDescription(4, a, b, c); }, nullptr},
    };
    for (const auto& entry : cases) {
        try {
            entry.call();
            ADD_FAILURE() << "accepted";
        } catch (const std::out_of_range& e) {
            if (entry.text) {
                EXPECT_STREQ(entry.text, e.what());
            }
        }
    }
    // Every refused call left output 0 and media type 0 selected.
    EXPECT_EQ(0, device->GetCurrentOutput());
    EXPECT_EQ(0, device->GetCurrentOutputMediaType());
}

TEST_F(StreamingDeviceTest, BusyHalfDuplexCardIsRefused)
{
    // Both runs mark the card busy; only the run without full duplex has its start refused.
    for (bool fullDuplex : {false, true}) {
        Sim().Reset();
        SCardSpec spec = OutputCardSpec();
        spec.intConfiguration[decklink::kConfigDeviceBusyState] = 1;
        spec.flagAttributes[decklink::kAttrSupportsFullDuplex] = fullDuplex;
        CSimCard* card = Sim().Plug(spec);
        SDevice device(Make(card));
        CSessionRecorder observer;
        if (!fullDuplex) {
            try {
                device->Start(&observer);
                FAIL() << "busy card started";
            } catch (const mmedia::CDeviceBusy& e) {
                EXPECT_EQ(std::string("streaming device \"") + kUri + "\" busy", e.what());
            }
            // A refused start leaves playback off.
            EXPECT_FALSE(card->OutputState().playing);
            continue;
        }
        device->Start(&observer);
        EXPECT_TRUE(card->OutputState().playing);
        // Start selects the SDI connection and sets the output conversion mode to the value of
        // kVideoInputConversionNone.
        EXPECT_EQ(decklink::kVideoConnectionSDI, card->ConfigurationInt(decklink::kConfigVideoOutputConnection));
        EXPECT_EQ(int64_t(decklink::kVideoInputConversionNone),
                  card->ConfigurationInt(decklink::kConfigVideoOutputConversionMode));
        device->Stop();
    }
}

TEST_F(StreamingDeviceTest, FailedStartUndoesThePlayback)
{
    // Each call is made to fail in turn, both with and without an audio target.
    const char* calls[] = {"IDeckLinkOutput::StartScheduledPlayback", "IDeckLinkOutput::EnableVideoOutput",
                           "IDeckLinkOutput::SetScheduledFrameCompletionCallback"};
    for (const char* call : calls) {
        for (bool audio : {false, true}) {
            Sim().Reset();
            CSimCard* card = Sim().Plug(OutputCardSpec());
            SDevice device(Make(card));
            if (audio)
                device->SetCurrentAudioTarget(0);
            Sim().FailCall(call);
            CSessionRecorder observer;
            // After any of these failures the card has no mode, audio, playback, callback or
            // allocator. The observer gets one stop report, and the device refuses pictures.
            EXPECT_THROW(device->Start(&observer), std::runtime_error) << call;
            const auto state = card->OutputState();
            EXPECT_EQ(0u, state.videoMode) << call;
            EXPECT_EQ(0u, state.audioChannels) << call;
            EXPECT_FALSE(state.playing || state.callback || state.allocator) << call;
            EXPECT_EQ(1, observer.stopped) << call;
            CTestPicture picture;
            EXPECT_THROW(device->PassVideo(0, picture), std::logic_error);
        }
    }
}

TEST_F(StreamingDeviceTest, CardWithoutOutputModesIsRefused)
{
    SCardSpec spec = OutputCardSpec();
    // No connection has output modes, so construction itself throws.
    spec.outputModes.clear();
    CSimCard* card = Sim().Plug(spec);
    try {
        Make(card);
        FAIL() << "made";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("DeckLink device has no outputs", e.what());
    }
}

class StreamingFactoryTest : public CSimTest, public ::testing::WithParamInterface<int64_t> {};

// The manager builds the device over the current interfaces or through the adapter.
TEST_P(StreamingFactoryTest, ManagerBuildsAPlayingDevice)
{
    // Runs once for each of the three API versions listed where the suite is instantiated.
    Sim().SetApiVersion(GetParam());
    SCardSpec spec = OutputCardSpec();
    spec.intAttributes[decklink::kAttrTopologicalId] = 3;
    CSimCard* card = Sim().Plug(spec);
    CPlugObserver plugs;
    // The manager reports the card that is already plugged through plugs while it is being
    // constructed.
    auto* manager = new mmedia::CBlackMagicDeviceManager(&plugs, "decklink://");
    ASSERT_EQ(1u, plugs.Plugged());
    mmedia::IStreamingDevice* device = manager->CreateStreamingDevice(plugs.plugged[0].uri.c_str());
    EXPECT_EQ(2, device->GetOutputCount());
    device->SetCurrentAudioTarget(0);
    CSessionRecorder observer;
    device->Start(&observer);
    EXPECT_TRUE(card->OutputState().playing);
    // Target 0 is the embedded SDI audio with 8 channels.
    EXPECT_EQ(8u, card->OutputState().audioChannels);
    device->Stop();
    // The stop report is read under the recorder lock.
    EXPECT_EQ(1, observer.Read(observer.stopped));
    device->Release();
    manager->Release();
}

INSTANTIATE_TEST_SUITE_P(Versions, StreamingFactoryTest, ::testing::Values(0x0B000000, 0x0A0400FF, 0x09000000));

} // namespace
} // namespace decklink_test
