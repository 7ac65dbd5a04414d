/*
 * Tests the display configuration and the device manager over a fake display source. Configuration
 * records carry ids, rates, positions and names, and every display is reported while the manager
 * is built. Devices are made only for exact display URIs. Reconfiguration notifications trigger
 * rescans that report each changed display as an unplug followed by a plug. Unchanged displays
 * report nothing, and reports reach the observer in the order the rescans ran.
 */
#include "display/DisplayDeviceManager.h"
#include "display/DisplayCaptureDevice.h"
#include "display/DisplayConfigurationMac.h"

#include <display_platform/CFakeDisplaySource.h>
#include <display_platform/DisplaySourceTesting.h>

#include "PlugReports.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using display_platform::CFakeDisplaySource;
using display_platform::SScreen;

SScreen Screen(uint32_t id, const char* name, int32_t x, int32_t y, int32_t w, int32_t h, double hz)
{
    SScreen s;
    s.id = id;
    s.name = name;
    s.x = x;
    s.y = y;
    s.width = w;
    s.height = h;
    s.refreshHz = hz;
    return s;
}

struct ManagerFixture {
    // The source is installed before Make, so a test can change the screens first. The destructor
    // releases only a manager the test has not already released.
    ManagerFixture() : source(std::make_shared<CFakeDisplaySource>()), installed(source)
    {
        source->SetScreens(
            {Screen(7, "Main", 0, 0, 1920, 1080, 60.0), Screen(4294967295u, "Side", -1280, 0, 1280, 1024, 0.0)});
    }
    void Make() { manager = new DisplayDeviceManager(&reports, 30000, 1000, false, false); }
    ~ManagerFixture()
    {
        if (manager)
            manager->Release();
    }
    std::shared_ptr<CFakeDisplaySource> source;
    display_testing::CScopedDisplaySource installed;
    PlugReports reports;
    DisplayDeviceManager* manager = nullptr;
};

TEST(DisplayConfigurationMac, RecordsCarryIdsRatesAndNames)
{
    auto source = std::make_shared<CFakeDisplaySource>();
    source->SetScreens({Screen(7, "Main", 0, 0, 1920, 1080, 59.94),
                        Screen(4294967295u, "Side", -1280, 0, 1280, 1024, 0.0),
                        Screen(9, "Tv", 1920, 0, 1280, 720, 60.0)});
    base::CSharedObj<DisplayConfigurationMac> configuration(new DisplayConfigurationMac(false, source));
    const auto displays = configuration->GetDisplays();
    ASSERT_EQ(3u, displays.size());
    EXPECT_EQ(L"Main", displays[0].name);
    EXPECT_EQ(L"7", displays[0].id);
    EXPECT_EQ(7u, displays[0].captureDisplayId);
    // 59.94 Hz becomes 59940 / 1000, and a rate of 0.0 gives a numerator of 0.
    EXPECT_EQ(59940, displays[0].rateNumerator);
    EXPECT_EQ(1000, displays[0].rateDenominator);
    EXPECT_EQ(L"-1", displays[1].id);
    EXPECT_EQ(0, displays[1].rateNumerator);
    EXPECT_EQ(-1280, displays[1].x);
    EXPECT_EQ(60000, displays[2].rateNumerator);
    EXPECT_EQ(L"Tv", configuration->GetDisplay(L"9").name);
    // An id with no display throws runtime_error.
    EXPECT_THROW(configuration->GetDisplay(L"8"), std::runtime_error);
}

TEST(DisplayDeviceManager, ReportsEveryDisplayWhileItIsMade)
{
    ManagerFixture f;
    f.Make();
    // Plug reports follow the source's screen order.
    EXPECT_EQ((std::vector<std::string>{"+display://7 Main", "+display://-1 Side"}), f.reports.Take());
    // The manager must have started watching the source for reconfigurations.
    EXPECT_TRUE(f.source->Watched());
}

