#include "MacTestSupport.h"

#include "mac/MacAudioDeviceManager.h"
#include "mac/MacAudioDevices.h"
#include "mac/MacAudioSystemNotifier.h"

#include "CSharedBufferData.h"

#include <audio/AudioSystemTesting.h>
#include <audio/CSimulatedAudioSystem.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using mac_test::CCaptureObserver;
using mac_test::CManagerObserver;

// The same importance is passed for all three importances that Start takes.
const base::ETaskImportance kImportance = base::ETaskImportance(3);

class MacAudio : public ::testing::Test {
protected:
    // m_Audio is declared before m_Scope, so the scope is built over an already constructed system
    // and is destroyed before it.
    MacAudio() : m_Scope(m_Audio) {}

    mmedia::ICaptureDevice* CreateDevice(const char* uri)
    {
        // The manager that lists the device is released right after creating it, so each device
        // here outlives its manager.
        return mac_test::CreateListedDevice<MacAudioDeviceManager>(uri);
    }

    audio::CSimulatedAudioSystem m_Audio;
    audio_testing::CScopedAudioSystem m_Scope;
};

TEST_F(MacAudio, ScanAndHotplugReportInputsUnderTheWasScheme)
{
    m_Audio.AddInput(L"mic-b", L"Second");
    m_Audio.AddInput(L"mic-a", L"First");
    CManagerObserver observer;
    auto* manager = new MacAudioDeviceManager(&observer);
    // Both scanned inputs are reported during construction, before any wait; mic-a comes first
    // although mic-b was added first.
    ASSERT_EQ(2u, observer.plugs.size());
    EXPECT_EQ("was://mic-a", observer.plugs[0].uri);
    EXPECT_EQ(L"First", observer.plugs[0].name);
    EXPECT_EQ(1u, observer.plugs[0].kind);
    // Of these two, only usb is ever reported, so the two reports after the scan are usb's plug
    // and then its unplug.
    m_Audio.AddInput(L"card", L"Blackmagic");
    m_Audio.AddInput(L"usb", L"USB");
    ASSERT_TRUE(observer.WaitFor([&] { return observer.plugs.size() >= 3; }));
    m_Audio.RemoveInput(L"usb");
    ASSERT_TRUE(observer.WaitFor([&] { return observer.plugs.size() >= 4; }));
    manager->Release();
    ASSERT_EQ(4u, observer.plugs.size());
    EXPECT_EQ("was://usb", observer.plugs[2].uri);
    // An unplug carries only the URI: CManagerObserver records it with kind 0 and an empty name.
    EXPECT_FALSE(observer.plugs[3].plugged);
    EXPECT_EQ("was://usb", observer.plugs[3].uri);
}

TEST_F(MacAudio, CardInputsAreRecognisedByTheirUniqueId)
{
    m_Audio.AddInput(L"AppleHDA_com_blackmagic_design:1", L"DeckLink Audio");
    m_Audio.AddInput(L"mic", L"Mic");
    auto* manager = new MacAudioDeviceManager(nullptr);
    // Only the listed input whose uid carries the card marker passes; an unlisted URI with similar
    // text, and null, both give false.
    EXPECT_TRUE(manager->IsBlackmagicDevice("was://AppleHDA_com_blackmagic_design:1"));
    EXPECT_FALSE(manager->IsBlackmagicDevice("was://mic"));
    EXPECT_FALSE(manager->IsBlackmagicDevice("was://unknown_com_blackmagic"));
    EXPECT_FALSE(manager->IsBlackmagicDevice(nullptr));
    // An unknown URI cannot be captured, and a listed input still cannot be opened as a streaming
    // device.
    EXPECT_THROW(manager->CreateCaptureDevice("was://unknown"), std::runtime_error);
    EXPECT_THROW(manager->CreateStreamingDevice("was://mic"), std::runtime_error);
    manager->Release();
}

