/*
 * Tests the capture device over simulated cards. The tests cover the media types listed per
 * display mode, aspect and pixel format, and the detection sets that map a detected mode to types.
 * They also cover audio sources and the time base they set, selections kept per input,
 * out-of-range setters, and failures when building or starting. Each device is built through the
 * fixture's Open and wrapped in SDevice, which releases it at scope end.
 */
#include "SimFixture.h"

#include "CBlackMagicCaptureDevice.h"
#include "mmedia/DeviceExceptions.h"

namespace decklink_test {
namespace {

using mmedia::CBlackMagicCaptureDevice;

class CaptureDeviceTest : public CSimTest {
protected:
    // A device built on `card` as the manager builds it for current drivers.
    CBlackMagicCaptureDevice* Open(CSimCard* card, const std::string& uri = "decklink://{Card}[0]/0")
    {
        return new CBlackMagicCaptureDevice(uri, base::CSharedComObj<IDeckLink>::Share(card->Device()), true);
    }

    std::vector<std::wstring> TypeNames(mmedia::ICaptureDevice* device)
    {
        std::vector<std::wstring> names;
        for (int i = 0; i < device->GetInputMediaTypeCount(); ++i) {
            std::wstring name, text, extra;
            device->GetInputMediaTypeDescription(i, name, text, extra);
            // Each entry reads name|text, with |extra appended only when extra is not empty.
            names.push_back(name + L"|" + text + (extra.empty() ? L"" : L"|" + extra));
        }
        return names;
    }
};

struct SDevice {
    explicit SDevice(CBlackMagicCaptureDevice* d) : device(d) {}
    // The device is reference counted, so it is released rather than deleted.
    ~SDevice() { device->Release(); }
    CBlackMagicCaptureDevice* operator->() const { return device; }
    CBlackMagicCaptureDevice* device;
};

TEST_F(CaptureDeviceTest, PalInThreePixelFormatsGivesSixMediaTypes)
{
    SDevice device(Open(Sim().Plug(Card("Card", {PalMode()}))));
    // Three pixel formats times two aspects give six types, grouped by pixel format with 4:3
    // before 16:9.
    EXPECT_EQ(
        (std::vector<std::wstring>{L"PAL 4:3|YUV 4:2:2 8-bit", L"PAL 16:9|YUV 4:2:2 8-bit", L"PAL 4:3|YUV 4:2:2 10-bit",
                                   L"PAL 16:9|YUV 4:2:2 10-bit", L"PAL 4:3|RGB 8-bit", L"PAL 16:9|RGB 8-bit"}),
        TypeNames(device.device));
    mmedia::SVideoChannelParams params;
    device->SetCurrentInputMediaType(0);
    device->GetVideoChannelParams(params);
    EXPECT_EQ(0x20500010, params.pixelCode);
    EXPECT_EQ(1, params.scan);
    EXPECT_EQ(720, params.width);
    EXPECT_EQ(576, params.height);
    EXPECT_EQ(0x40003, params.aspect);
    // Type 3 is 16:9 10-bit, so both the pixel code and the aspect differ from type 0.
    device->SetCurrentInputMediaType(3);
    device->GetVideoChannelParams(params);
    EXPECT_EQ(0x20500100, params.pixelCode);
    EXPECT_EQ(0x100009, params.aspect);
}

TEST_F(CaptureDeviceTest, NtscTwentyThreeIsNeverAMediaType)
{
    SDisplayModeSpec nt23 = Mode(decklink::kModeNTSC2398, u"NTSC 23.98", 720, 486, decklink::kLowerFieldFirst, 2);
    SDevice device(Open(Sim().Plug(Card("Card", {nt23, Hd1080p25()}))));
    // The 23.98 NTSC mode adds no type. 1080p25's three formats give three, and with no selection
    // the first of them is reported.
    EXPECT_EQ(3, device->GetInputMediaTypeCount());
    mmedia::SVideoChannelParams params;
    device->GetVideoChannelParams(params);
    EXPECT_EQ(0x20500011, params.pixelCode);
    EXPECT_EQ(0, params.scan);
}

TEST_F(CaptureDeviceTest, SdiCardsFindProgressiveTypesUnderTheInterlacedTwin)
{
    CSimCard* card = Sim().Plug(Card("DeckLink SDI", {Hd1080p25(), Hd1080i50()}));
    SDevice sdi(Open(card, "decklink://{DeckLink SDI}[0]/0"));
    const auto& yuv = sdi->Inputs()[0].detection[0];
    // On a card named DeckLink SDI, detecting either 1080 mode offers the same type set, so
    // progressive types are found under the interlaced mode.
    EXPECT_EQ((std::set<int>{0, 1, 3, 4}), yuv.at(decklink::kModeHD1080i50));
    EXPECT_EQ((std::set<int>{0, 1, 3, 4}), yuv.at(decklink::kModeHD1080p25));
    EXPECT_EQ((std::set<int>{2, 5}), sdi->Inputs()[0].detection[1].at(decklink::kModeHD1080p25));

    // The same card with another model name in the URI, where the interlaced mode offers a smaller
    // set.
    SDevice other(Open(card, "decklink://{DeckLink SDI 4K}[0]/0"));
    EXPECT_EQ((std::set<int>{3, 4}), other->Inputs()[0].detection[0].at(decklink::kModeHD1080i50));
}

TEST_F(CaptureDeviceTest, ThreeDModesAddStereoTypesAfterTheFlatOnes)
{
    SDisplayModeSpec mode = Hd1080p25(decklink::kDisplayModeSupports3D);
    mode.pixelFormats = {decklink::kFormat8BitYUV};
    SDevice device(Open(Sim().Plug(Card("Card", {mode, PalMode()}))));
    const auto names = TypeNames(device.device);
    // Each 3D mode lists a stereo type right after its flat one. The single format of 1080p25
    // gives two types, and PAL's six follow.
    ASSERT_EQ(8u, names.size());
    EXPECT_EQ(L"1080p25|YUV 4:2:2 8-bit", names[0]);
    EXPECT_EQ(L"1080p25 3D|YUV 4:2:2 8-bit", names[1]);
    mmedia::SVideoChannelParams params;
    device->SetCurrentInputMediaType(1);
    device->GetVideoChannelParams(params);
    EXPECT_EQ(0x81000000, params.scan);
    const auto& input = device->Inputs()[0];
    EXPECT_EQ((std::set<int>{0, 1}), input.detection[0].at(decklink::kModeHD1080p25));
    // Detection entry 2 offers only the stereo type, while entry 0 offers both.
    EXPECT_EQ((std::set<int>{1}), input.detection[2].at(decklink::kModeHD1080p25));
    EXPECT_EQ(3u, input.mediaTypes[1].inputFlags);
}

TEST_F(CaptureDeviceTest, AudioSelectionSetsTheTimeBase)
{
    SDevice device(Open(Sim().Plug(Card("Card", {Hd1080p25()}))));
    mmedia::STimescale timescale;
    mmedia::SAudioFormat audio;
    mmedia::SVideoChannelParams params;
    device->GetTimescale(timescale);
    // With no audio source the base is 25000 ticks a second. Selecting one switches to 1200000
    // ticks: 25 per sample at 48000 samples a second and 48000 per picture at 25 pictures a
    // second.
    EXPECT_EQ(25000u, timescale.ticksPerSecond);
    device->SetCurrentAudioSource(0);
    device->GetTimescale(timescale);
    device->GetAudioFormat(audio);
    device->GetVideoChannelParams(params);
    EXPECT_EQ(1200000u, timescale.ticksPerSecond);
    EXPECT_EQ(0x04000008u, audio.sampleFormat);
    EXPECT_EQ(25u, audio.ticksPerSample);
    EXPECT_EQ(48000, params.frameDuration);
    // A negative index clears the selection instead of throwing and brings back the silent time
    // base.
    device->SetCurrentAudioSource(-5);
    device->GetTimescale(timescale);
    device->GetAudioFormat(audio);
    EXPECT_EQ(-1, device->GetCurrentAudioSource());
    EXPECT_EQ(25000u, timescale.ticksPerSecond);
    EXPECT_EQ(0u, audio.sampleFormat);
    EXPECT_EQ(0u, audio.ticksPerSample);
}

TEST_F(CaptureDeviceTest, AudioSourcesFollowConnectionAndModel)
{
    struct SCase {
        std::string uri;
        int64_t connections;
        uint32_t embedded; // format code of the embedded source
    };
    // Each case varies the model name in the URI and the number of input connections. Only the
    // embedded source's format changes; the other two sources stay fixed.
    const SCase cases[] = {{"decklink://{DeckLink 4K Extreme}[0]/0", 1, 0x04000010},
                           {"decklink://{Card}[0]/0", 1, 0x04000008},
                           {"decklink://{DeckLink Studio}[0]/0", 2, 0x04000002},
                           {"decklink://{Card}[0]/0", 2, 0x04000008}};
    for (const SCase& c : cases) {
        SCardSpec spec = Card("Card", {Hd1080p25()});
        spec.intAttributes[decklink::kAttrVideoInputConnections] = c.connections;
        SDevice device(Open(Sim().Plug(spec), c.uri));
        ASSERT_EQ(3, device->GetAudioSourceCount()) << c.uri;
        std::wstring name;
        device->GetAudioSourceName(0, name);
        EXPECT_EQ(L"Embedded", name);
        EXPECT_EQ(c.embedded, device->Inputs()[0].audioSources[0].format) << c.uri;
        EXPECT_EQ(0x04000002u, device->Inputs()[0].audioSources[1].format);
        EXPECT_EQ(0x04000008u, device->Inputs()[0].audioSources[2].format);
    }
    // A card with only 16-bit samples and only embedded audio connections lists a single source.
    SCardSpec small = Card("Card", {Hd1080p25()});
    small.sampleTypes = {decklink::kAudioSampleType16bit};
    small.audioConnections = decklink::kAudioConnectionEmbedded;
    SDevice device(Open(Sim().Plug(small)));
    ASSERT_EQ(1, device->GetAudioSourceCount());
    EXPECT_EQ(0x02000008u, device->Inputs()[0].audioSources[0].format);
}

TEST_F(CaptureDeviceTest, EachInputKeepsItsOwnSelection)
{
    SCardSpec spec = Card("Card", {PalMode(), Hd1080p25()});
    // Two connection bits give two inputs, the second named HDMI.
    spec.intAttributes[decklink::kAttrVideoInputConnections] = 1 | 2;
    SDevice device(Open(Sim().Plug(spec)));
    ASSERT_EQ(2, device->GetInputCount());
    std::wstring name;
    device->GetInputName(1, name);
    EXPECT_EQ(L"HDMI", name);
    // The choices made on input 0 are stored with it. Input 1 starts at type 0 with no audio, and
    // returning to input 0 brings them back.
    device->SetCurrentInputMediaType(7);
    device->SetCurrentAudioSource(1);
    device->SetCurrentInput(1);
    EXPECT_EQ(0, device->GetCurrentInputMediaType());
    EXPECT_EQ(-1, device->GetCurrentAudioSource());
    device->SetCurrentInput(0);
    EXPECT_EQ(7, device->GetCurrentInputMediaType());
    EXPECT_EQ(1, device->GetCurrentAudioSource());
}

TEST_F(CaptureDeviceTest, SettersRefuseIndexesOutOfRange)
{
    SDevice device(Open(Sim().Plug(Card("Card", {PalMode()}))));
    // A valid selection made first, so the test can show that a refused call leaves it unchanged.
    device->SetCurrentInputMediaType(2);
    const struct {
        std::function<void()> call;
        const char* text;
    } cases[] = {
        {[&] { device->SetCurrentInputMediaType(6); }, "Media Type index out of range"},
        {[&] { device->SetCurrentInputMediaType(-1); }, "Media Type index out of range"},
        {[&] { device->SetCurrentInput(1); }, "Media Input index out of range"},
        {[&] { device->SetCurrentAudioSource(3); }, "Audio Source index out of range"},
    };
    // Each setter must throw std::out_of_range with its own text; a call that returns is a
    // failure. PAL gives six types, so 6 and -1 are out of range.
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.text;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(c.text, e.what());
        }
    }
    EXPECT_EQ(2, device->GetCurrentInputMediaType());
    EXPECT_EQ(-1, device->GetCurrentAudioSource());
}

