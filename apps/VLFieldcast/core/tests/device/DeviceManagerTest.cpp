/*
 * Checks how CDeviceManager routes capture and streaming URIs by their scheme prefix, and what
 * BuildDeviceInfo derives from each plug that CPlugRecorder records. The fixture builds the device
 * environment and the plug recorder before the manager, which is handed the recorder. Each test
 * can then look up a plugged URI by its prefix and open it through the manager.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "DeviceEnvironment.h"
#include "base/SharedComObj.h"
#include "display/DisplayCaptureDevice.h"
#include "mac/MacVideoCaptureDevice.h"
#include "mmedia/DeviceExceptions.h"
#include "vl_fieldcast/CDeviceManager.h"
#include "vl_fieldcast/DeviceInfoBuilder.h"

using namespace vl_fieldcast;
using fieldcast_test::CDeviceEnvironment;
using fieldcast_test::CPlugRecorder;

namespace {

// Deleter for the manager's unique_ptr: the manager is let go through its own Release instead of
// being deleted directly.
struct SManagerDelete {
    void operator()(CDeviceManager* manager) const { manager->Release(); }
};

class DeviceManagerTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the environment and the recorder exist before the
    // manager that is given &plugs, and are destroyed after it.
    CDeviceEnvironment environment;
    CPlugRecorder plugs;
    std::unique_ptr<CDeviceManager, SManagerDelete> manager{new CDeviceManager(&plugs)};

    // Wraps the returned device in a CSharedComObj; a failed open throws out of here, which the
    // scheme tests rely on.
    base::CSharedComObj<mmedia::ICaptureDevice> Open(const std::string& uri)
    {
        return base::CSharedComObj<mmedia::ICaptureDevice>(manager->CreateCaptureDevice(uri.c_str()));
    }
};

TEST_F(DeviceManagerTest, EverySchemeReportsWithTheKindOfItsManager)
{
    struct Case {
        const char* prefix;
        int kind;
    };
    // One case per scheme. Each prefix must have produced a plug, and the info built from that
    // plug carries the manager's kind and uses the plug URI as its id.
    for (const Case& c : {Case{"display://", DeviceKindDisplay}, Case{"macvideo://", DeviceKindCamera},
                          Case{"was://", DeviceKindAudioInput}, Case{"decklink://", DeviceKindDeckLink}}) {
        const CPlugRecorder::SPlug* plug = plugs.Find(c.prefix);
        ASSERT_NE(plug, nullptr) << c.prefix;
        EXPECT_EQ(DeviceKindOf(plug->manager), c.kind) << c.prefix;
        SDeviceInfo info;
        ASSERT_TRUE(BuildDeviceInfo(plug->manager, plug->uri.c_str(), plug->name.c_str(), info)) << plug->uri;
        EXPECT_EQ(info.kind, c.kind);
        EXPECT_EQ(info.id, plug->uri);
    }
}

TEST_F(DeviceManagerTest, UrisReachTheManagerOfTheirScheme)
{
    const std::string display = plugs.Find("display://")->uri;
    const std::string camera = plugs.Find("macvideo://")->uri;
    EXPECT_NE(dynamic_cast<DisplayCaptureDevice*>(Open(display).Get()), nullptr);
    EXPECT_NE(dynamic_cast<MacVideoCaptureDevice*>(Open(camera).Get()), nullptr);
    EXPECT_TRUE(Open(plugs.Find("was://")->uri));
    EXPECT_TRUE(Open(plugs.Find("decklink://")->uri));
}

TEST_F(DeviceManagerTest, UnknownSchemesAndUrisWithoutSeparatorFail)
{
    const std::string display = plugs.Find("display://")->uri;
    // Rebuilds the real display URI with "Display" in front, so only the case of the scheme
    // differs. Matching is case-sensitive, so this must fail like an unknown scheme or a URI
    // without "://".
    const std::string upper = "Display" + display.substr(std::strlen("display"));
    for (const std::string& uri : {upper, std::string("other://x"), std::string("display")}) {
        try {
            Open(uri);
            // Reached only when Open did not throw.
            ADD_FAILURE() << uri;
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "no such multimedia device") << uri;
        }
    }
}

TEST_F(DeviceManagerTest, StreamingDevicesRouteTheSameWay)
{
    // Screen and camera URIs make streaming creation throw some std::exception, while an unrouted
    // name throws CDeviceNotExist in particular.
    EXPECT_THROW(manager->CreateStreamingDevice(plugs.Find("display://")->uri.c_str()), std::exception);
    EXPECT_THROW(manager->CreateStreamingDevice(plugs.Find("macvideo://")->uri.c_str()), std::exception);
    EXPECT_THROW(manager->CreateStreamingDevice("nothing"), mmedia::CDeviceNotExist);
}

TEST_F(DeviceManagerTest, RecordsOfTheSimulatedDevices)
{
    SDeviceInfo display, camera, card;
    // An empty name still yields "Default Monitor" for the simulated main display.
    ASSERT_TRUE(
        BuildDeviceInfo(plugs.Find("display://")->manager, plugs.Find("display://")->uri.c_str(), L"", display));
    EXPECT_TRUE(display.main_display);
    EXPECT_EQ(display.name, L"Default Monitor");
    EXPECT_TRUE(display.is_available);
    ASSERT_TRUE(
        BuildDeviceInfo(plugs.Find("macvideo://")->manager, plugs.Find("macvideo://")->uri.c_str(), L"Cam", camera));
    EXPECT_EQ(camera.kind, DeviceKindCamera);
    EXPECT_FALSE(camera.linked_id.empty());
    EXPECT_FALSE(camera.audio_only);
    EXPECT_NO_THROW(camera.GetDefaultVideoFormat());
    ASSERT_TRUE(
        BuildDeviceInfo(plugs.Find("decklink://")->manager, plugs.Find("decklink://")->uri.c_str(), L"Card", card));
    EXPECT_TRUE(card.format_detection);
    // The DeckLink card links to itself: its linked id is its own URI.
    EXPECT_EQ(card.linked_id, card.id);
    EXPECT_EQ(card.GetDefaultVideoFormat().height, 4u);
    // A macvideo URI that no plug recorded makes BuildDeviceInfo return false instead of throwing.
    EXPECT_FALSE(BuildDeviceInfo(manager.get(), "macvideo://missing", L"", card));
}

} // namespace