TEST(DisplayDeviceManager, MakesDevicesOnlyForItsDisplays)
{
    ManagerFixture f;
    f.Make();
    mmedia::ICaptureDevice* device = f.manager->CreateCaptureDevice("display://-1");
    mmedia::SVideoChannelParams params;
    device->GetVideoChannelParams(params);
    EXPECT_EQ(1280, params.width);
    EXPECT_FALSE(static_cast<DisplayCaptureDevice*>(device)->IsMainDisplay());
    device->Release();
    // URIs must match exactly. An unknown id, an empty id, a different scheme case or a trailing
    // space all fail with the same message.
    for (const char* uri : {"display://8", "display://", "Display://7", "display://7 "}) {
        try {
            f.manager->CreateCaptureDevice(uri);
            ADD_FAILURE() << uri;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string("DisplayDeviceManager: no device ") + uri, e.what());
        }
    }
    try {
        // Display managers offer no streaming devices.
        f.manager->CreateStreamingDevice("display://7");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("DisplayDeviceManager:: impossible to create IStreamingDevice", e.what());
    }
}

TEST(DisplayDeviceManager, ReportsAChangedDisplayAsUnplugAndPlug)
{
    ManagerFixture f;
    f.Make();
    f.reports.Take();
    const int reads = f.source->ScreenReads();
    f.source->SetScreens({Screen(7, "Main", 0, 0, 1280, 720, 60.0),
                          Screen(4294967295u, "Side", -1280, 0, 1280, 1024, 0.0),
                          Screen(11, "New", 1280, 0, 800, 600, 0.0)});
    // Display 7 is resized and display 11 is added. The unchanged Side display must not be
    // reported.
    f.source->Reconfigure(7, display_platform::kBeginConfigurationFlag);
    f.source->Reconfigure(7, 0);
    f.source->Reconfigure(11, 0);
    ASSERT_TRUE(f.reports.WaitFor(3));
    f.manager->Release();
    f.manager = nullptr;
    EXPECT_EQ((std::vector<std::string>{"-display://7", "+display://11 New", "+display://7 Main"}), f.reports.Take());
    // The three notifications may cause at most two screen reads.
    EXPECT_LE(f.source->ScreenReads() - reads, 2);
}

TEST(DisplayDeviceManager, AnUnchangedListReportsNothingAndAVanishedDisplayIsUnplugged)
{
    ManagerFixture f;
    f.Make();
    f.reports.Take();
    // The first rescan sees an unchanged list and reports nothing. The second finds only Side gone
    // and unplugs just that display.
    f.source->Reconfigure(7, 0);
    f.source->SetScreens({Screen(7, "Main", 0, 0, 1920, 1080, 60.0)});
    f.source->Reconfigure(7, 0);
    ASSERT_TRUE(f.reports.WaitFor(1));
    f.manager->Release();
    f.manager = nullptr;
    EXPECT_EQ((std::vector<std::string>{"-display://-1"}), f.reports.Take());
}

TEST(DisplayDeviceManager, BeginConfigurationAloneRescansNothing)
{
    ManagerFixture f;
    f.Make();
    const int reads = f.source->ScreenReads();
    f.source->SetScreens({});
    f.source->Reconfigure(7, display_platform::kBeginConfigurationFlag);
    // Release waits for any running rescan, so the read count is final when it is compared.
    f.manager->Release(); // waits for a running rescan
    f.manager = nullptr;
    EXPECT_EQ(reads, f.source->ScreenReads());
}

TEST(DisplayDeviceManager, RescanReportsKeepTheOrderTheRescansRanIn)
{
    ManagerFixture f;
    f.Make();
    f.reports.Take();
    // Held unplugs block the reporting thread, so the second notification arrives while the first
    // rescan is still reporting.
    f.reports.HoldUnplugs(true);
    f.source->SetScreens(
        {Screen(7, "First", 0, 0, 1920, 1080, 60.0), Screen(4294967295u, "Side", -1280, 0, 1280, 1024, 0.0)});
    f.source->Reconfigure(7, 0);
    f.source->SetScreens(
        {Screen(7, "Second", 0, 0, 1920, 1080, 60.0), Screen(4294967295u, "Side", -1280, 0, 1280, 1024, 0.0)});
    f.source->Reconfigure(7, 0);
    f.reports.HoldUnplugs(false);
    ASSERT_TRUE(f.reports.WaitFor(2));
    f.manager->Release();
    f.manager = nullptr;
    const auto lines = f.reports.Take();
    // Either one rescan saw the last list, or two ran one after the other.
    const std::vector<std::string> one = {"-display://7", "+display://7 Second"};
    const std::vector<std::string> two = {"-display://7", "+display://7 First", "-display://7", "+display://7 Second"};
    // Reports from two rescans may run one after the other, but must never interleave.
    EXPECT_TRUE(lines == one || lines == two) << ::testing::PrintToString(lines);
}

} // namespace