TEST_F(CaptureDeviceTest, MetadataOnlyOnTenBitTypesAndChannelZero)
{
    SDevice device(Open(Sim().Plug(Card("Card", {Hd1080p25()}))));
    mmedia::SMetadataFormat format;
    mmedia::STimescale timescale;
    // Type 0 has no metadata, so even channel 0 is refused. After selecting type 1, metadata
    // exists on channel 0 only.
    EXPECT_THROW(device->GetMetadataFormat(0, format), std::out_of_range);
    device->SetCurrentInputMediaType(1);
    device->GetTimescale(timescale);
    EXPECT_EQ(1, timescale.hasMetadata);
    device->GetMetadataFormat(0, format);
    EXPECT_EQ(0x10100, format.format);
    EXPECT_THROW(device->GetMetadataFormat(1, format), std::out_of_range);
}

TEST_F(CaptureDeviceTest, ConstructionFailures)
{
    SCardSpec none = Card("Card", {PalMode()});
    none.intAttributes[decklink::kAttrVideoInputConnections] = 0;
    // Zero input connections and a card with no display modes both make construction throw
    // std::runtime_error. The second case also checks the text.
    EXPECT_THROW(Open(Sim().Plug(none)), std::runtime_error);
    SCardSpec empty = Card("Card", {});
    try {
        Open(Sim().Plug(empty));
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("DeckLink device has no inputs", e.what());
    }
}