TEST_F(MacAudio, OneFloatStereoMediaTypeAt48kHz)
{
    m_Audio.AddInput(L"mic", L"Mic");
    mmedia::ICaptureDevice* device = CreateDevice("was://mic");
    // text is preset to x, so the check below shows that the call clears it.
    std::wstring name, text = L"x", extra;
    device->GetInputMediaTypeDescription(0, name, text, extra);
    EXPECT_EQ(L"48000Hz 2ch", name);
    EXPECT_EQ(L"", text);
    EXPECT_EQ(L"PCM32f", extra);
    // A bad index fails differently in the two calls: the description throws out_of_range, and
    // SetCurrentInputMediaType throws a runtime_error whose message names the index.
    EXPECT_THROW(device->GetInputMediaTypeDescription(1, name, text, extra), std::out_of_range);
    device->SetCurrentInputMediaType(0);
    try {
        device->SetCurrentInputMediaType(3);
        FAIL() << "index 3 accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ("MfCaptureDevice: SetCurrentInputMediaType: Invalid index: 3", error.what());
    }
    std::wstring source;
    // Source 0 is named Default. It has 5 ticks per sample, because 240000 ticks per second
    // divided by 48000 samples per second is 5.
    device->GetAudioSourceName(0, source);
    EXPECT_EQ(L"Default", source);
    mmedia::SAudioFormat format;
    device->GetAudioFormat(format);
    EXPECT_EQ(0x44000002u, format.sampleFormat);
    EXPECT_EQ(5u, format.ticksPerSample);
    // Selecting source -1 clears the sample format code to 0 but leaves ticksPerSample at 5.
    device->SetCurrentAudioSource(-1);
    device->GetAudioFormat(format);
    EXPECT_EQ(0u, format.sampleFormat);
    EXPECT_EQ(5u, format.ticksPerSample);
    mmedia::STimescale timescale;
    device->GetTimescale(timescale);
    EXPECT_EQ(240000u, timescale.ticksPerSecond);
    device->Release();
}

TEST_F(MacAudio, FirstBlockIsDroppedAndTheRestAreStampedFromTheSampleCount)
{
    m_Audio.AddInput(L"mic", L"Mic");
    // The input's sample count starts at 46976. Its first 1024-frame block is therefore [46976,
    // 48000), and the first block delivered starts at sample 48000.
    m_Audio.SetStartTimeValue(L"mic", 48000 - 1024);
    mmedia::ICaptureDevice* device = CreateDevice("was://mic");
    CCaptureObserver observer;
    device->Start(&observer, {}, kImportance, kImportance, kImportance);
    ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('A') >= 2; }));
    device->Stop();
    const auto calls = observer.Calls();
    ASSERT_GE(calls.size(), 4u);
    // The block [46976, 48000) is not delivered; [48000, 49024) is, its event first.
    EXPECT_EQ('E', calls[0].kind);
    // Each event comes before its block and carries the block's end in ticks, (48000 + 1024) * 5 =
    // 245120. The audio call carries the block's start, 48000 * 5 = 240000.
    EXPECT_EQ((48000 + 1024) * 5, calls[0].time);
    EXPECT_EQ('A', calls[1].kind);
    EXPECT_EQ(240000, calls[1].time);
    EXPECT_EQ(1024u, calls[1].samples);
    EXPECT_EQ('E', calls[2].kind);
    EXPECT_EQ((48000 + 2048) * 5, calls[2].time);
    // The second block starts where the first ended, at 245120 ticks, so the stamps follow the
    // running sample count.
    EXPECT_EQ((48000 + 1024) * 5, calls[3].time);
    // The host times of successive events never decrease.
    EXPECT_LE(calls[0].host, calls[2].host);
    // Interleaved float stereo: both channels carry the tone.
    ASSERT_EQ(2048u, observer.audioValues.size());
    // Frame 1 of the delivered block is values 2 and 3. Counting the dropped 1024 frames, it is
    // sample 1025 of the input's 1000 Hz tone of amplitude 0.5.
    EXPECT_FLOAT_EQ(observer.audioValues[2], observer.audioValues[3]);
    EXPECT_NEAR(0.5 * std::sin(2 * M_PI * 1000.0 * (1024 + 1) / 48000), observer.audioValues[2], 1e-6);
    device->Release();
}

