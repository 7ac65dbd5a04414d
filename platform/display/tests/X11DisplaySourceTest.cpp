// gtest first: Xlib's macros would rename its identifiers.
#include <gtest/gtest.h>

#include "display_platform/CPrivateXServer.h"
#include "display_platform/DisplaySource.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

using display_platform::CPrivateXServer;
using display_platform::SScreen;

std::uint32_t Pattern(int x, int y)
{
    // Each position gets its own 24-bit colour: Pattern(1, 0) = 7 + (1 ^ 0) * 65536 = 0x010007.
    return static_cast<std::uint32_t>(x * 7 + y * 13 * 256 + (x ^ y) * 65536) & 0xFFFFFF;
}

// Compares an image with Pattern over the root rectangle at (left, top).
void ExpectPattern(const display_platform::SScreenImage& image, int left, int top)
{
    for (int row = 0; row < image.height; ++row)
        for (int col = 0; col < image.width; ++col) {
            // Pixels are 4 bytes each, and rows are bytesPerLine apart.
            const std::uint8_t* p = image.data + row * image.bytesPerLine + col * 4;
            // Byte 0 is the low byte of the 0x00RRGGBB word, so the bytes run blue, green, red,
            // and the fourth byte is not compared.
            const std::uint32_t got = p[0] | p[1] << 8 | p[2] << 16;
            ASSERT_EQ(Pattern(left + col, top + row), got) << "at " << col << "," << row;
        }
}

TEST(X11DisplaySource, TheSessionDisplayHasAMainScreenAtTheOrigin)
{
    // This test needs the session's own X server, found through DISPLAY.
    ASSERT_NE(nullptr, std::getenv("DISPLAY")) << "no X server: run the tests through scripts/with-services.sh";
    const auto screens = display_platform::DefaultDisplaySource()->GetScreens();
    ASSERT_FALSE(screens.empty());
    EXPECT_EQ(0, screens[0].x);
    EXPECT_EQ(0, screens[0].y);
    EXPECT_GT(screens[0].width, 0);
    EXPECT_GT(screens[0].height, 0);
}

TEST(X11DisplaySource, WithoutAServerThereAreNoScreens)
{
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    // No server is expected on :9999, so the source must give up without crashing.
    setenv("DISPLAY", ":9999", 1);
    const auto source = display_platform::DefaultDisplaySource();
    // DISPLAY is restored before the checks so that later tests see the session's value even when
    // an assertion fails.
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    EXPECT_TRUE(source->GetScreens().empty());
    EXPECT_THROW(source->OpenGrabber(), std::runtime_error);
    // Even without a server, Watch hands back a handle.
    EXPECT_NE(nullptr, source->Watch([](std::uint32_t, std::uint32_t) {}));
}

TEST(X11DisplaySource, OneVirtualScreenWithoutRateIsNamedMonitorAndKeepsItsIdAcrossServers)
{
    std::uint32_t firstId = 0;
    for (int run = 0; run < 2; ++run) {
        // The server ends with each iteration, so the second run asks a freshly started server.
        CPrivateXServer server(640, 480);
        const auto screens = display_platform::CreateX11DisplaySource(server.Name().c_str())->GetScreens();
        ASSERT_EQ(1u, screens.size());
        EXPECT_EQ("Monitor", screens[0].name);
        EXPECT_EQ(0, screens[0].x);
        EXPECT_EQ(0, screens[0].y);
        EXPECT_EQ(640, screens[0].width);
        EXPECT_EQ(480, screens[0].height);
        EXPECT_EQ(0.0, screens[0].refreshHz);
        if (run == 0)
            firstId = screens[0].id;
        else
            EXPECT_EQ(firstId, screens[0].id);
    }
}

TEST(X11DisplaySource, MonitorsAreMappedToTheMainScreensSystemWithYUpwards)
{
    CPrivateXServer server(640, 480);
    server.AddMonitor("upper", 0, 0, 320, 240);
    // Both rectangles are in root coordinates, with y pointing down.
    server.AddMonitor("lower", 320, 240, 320, 240);
    const auto screens = display_platform::CreateX11DisplaySource(server.Name().c_str())->GetScreens();
    ASSERT_EQ(3u, screens.size());
    EXPECT_EQ(640, screens[0].width); // the monitor on the output comes first
    EXPECT_EQ(0, screens[0].x);
    EXPECT_EQ(0, screens[0].y);
    const SScreen* upper = nullptr;
    const SScreen* lower = nullptr;
    for (const SScreen& s : screens) {
        // In a system with y pointing up, y is 480 - top - height: the root top 0 with height 240
        // gives y 240, and the root top 240 gives y 0.
        if (s.width == 320 && s.y == 240)
            upper = &s;
        if (s.width == 320 && s.y == 0)
            lower = &s;
    }
    ASSERT_NE(nullptr, upper);
    ASSERT_NE(nullptr, lower);
    EXPECT_EQ(0, upper->x);
    EXPECT_EQ(320, lower->x);
    EXPECT_NE(upper->id, lower->id);
}

