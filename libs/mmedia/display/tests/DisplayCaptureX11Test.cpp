// gtest first: Xlib's macros would rename its identifiers.
#include <gtest/gtest.h>

#include "CaptureRecorder.h"
#include "PlugReports.h"

#include "display/DisplayCaptureDevice.h"
#include "display/DisplayDeviceManager.h"

#include <display_platform/CPrivateXServer.h>
#include <display_platform/DisplaySourceTesting.h>
#include <mmedia/DeviceExceptions.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

using display_platform::CPrivateXServer;

// Gives each pixel a distinct value that fits in 24 bits. For example, Pattern(1, 2) = 5 +
// 2*11*256 + 3*65536 = 0x031605.
uint32_t Pattern(int x, int y) { return static_cast<uint32_t>(x * 5 + y * 11 * 256 + (x ^ y) * 65536) & 0xFFFFFF; }

uint32_t Pixel(const CaptureRecorder::Picture& p, int x, int y)
{
    // Four bytes per pixel, with lines pitch bytes apart. The value is rebuilt from the first
    // three bytes with b[0] lowest, so it compares directly with Pattern.
    const uint8_t* b = p.bytes.data() + y * p.pitch + x * 4;
    return b[0] | b[1] << 8 | b[2] << 16;
}

// A manager over a private 320 x 240 X server.
struct X11Fixture {
    // Members are built in declaration order: the server first, then a display source on its name,
    // then the plug reports, then the manager that reports into them.
    X11Fixture()
        : server(320, 240), installed(display_platform::CreateX11DisplaySource(server.Name().c_str())),
          manager(new DisplayDeviceManager(&reports, 30000, 1000, false, false))
    {
    }
    // The manager is released in the destructor body, before reports and the installed source are
    // destroyed.
    ~X11Fixture() { manager->Release(); }
    std::string Uri() { return reports.Lines().at(0).substr(1, reports.Lines().at(0).find(' ') - 1); }

    CPrivateXServer server;
    display_testing::CScopedDisplaySource installed;
    PlugReports reports;
    DisplayDeviceManager* manager;
};

// The first picture of the display with the cursor flag given.
CaptureRecorder::Picture FirstPicture(X11Fixture& f, bool cursor)
{
    // Creates a device for the fixture's only display and waits for one picture. It stops and
    // releases the device, then returns a copy of that picture.
    mmedia::ICaptureDevice* device = f.manager->CreateCaptureDevice(f.Uri().c_str());
    auto* display = static_cast<DisplayCaptureDevice*>(device);
    display->SetCaptureMouseCursor(cursor);
    display->SetRate(1, 30);
    CaptureRecorder recorder(240);
    device->Start(&recorder, {}, base::ETaskImportance(), base::ETaskImportance(), base::ETaskImportance());
    EXPECT_TRUE(recorder.WaitFor(1));
    device->Stop();
    device->Release();
    return recorder.Pictures().at(0);
}

TEST(DisplayCaptureX11, TheScreenIsOneMainDisplayNamedMonitor)
{
    X11Fixture f;
    ASSERT_EQ(1u, f.reports.Lines().size());
    EXPECT_EQ(0u, f.reports.Lines()[0].find("+display://"));
    EXPECT_EQ(" Monitor", f.reports.Lines()[0].substr(f.reports.Lines()[0].find(' ')));
    mmedia::ICaptureDevice* device = f.manager->CreateCaptureDevice(f.Uri().c_str());
    EXPECT_TRUE(static_cast<DisplayCaptureDevice*>(device)->IsMainDisplay());
    std::wstring name, text, extra;
    device->GetInputMediaTypeDescription(0, name, text, extra);
    EXPECT_EQ(L"320x240p 240.00fps 4:3", name);
    device->Release();
}

TEST(DisplayCaptureX11, PicturesHoldWhatWasDrawn)
{
    X11Fixture f;
    f.server.Draw(0, 0, 320, 240, Pattern);
    const auto picture = FirstPicture(f, false);
    // A pitch of exactly 320 * 4 means the lines carry no padding.
    ASSERT_EQ(320 * 4, picture.pitch);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(Pattern(x, y), Pixel(picture, x, y)) << x << "," << y;
}