TEST_F(MacAudio, TimeGoingBackwardsFailsOnceUntilTheNextStart)
{
    m_Audio.AddInput(L"mic", L"Mic");
    m_Audio.SetStartTimeValue(L"mic", 10000);
    mmedia::ICaptureDevice* device = CreateDevice("was://mic");
    CCaptureObserver observer;
    device->Start(&observer, {}, kImportance, kImportance, kImportance);
    ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('A') >= 1; }));
    // Moving the device time back from the running count is reported as one failure.
    m_Audio.JumpTimeValue(L"mic", 5000);
    ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('F') >= 1; }));
    m_Audio.JumpTimeValue(L"mic", 90000); // forward again: still nothing until Stop and Start
    device->Stop();
    // The audio count is taken after Stop, so the wait below needs a block from the new start.
    const size_t audio = observer.CountOf('A');
    EXPECT_EQ(1u, observer.CountOf('F'));
    // A new Start clears the failed state: audio resumes, and no second failure is reported.
    device->Start(&observer, {}, kImportance, kImportance, kImportance);
    ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('A') > audio; }));
    device->Stop();
    EXPECT_EQ(1u, observer.CountOf('F'));
    device->Release();
}

// An input that goes away while it is captured is reported to the observer as a failure, once;
// a stop is not.
TEST_F(MacAudio, AnInputThatGoesAwayWhileCapturedFailsOnce)
{
    m_Audio.AddInput(L"mic", L"Mic");
    mmedia::ICaptureDevice* device = CreateDevice("was://mic");
    CCaptureObserver observer;
    device->Start(&observer, {}, kImportance, kImportance, kImportance);
    ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('A') >= 1; }));
    device->Stop();
    device->Start(&observer, {}, kImportance, kImportance, kImportance);
    EXPECT_EQ(0u, observer.CountOf('F'));
    m_Audio.RemoveInput(L"mic");
    ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('F') >= 1; }));
    // Once the input is gone, a new Start throws, and the Stop after it adds no second failure.
    EXPECT_THROW(device->Start(&observer, {}, kImportance, kImportance, kImportance), std::runtime_error);
    device->Stop();
    EXPECT_EQ(1u, observer.CountOf('F'));
    device->Release();
}

TEST_F(MacAudio, AnAudioSourceOtherThanTheFirstCapturesNothing)
{
    m_Audio.AddInput(L"mic", L"Mic");
    m_Audio.AddInput(L"other", L"Other");
    mmedia::ICaptureDevice* idle = CreateDevice("was://mic");
    mmedia::ICaptureDevice* busy = CreateDevice("was://other");
    // The first device captures from source 1. Its observer gets no call at all, not even an
    // event, while the other device delivers blocks on the same system.
    idle->SetCurrentAudioSource(1);
    CCaptureObserver idleObserver, busyObserver;
    idle->Start(&idleObserver, {}, kImportance, kImportance, kImportance);
    busy->Start(&busyObserver, {}, kImportance, kImportance, kImportance);
    // Waiting on the busy device gives the idle one the same time to deliver anything.
    ASSERT_TRUE(busyObserver.WaitFor([&] { return busyObserver.CountOf('A') >= 3; }));
    busy->Stop();
    idle->Stop();
    EXPECT_TRUE(idleObserver.Calls().empty());
    idle->Release();
    busy->Release();
}

TEST_F(MacAudio, ReleasingARunningDeviceEndsItsStreamFirst)
{
    m_Audio.AddInput(L"mic", L"Mic");
    mmedia::ICaptureDevice* device = CreateDevice("was://mic");
    CCaptureObserver observer;
    device->Start(&observer, {}, kImportance, kImportance, kImportance);
    ASSERT_TRUE(observer.WaitFor([&] { return observer.CountOf('A') >= 1; }));
    // The simulated system counts open streams: one while capturing, and none right after Release
    // with no Stop in between.
    EXPECT_EQ(1, m_Audio.StreamCount());
    device->Release(); // returns once the delivery thread has ended
    EXPECT_EQ(0, m_Audio.StreamCount());
}