TEST_F(CaptureDeviceTest, BusyCardRefusesToStartUnlessFullDuplex)
{
    SCardSpec busy = Card("Card", {PalMode()});
    // A busy state of 1 makes Start throw CDeviceBusy naming the URI, unless the card reports full
    // duplex support.
    busy.intConfiguration[decklink::kConfigDeviceBusyState] = 1;
    CNullObserver observer;
    SDevice device(Open(Sim().Plug(busy)));
    try {
        device->Start(&observer, {}, base::eTaskImportanceCritical, base::eTaskImportanceCritical,
                      base::eTaskImportanceCritical);
        ADD_FAILURE();
    } catch (const mmedia::CDeviceBusy& e) {
        EXPECT_STREQ("capture device \"decklink://{Card}[0]/0\" busy", e.what());
    }
    busy.flagAttributes[decklink::kAttrSupportsFullDuplex] = true;
    CSimCard* duplex = Sim().Plug(busy);
    SDevice other(Open(duplex));
    other->Start(&observer, {}, base::eTaskImportanceCritical, base::eTaskImportanceCritical,
                 base::eTaskImportanceCritical);
    EXPECT_TRUE(duplex->IsStreaming());
    // Starting also sets the card's input conversion mode to none.
    EXPECT_EQ(FourCC("none"), duplex->ConfigurationInt(decklink::kConfigVideoInputConversionMode));
    other->Stop();
    // Stopping twice must not throw, and afterwards the card neither streams nor has a pixel
    // format enabled.
    other->Stop();
    EXPECT_FALSE(duplex->IsStreaming());
    EXPECT_EQ(0u, duplex->EnabledPixelFormat());
}