TEST(DisplayCaptureX11, TheCursorHotSpotLandsOnThePointer)
{
    X11Fixture f;
    f.server.Draw(0, 0, 320, 240, [](int, int) { return 0x000040u; });
    // A 16-pixel square cursor with its hot spot at (3, 11). The checks below expect 16*16 = 256
    // white pixels, with the square's corner at the pointer minus the hot spot: (97, 39).
    f.server.DefineSquareCursor(16, 3, 11);
    f.server.WarpPointer(100, 50);
    const auto picture = FirstPicture(f, true);
    int white = 0, left = 320, top = 240;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            if (Pixel(picture, x, y) == 0xFFFFFFu) {
                ++white;
                left = std::min(left, x);
                top = std::min(top, y);
            }
    EXPECT_EQ(256, white);
    EXPECT_EQ(100 - 3, left);
    EXPECT_EQ(50 - 11, top);
    // Without the cursor flag, the pixel under the pointer keeps the background colour.
    EXPECT_EQ(0x000040u, Pixel(FirstPicture(f, false), 100, 50));
}

TEST(DisplayCaptureX11, AScreenChangeIsReportedAsUnplugAndPlug)
{
    X11Fixture f;
    const std::string uri = f.Uri();
    mmedia::ICaptureDevice* device = f.manager->CreateCaptureDevice(uri.c_str());
    f.server.Shrink(200, 100);
    // Three lines: the initial plug, then an unplug and a plug for the same URI.
    ASSERT_TRUE(f.reports.WaitFor(3));
    const auto lines = f.reports.Lines();
    EXPECT_EQ("-" + uri, lines[1]);
    EXPECT_EQ("+" + uri + " Monitor", lines[2]);
    mmedia::ICaptureDevice* resized = f.manager->CreateCaptureDevice(uri.c_str());
    mmedia::SVideoChannelParams params;
    resized->GetVideoChannelParams(params);
    EXPECT_EQ(200, params.width);
    EXPECT_EQ(100, params.height);
    // The device made before the change keeps its size: beyond the smaller screen it is black.
    CaptureRecorder recorder(240);
    device->Start(&recorder, {}, base::ETaskImportance(), base::ETaskImportance(), base::ETaskImportance());
    EXPECT_TRUE(recorder.WaitFor(1));
    device->Stop();
    // (250, 150) lies outside the new 200 x 100 screen.
    EXPECT_EQ(0u, Pixel(recorder.Pictures().at(0), 250, 150));
    device->Release();
    resized->Release();
}

TEST(DisplayCaptureX11, StartingTheCaptureOfAMonitorThatIsGoneFails)
{
    CPrivateXServer server(320, 240);
    server.AddMonitor("extra", 0, 0, 160, 120);
    display_testing::CScopedDisplaySource installed(display_platform::CreateX11DisplaySource(server.Name().c_str()));
    PlugReports reports;
    DisplayDeviceManager* manager = new DisplayDeviceManager(&reports, 30000, 1000, false, false);
    // One report for the whole screen and one for the extra monitor.
    ASSERT_EQ(2u, reports.Lines().size());
    std::vector<mmedia::ICaptureDevice*> extras;
    for (const std::string& line : reports.Lines()) {
        mmedia::ICaptureDevice* device = manager->CreateCaptureDevice(line.substr(1, line.find(' ') - 1).c_str());
        mmedia::SVideoChannelParams params;
        device->GetVideoChannelParams(params);
        // The extra monitor is the only display 160 pixels wide; the others are released at once.
        if (params.width == 160)
            extras.push_back(device);
        else
            device->Release();
    }
    ASSERT_EQ(1u, extras.size());
    auto start = [&](CaptureRecorder& recorder) {
        extras[0]->Start(&recorder, {}, base::ETaskImportance(), base::ETaskImportance(), base::ETaskImportance());
    };
    {
        CaptureRecorder recorder(120);
        start(recorder);
        EXPECT_TRUE(recorder.WaitFor(1));
        extras[0]->Stop();
    }
    server.DeleteMonitor("extra");
    {
        CaptureRecorder recorder(120);
        // Once the monitor is deleted, Start throws and no picture reaches the recorder. Stop is
        // still called after the failed Start.
        EXPECT_THROW(start(recorder), mmedia::CDeviceNotExist);
        extras[0]->Stop();
        EXPECT_TRUE(recorder.Pictures().empty());
    }
    extras[0]->Release();
    manager->Release();
}

} // namespace