TEST(SharedBufferData, RetainedDataIsTheSameObjectAndWritesCopyOnlyWhileShared)
{
    const uint8_t bytes[4] = {1, 2, 3, 4};
    MediaBufferRef block = MediaBufferRef::Make(4, bytes);
    mmedia::CSharedBufferData* data = mmedia::CSharedBufferData::Create(block, 4);
    mmedia::IData* retained;
    {
        // While input reads through data, data stays alive after its own Release. GetData returns
        // the block's payload without copying.
        mmedia::CDirectDataInput input(*data);
        data->Release();
        EXPECT_EQ(block.Payload(), input.GetData());
        // The retained data is the same object, now held by the caller, so it outlives input.
        retained = input.GetRetainedData();
        EXPECT_EQ(static_cast<mmedia::IData*>(data), retained);
    }
    uint8_t* written = retained->GetData(); // the block is still shared with `block`
    // Asking for writable bytes while the block is still shared yields a copy of its four bytes,
    // so writing to it leaves block unchanged.
    EXPECT_NE(block.Payload(), written);
    EXPECT_EQ(3, written[2]);
    written[0] = 9;
    EXPECT_EQ(1, block.Payload()[0]);
    EXPECT_EQ(written, retained->GetData()); // now private: no further copy
    retained->Release();
}

// Counts default-input changes under CWaiter's mutex. WaitFor predicates run with that mutex held,
// so they read changes directly, while Changes takes the lock itself.
class CDefaultInputObserver : public MacAudioSystemNotifier::IObserver, public mac_test::CWaiter {
public:
    void OnDefaultInputDeviceChanged() override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++changes;
        m_Changed.notify_all();
    }
    int Changes()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return changes;
    }
    int changes = 0;
};

TEST_F(MacAudio, DefaultInputChangesReachTheNotifiersObserver)
{
    m_Audio.AddInput(L"mic", L"Mic");
    // With no default input set yet, the URI is the scheme alone.
    EXPECT_EQ("was://", GetDefaultAudioDeviceUri());
    CDefaultInputObserver observer;
    auto notifier = MacAudioSystemNotifier::Create(&observer);
    m_Audio.SetDefaultInput(L"mic");
    // The change may arrive after SetDefaultInput returns, so the test waits for it.
    ASSERT_TRUE(observer.WaitFor([&] { return observer.changes == 1; }));
    EXPECT_EQ("was://mic", GetDefaultAudioDeviceUri());
    // Once the notifier is destroyed, a further change does not reach the observer, and the count
    // stays 1.
    notifier.reset();
    m_Audio.SetDefaultInput(L"other");
    EXPECT_EQ(1, observer.Changes());
}

// The loopback routing, with the driver's monitor as the captured input.
class MacAudioRouting : public MacAudio {
protected:
    // Output ids in the simulated system; the tests only need them to differ.
    static constexpr int32_t kSpeakers = 7;
    static constexpr int32_t kDriver = 9;

    MacAudioRouting()
    {
        // The monitor input and the driver output share the driver's device name, and that name is
        // how the driver is found.
        m_Audio.AddInput(L"com_VelmoraMixdesk_driver_tap.monitor", kSoundtapDeviceName);
        m_Audio.AddInput(L"mic", L"Mic");
        m_Audio.AddSystemDevice({kSpeakers, L"Monitor of Speakers", L"Speakers", "speakers"});
        m_Audio.AddSystemDevice({kDriver, kSoundtapDeviceName, kSoundtapDeviceName, "com_VelmoraMixdesk_driver_tap"});
        m_Audio.SetDefaultOutputId(kSpeakers);
    }

    void Capture(const char* uri)
    {
        mmedia::ICaptureDevice* device = CreateDevice(uri);
        CaptureWith(*device);
        device->Release();
    }
    void CaptureWith(mmedia::ICaptureDevice& device)
    {
        CCaptureObserver observer;
        device.Start(&observer, {}, kImportance, kImportance, kImportance);
        // The default output and the active previews are sampled between Start and Stop, because
        // Stop restores them.
        m_DuringCapture = m_Audio.DefaultOutputId();
        m_PreviewsDuringCapture = m_Audio.ActivePreviews();
        device.Stop();
    }

    int32_t m_DuringCapture = -1;
    int m_PreviewsDuringCapture = -1;
};

TEST_F(MacAudioRouting, DriverIsFoundByName)
{
    // The driver is found by name, and its uid is that of the monitor input.
    EXPECT_TRUE(IsSoundtapDevicePresent());
    EXPECT_EQ("com_VelmoraMixdesk_driver_tap.monitor", GetSoundtapDeviceUid());
}

