/*
 * Checks the ALSA system on a machine without a sound card. The tests cover listing and the
 * default input, which names are refused at open and which only at Start, that output routing and
 * preview are absent, and that a hot-plug watch can be made.
 */
#include "CAlsaAudioSystem.h"

#include <gtest/gtest.h>

namespace {

// Discards everything and serves as both the sample sink and the device observer.
struct SNoSink : audio::ISampleSink, audio::IDeviceObserver {
    void OnSamples(const audio::SSampleBlock&) override {}
    void OnEnded() override {}
    void OnDeviceEvent(bool, const std::wstring&, const std::wstring&) override {}
};

const audio::SAudioSettings kFloatStereo48k{audio::kFormatLinearPcm, 48000, 2, 32, true, false, false};

// The machines that run the tests have no sound card: ALSA lists what the kernel has and refuses
// what it does not.
TEST(AlsaAudioSystem, ListsCaptureDevicesByCardIdAndRefusesOthers)
{
    audio::CAlsaAudioSystem alsa;
    const auto inputs = alsa.ListInputs();
    for (const audio::SAudioInput& input : inputs)
        EXPECT_EQ(0u, input.uid.find(L"plughw:CARD=")) << "unexpected id";
    // The default input is the first one listed, or empty when none are listed.
    EXPECT_EQ(inputs.empty() ? std::wstring() : inputs.front().uid, alsa.DefaultInputUid());
    SNoSink sink;
    // A name that is not a card id is refused as soon as it is opened.
    EXPECT_THROW(alsa.OpenCapture(L"vl_null_source", kFloatStereo48k, sink), std::runtime_error);
    // A well-formed card id opens, and the missing card fails only at Start; Stop after that
    // failed Start must still work.
    auto stream = alsa.OpenCapture(L"plughw:CARD=NoSuchCard,DEV=0", kFloatStereo48k, sink);
    EXPECT_THROW(stream->Start(), std::runtime_error);
    stream->Stop();
    audio::SAudioSettings planar = kFloatStereo48k;
    planar.isNonInterleaved = true;
    // Non-interleaved settings are refused at open, whatever the device.
    EXPECT_THROW(alsa.OpenCapture(L"plughw:CARD=NoSuchCard,DEV=0", planar, sink), std::runtime_error);
}

TEST(AlsaAudioSystem, HasNoOutputToRoute)
{
    audio::CAlsaAudioSystem alsa;
    int32_t id = 5;
    EXPECT_FALSE(alsa.GetDefaultOutput(id));
    EXPECT_FALSE(alsa.SetDefaultOutput(1));
    EXPECT_TRUE(alsa.SystemDevices().empty());
    // No preview object is returned.
    EXPECT_FALSE(alsa.StartPreview(L"plughw:CARD=X,DEV=0", "out", 1.0f));
    EXPECT_EQ(L"", alsa.InputOnBus("/devices/no/such/usb"));
}

TEST(AlsaAudioSystem, HotplugWatchStartsAndStops)
{
    audio::CAlsaAudioSystem alsa;
    SNoSink observer;
    // Where no udev netlink socket can be opened, WatchDevices throws and the test is skipped.
    try {
        auto watch = alsa.WatchDevices(observer);
        EXPECT_TRUE(watch);
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << "no udev netlink here: " << error.what();
    }
}

} // namespace
