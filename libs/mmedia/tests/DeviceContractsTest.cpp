/*
 * Pins the shared device contracts: how a device URI splits into scheme and id, the texts and base
 * classes of the device exceptions, the sample-format code helpers, and two shared null objects.
 * CNoCaptureDevice throws CDeviceNotExist from every query and from Start, while Stop, AddRef and
 * Release throw nothing. CEmptyData is one shared instance whose data pointer is null.
 */
#include "mmedia/CNoCaptureDevice.h"
#include "mmedia/DeviceExceptions.h"
#include "mmedia/DeviceFormats.h"
#include "mmedia/DeviceUri.h"
#include "mmedia/IData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using mmedia::CNoCaptureDevice;
using mmedia::ICaptureDevice;

TEST(DeviceUri, SchemeIsTheTextBeforeTheFirstSeparator)
{
    std::string scheme, id;
    // The split is at the first "://" only; braces, brackets and slashes later in the text stay in
    // the id.
    ASSERT_TRUE(mmedia::SplitDeviceUri("decklink://{DeckLink Duo (2)}[0]/1", scheme, id));
    EXPECT_EQ("decklink", scheme);
    EXPECT_EQ("{DeckLink Duo (2)}[0]/1", id);
    ASSERT_TRUE(mmedia::SplitDeviceUri("was://a://b", scheme, id));
    EXPECT_EQ("was", scheme);
    EXPECT_EQ("a://b", id);
    ASSERT_TRUE(mmedia::SplitDeviceUri("display://", scheme, id));
    EXPECT_EQ("display", scheme);
    EXPECT_EQ("", id);
}

TEST(DeviceUri, TextWithoutSeparatorNamesNoDevice)
{
    // The outputs are preset, so the checks below prove that a failed split leaves them untouched.
    std::string scheme = "kept", id = "kept";
    EXPECT_FALSE(mmedia::SplitDeviceUri("decklink", scheme, id));
    // A single slash is no separator, and an empty or null text fails as well.
    EXPECT_FALSE(mmedia::SplitDeviceUri("decklink:/x", scheme, id));
    EXPECT_FALSE(mmedia::SplitDeviceUri("", scheme, id));
    EXPECT_FALSE(mmedia::SplitDeviceUri(nullptr, scheme, id));
    EXPECT_EQ("kept", scheme);
    EXPECT_EQ("kept", id);
}

TEST(DeviceExceptions, TextsAndHierarchy)
{
    const mmedia::CDeviceNotExist missing;
    EXPECT_STREQ("no such multimedia device", missing.what());
    // CDeviceNotExist is a CDeviceNA, so a handler for the wider type catches it.
    EXPECT_NE(nullptr, dynamic_cast<const mmedia::CDeviceNA*>(&missing));

    const mmedia::CDeviceBusy busy("decklink://{DeckLink Mini Recorder}[0]/0");
    EXPECT_STREQ("capture device \"decklink://{DeckLink Mini Recorder}[0]/0\" busy", busy.what());
    // By default the text says capture device, and STREAMING changes that word; CDeviceBusy is
    // also a std::runtime_error.
    const mmedia::CDeviceBusy output("decklink://x", mmedia::CDeviceBusy::STREAMING);
    EXPECT_STREQ("streaming device \"decklink://x\" busy", output.what());
    EXPECT_NE(nullptr, dynamic_cast<const std::runtime_error*>(&output));
}

TEST(DeviceFormats, SampleFormatCodes)
{
    // The channel count is OR-ed into the format code: FLOAT32 | 2 gives 2 channels of 4 bytes,
    // and INT24 | 8 gives 3 bytes a sample.
    EXPECT_EQ(2u, mmedia::AudioSampleFormatChannels(mmedia::AUDIO_SAMPLE_FORMAT_FLOAT32 | 2));
    EXPECT_EQ(4u, mmedia::AudioSampleFormatBytesPerSample(mmedia::AUDIO_SAMPLE_FORMAT_FLOAT32 | 2));
    // Raw codes go through the same helpers as codes built from the named constants.
    EXPECT_TRUE(mmedia::AudioSampleFormatIsFloat(0x44000002));
    EXPECT_EQ(3u, mmedia::AudioSampleFormatBytesPerSample(mmedia::AUDIO_SAMPLE_FORMAT_INT24 | 8));
    EXPECT_FALSE(mmedia::AudioSampleFormatIsFloat(0x04000006));
    EXPECT_EQ(6u, mmedia::AudioSampleFormatChannels(0x04000006));
}

TEST(CNoCaptureDevice, EveryQueryAndStartThrowsDeviceNotExist)
{
    ICaptureDevice& device = CNoCaptureDevice::Instance();
    std::wstring a, b, c;
    mmedia::STimescale timescale;
    mmedia::SVideoChannelParams params;
    mmedia::SAudioFormat audio;
    mmedia::SMetadataFormat metadata;
    // Each call sits in a lambda run under SCOPED_TRACE, so a failure names the index of the call
    // that did not throw. The -5 and the null observer show that the device throws CDeviceNotExist
    // whatever the arguments.
    const std::vector<std::function<void()>> calls = {
        [&] { device.GetInputCount(); },
        [&] { device.GetInputName(0, a); },
        [&] { device.GetCurrentInput(); },
        [&] { device.SetCurrentInput(0); },
        [&] { device.GetAudioSourceCount(); },
        [&] { device.GetAudioSourceName(0, a); },
        [&] { device.GetCurrentAudioSource(); },
        [&] { device.SetCurrentAudioSource(-5); },
        [&] { device.GetInputMediaTypeCount(); },
        [&] { device.GetInputMediaTypeDescription(0, a, b, c); },
        [&] { device.GetCurrentInputMediaType(); },
        [&] { device.SetCurrentInputMediaType(0); },
        [&] { device.GetTimescale(timescale); },
        [&] { device.GetVideoChannelParams(params); },
        [&] { device.GetAudioFormat(audio); },
        [&] { device.GetMetadataFormat(0, metadata); },
        [&] {
            device.Start(nullptr, {}, base::eTaskImportanceCritical, base::eTaskImportanceCritical,
                         base::eTaskImportanceCritical);
        },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        try {
            calls[i]();
            ADD_FAILURE() << "no exception";
        } catch (const mmedia::CDeviceNotExist& e) {
            EXPECT_STREQ("no such multimedia device", e.what());
        }
    }
}

TEST(CNoCaptureDevice, StopAddRefAndReleaseSucceedSilently)
{
    ICaptureDevice& device = CNoCaptureDevice::Instance();
    // Instance returns the same object every time, and two Releases after one AddRef do not throw.
    EXPECT_EQ(&device, &CNoCaptureDevice::Instance());
    EXPECT_NO_THROW(device.AddRef());
    EXPECT_NO_THROW(device.Release());
    EXPECT_NO_THROW(device.Release());
    EXPECT_NO_THROW(device.Stop());
}

TEST(CEmptyData, SharedAndWithoutBytes)
{
    // The same instance is shared by every caller, and GetData is null both through the IData view
    // and through the concrete type.
    mmedia::CEmptyData& empty = mmedia::CEmptyData::Instance();
    EXPECT_EQ(&empty, &mmedia::CEmptyData::Instance());
    empty.AddRef();
    empty.Release();
    const mmedia::IData& view = empty;
    EXPECT_EQ(nullptr, view.GetData());
    EXPECT_EQ(nullptr, empty.GetData());
}

} // namespace