TEST_F(MacAudioRouting, CapturingTheDriverSwitchesTheOutputAndRestoresIt)
{
    Capture("was://com_VelmoraMixdesk_driver_tap.monitor");
    EXPECT_EQ(kDriver, m_DuringCapture);
    EXPECT_EQ(1, m_PreviewsDuringCapture);
    // The default output is set twice: to the driver at Start, and back to the speakers at Stop.
    EXPECT_EQ((std::vector<int32_t>{kDriver, kSpeakers}), m_Audio.DefaultOutputSets());
    ASSERT_EQ(1u, m_Audio.PreviewStarts().size());
    // One preview plays the monitor to the former default output, named by its uid, with 1.0 as
    // its third value. No preview remains after Stop.
    EXPECT_EQ(std::make_tuple(std::wstring(L"com_VelmoraMixdesk_driver_tap.monitor"), std::string("speakers"), 1.0f),
              m_Audio.PreviewStarts()[0]);
    EXPECT_EQ(0, m_Audio.ActivePreviews());
    EXPECT_EQ(kSpeakers, m_Audio.DefaultOutputId());
}

TEST_F(MacAudioRouting, DriverAlreadyTheOutputIsLeftAloneAtStartAndStop)
{
    // With the driver already the default output, Start and Stop set no output and start no
    // preview.
    m_Audio.SetDefaultOutputId(kDriver);
    Capture("was://com_VelmoraMixdesk_driver_tap.monitor");
    EXPECT_TRUE(m_Audio.DefaultOutputSets().empty());
    EXPECT_TRUE(m_Audio.PreviewStarts().empty());
    EXPECT_EQ(kDriver, m_Audio.DefaultOutputId());
}

// After one routing has been restored, a capture that found the driver already the default
// output does not restore the device saved by the earlier one.
TEST_F(MacAudioRouting, ARestoredOutputIsForgotten)
{
    mmedia::ICaptureDevice* device = CreateDevice("was://com_VelmoraMixdesk_driver_tap.monitor");
    CaptureWith(*device);
    // The driver is the default before the second capture, so that capture saves nothing and
    // restores nothing.
    m_Audio.SetDefaultOutputId(kDriver); // the user chose the driver meanwhile
    CaptureWith(*device);
    device->Release();
    // Only the first capture's two switches are recorded. The driver stays the default output
    // instead of going back to the speakers saved earlier.
    EXPECT_EQ((std::vector<int32_t>{kDriver, kSpeakers}), m_Audio.DefaultOutputSets());
    EXPECT_EQ(kDriver, m_Audio.DefaultOutputId());
}

TEST_F(MacAudioRouting, OtherInputsNeverTouchTheOutput)
{
    // Capturing an input other than the monitor switches no output and starts no preview.
    Capture("was://mic");
    EXPECT_TRUE(m_Audio.DefaultOutputSets().empty());
    EXPECT_TRUE(m_Audio.PreviewStarts().empty());
}

TEST_F(MacAudioRouting, TheLastDeviceNamedAsTheDriverIsChosen)
{
    // A second output named as the driver, id 11, is added after id 9, and the capture switches to
    // it.
    m_Audio.AddSystemDevice({11, kSoundtapDeviceName, kSoundtapDeviceName, "com_VelmoraMixdesk_driver_two"});
    Capture("was://com_VelmoraMixdesk_driver_tap.monitor");
    EXPECT_EQ(11, m_DuringCapture);
}

TEST_F(MacAudioRouting, UnreadableOutputSwitchesNothing)
{
    // When the default output cannot be read, the capture switches no output and starts no
    // preview.
    m_Audio.SetDefaultOutputReadable(false);
    Capture("was://com_VelmoraMixdesk_driver_tap.monitor");
    EXPECT_TRUE(m_Audio.DefaultOutputSets().empty());
    EXPECT_TRUE(m_Audio.PreviewStarts().empty());
}

TEST_F(MacAudio, WithoutTheDriverNothingIsFound)
{
    m_Audio.AddInput(L"mic", L"Mic");
    // With no input under the driver's name, the driver counts as absent and its uid is returned
    // empty.
    EXPECT_FALSE(IsSoundtapDevicePresent());
    EXPECT_EQ("", GetSoundtapDeviceUid());
}

} // namespace