TEST_F(CaptureDeviceTest, StartFailuresLeaveTheDeviceStopped)
{
    CNullObserver observer;
    const char* calls[] = {"IDeckLinkInput::StartStreams", "IDeckLinkInput::EnableAudioInput",
                           "IDeckLinkInput::SetCallback", "IDeckLinkInput::SetVideoInputFrameMemoryAllocator"};
    // Each listed call fails in turn on a fresh simulator. Start must throw and undo every step
    // already taken: streaming, allocator, video format and audio channels.
    for (const char* call : calls) {
        Sim().Reset();
        CSimCard* card = Sim().Plug(Card("Card", {PalMode()}));
        SDevice device(Open(card));
        // An audio source is selected so that EnableAudioInput is reached and its failure can be
        // tested.
        device->SetCurrentAudioSource(0);
        Sim().FailCall(call);
        EXPECT_THROW(device->Start(&observer, {}, base::eTaskImportanceCritical, base::eTaskImportanceCritical,
                                   base::eTaskImportanceCritical),
                     std::runtime_error)
            << call;
        EXPECT_FALSE(card->IsStreaming()) << call;
        EXPECT_FALSE(card->HasAllocator()) << call;
        EXPECT_EQ(0u, card->EnabledPixelFormat()) << call;
        EXPECT_EQ(0u, card->EnabledAudioChannels()) << call;
    }
}

} // namespace
} // namespace decklink_test