TEST(X11DisplaySource, GrabsWhatWasDrawnAsTightRgb32)
{
    CPrivateXServer server(640, 480);
    // The pattern is drawn in root coordinates before the monitor exists, so every monitor shows
    // the part of it that it covers.
    server.Draw(0, 0, 640, 480, Pattern);
    server.AddMonitor("lower", 320, 240, 320, 240);
    auto source = display_platform::CreateX11DisplaySource(server.Name().c_str());
    const auto screens = source->GetScreens();
    auto grabber = source->OpenGrabber();
    display_platform::SScreenImage image;
    ASSERT_TRUE(grabber->Grab(screens[0].id, image));
    EXPECT_EQ(32, image.bitsPerPixel);
    // Tight means no row padding: 640 pixels times 4 bytes.
    EXPECT_EQ(640 * 4, image.bytesPerLine);
    ASSERT_EQ(640, image.width);
    ASSERT_EQ(480, image.height);
    ExpectPattern(image, 0, 0);
    const SScreen* lower = nullptr;
    for (const SScreen& s : screens)
        if (s.width == 320)
            lower = &s;
    ASSERT_NE(nullptr, lower);
    ASSERT_TRUE(grabber->Grab(lower->id, image));
    ASSERT_EQ(320, image.width);
    // The lower monitor covers the root from (320, 240), and its image rows run from its top row
    // down.
    ExpectPattern(image, 320, 240);
    // An id that no screen has makes Grab fail.
    EXPECT_FALSE(grabber->Grab(12345, image));
    server.AddMonitor("later", 0, 0, 100, 50); // RandR reports no change for monitors
    const auto now = source->GetScreens();
    // The three screens are the whole root window, "lower" and "later".
    ASSERT_EQ(3u, now.size());
    for (const SScreen& s : now)
        if (s.width == 100) {
            // The grabber was opened before "later" existed and still finds it by id.
            ASSERT_TRUE(grabber->Grab(s.id, image));
            EXPECT_EQ(100, image.width);
            ExpectPattern(image, 0, 0);
        }
}

TEST(X11DisplaySource, CursorCarriesItsHotSpotAndThePointerWithYUpwards)
{
    CPrivateXServer server(640, 480);
    // A 16-pixel square with its hot spot at (3, 11).
    server.DefineSquareCursor(16, 3, 11);
    server.WarpPointer(100, 50);
    auto grabber = display_platform::CreateX11DisplaySource(server.Name().c_str())->OpenGrabber();
    display_platform::SCursorImage cursor;
    ASSERT_TRUE(grabber->GetCursor(cursor));
    EXPECT_EQ(100, cursor.pointerX);
    // The root row 50 on a 480-row screen is row 480 - 1 - 50 = 429 counted upwards from the
    // bottom.
    EXPECT_EQ(480 - 1 - 50, cursor.pointerY);
    EXPECT_EQ(3, cursor.hotX);
    EXPECT_EQ(11, cursor.hotY);
    ASSERT_EQ(16, cursor.width);
    ASSERT_EQ(16, cursor.height);
    // 16 x 16 pixels, each opaque white including the alpha byte.
    ASSERT_EQ(256u, cursor.pixels.size());
    for (std::uint32_t word : cursor.pixels)
        ASSERT_EQ(0xFFFFFFFFu, word);
}

TEST(X11DisplaySource, ReportsScreenChangesUntilTheWatchEnds)
{
    CPrivateXServer server(640, 480);
    auto source = display_platform::CreateX11DisplaySource(server.Name().c_str());
    std::mutex mutex;
    std::condition_variable changed;
    // The count is shared with the callback under the mutex because the test waits for it on its
    // own thread.
    int reports = 0;
    auto watch = source->Watch([&](std::uint32_t, std::uint32_t flags) {
        EXPECT_EQ(0u, flags);
        std::lock_guard<std::mutex> lock(mutex);
        ++reports;
        changed.notify_all();
    });
    // Turning the output off and resizing the screen is a change that RandR reports.
    server.Shrink(320, 240);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Waits up to ten seconds for the first report.
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return reports > 0; }));
    }
    // Ending the watch here means no callback runs during the checks below.
    watch.reset();
    const auto screens = source->GetScreens();
    ASSERT_EQ(1u, screens.size());
    EXPECT_EQ(320, screens[0].width);
    EXPECT_EQ(240, screens[0].height);
}

} // namespace
