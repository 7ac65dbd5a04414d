/*
 * Tests display capture against a fake display source whose screens, pictures and cursor the tests
 * set. A Fixture builds a device over one fake screen and a CaptureRecorder, starts it on demand,
 * and stops and releases it at the end; Pixel reads colours back from recorded pictures. Format
 * tests check the 240000-tick timescale, frame durations and reduced aspect ratios. Pacing tests
 * measure the delivered rate from picture time stamps, and the remaining tests cover grab
 * failures, stopping and cursor drawing.
 */
#include "CaptureRecorder.h"

#include "display/DisplayCaptureDevice.h"
#include "display/DisplayCaptureMac.h"

#include <display_platform/CFakeDisplaySource.h>
#include <mmedia/DeviceExceptions.h>
#include <posix/Clock.h>
#include <posix/ClockTesting.h>
#include <utils/CWLogManager.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

namespace {

using display_platform::CFakeDisplaySource;
using Config = DisplayConfiguration::DisplayConfig;

constexpr uint32_t kId = 77;

// Builds a record for screen kId whose text id L"77" matches kId; only the rate numerator is set,
// in thousandths of a hertz.
Config Display(int32_t width, int32_t height, int32_t rate, int32_t x = 0, int32_t y = 0)
{
    Config c;
    c.displayId = c.captureDisplayId = kId;
    c.name = L"Test";
    c.id = L"77";
    c.x = x;
    c.y = y;
    c.width = width;
    c.height = height;
    c.rateNumerator = rate;
    return c;
}

// A device over its own fake screen; released at the end of the test.
struct Fixture {
    // The screen must be listed or Start throws. Every pixel of the picture is `word` with rows
    // width * 4 bytes apart, and the recorder keeps `height` rows.
    explicit Fixture(const Config& config, uint32_t word = 0x00336699)
        : source(std::make_shared<CFakeDisplaySource>()), config(config), recorder(config.height)
    {
        display_platform::SScreen screen;
        screen.id = kId;
        source->SetScreens({screen});
        source->SetPicture(kId, config.width, config.height, config.width * 4, word);
        device = new DisplayCaptureDevice(config, false, source);
    }
    ~Fixture()
    {
        // Stop is called even when a test has already stopped the device, so a second Stop has to
        // be harmless.
        device->Stop();
        device->Release();
    }
    void Start()
    {
        device->Start(&recorder, {}, base::ETaskImportance(), base::ETaskImportance(), base::ETaskImportance());
    }

    std::shared_ptr<CFakeDisplaySource> source;
    Config config;
    CaptureRecorder recorder;
    DisplayCaptureDevice* device = nullptr;
};

uint32_t Pixel(const CaptureRecorder::Picture& p, int x, int y)
{
    // Reads the pixel at column x, row y counted from the top, and assembles its first three bytes
    // from low to high, dropping the fourth. On a little-endian machine the word 0x00336699 reads
    // back as 0x336699.
    const uint8_t* b = p.bytes.data() + y * p.pitch + x * 4;
    return b[0] | b[1] << 8 | b[2] << 16;
}

// Log records that contain a text.
class LogCounter : public utils::CWLogManager::IObserver {
public:
    // m_Count is declared before m_Manager, so it exists before the manager registers this object
    // and starts calling Write.
    explicit LogCounter(std::wstring text) : m_Text(std::move(text)), m_Manager(this) {}
    void Write(logrec, const wchar_t* text, std::size_t length) override
    {
        if (std::wstring(text, length).find(m_Text) != std::wstring::npos)
            ++m_Count;
    }
    void Flush() override {}
    int Count() const { return m_Count; }

private:
    std::wstring m_Text;
    std::atomic<int> m_Count{0};
    utils::CWLogManager m_Manager;
};

TEST(DisplayCapture, OutputFormatFollowsTheDisplay)
{
    // Duration is 240000 ticks times 1000 over the rate, truncated: 60000 gives 4000, 59940 gives
    // 4004.004 and so 4004, and a rate of 0 falls back to 1000 ticks. Aspect packs the reduced
    // ratio as width << 16 | height, so 1366x768 divides by 2 to 683:384, and a zero width gives
    // 0.
    struct Case {
        int32_t width, height, rate;
        uint32_t aspect;
        uint64_t duration;
    } cases[] = {
        {1920, 1080, 60000, 16u << 16 | 9, 4000},
        {1920, 1080, 59940, 16u << 16 | 9, 4004},
        {1366, 768, 60000, 683u << 16 | 384, 4000},
        {800, 600, 0, 4u << 16 | 3, 1000},
        {0, 600, 60000, 0, 4000},
    };
    for (const Case& c : cases) {
        auto source = std::make_shared<CFakeDisplaySource>();
        base::CSharedObj<DisplayCaptureMac> grabber(new DisplayCaptureMac(Display(c.width, c.height, c.rate), source));
        const MediaVideoFormat& f = grabber->GetFormat();
        EXPECT_EQ(MPT_Rgb32, f.pixelType);
        EXPECT_EQ(240000u, f.timescale);
        EXPECT_EQ(c.aspect, f.displayAspect) << c.width << "x" << c.height;
        EXPECT_EQ(c.duration, f.frameDuration) << c.rate;
    }
}

TEST(DisplayCaptureDevice, DescribesTheDisplay)
{
    // A zero rate is described as 240.00fps, which matches the 1000-tick fallback duration.
    struct Case {
        Config config;
        const wchar_t* text;
    } cases[] = {{Display(1920, 1080, 60000), L"1920x1080p 60.00fps 16:9"},
                 {Display(1366, 768, 0), L"1366x768p 240.00fps 683:384"},
                 {Display(1920, 1080, 59940), L"1920x1080p 59.94fps 16:9"}};
    for (const Case& c : cases) {
        Fixture f(c.config);
        std::wstring name = L"x", text = L"x", extra = L"x";
        f.device->GetInputMediaTypeDescription(0, name, text, extra);
        EXPECT_EQ(c.text, name);
        EXPECT_EQ(L"", text);
        EXPECT_EQ(L"", extra);
    }
}

TEST(DisplayCaptureDevice, ReportsItsChannelTimescaleAndNoAudio)
{
    Fixture f(Display(1920, 1080, 60000));
    mmedia::SVideoChannelParams params;
    f.device->GetVideoChannelParams(params);
    EXPECT_EQ(0x10008001, params.pixelCode);
    EXPECT_EQ(0, params.scan);
    EXPECT_EQ(1920, params.width);
    EXPECT_EQ(1080, params.height);
    EXPECT_EQ(16 << 16 | 9, params.aspect);
    EXPECT_EQ(4000, params.frameDuration);
    mmedia::STimescale timescale;
    f.device->GetTimescale(timescale);
    EXPECT_EQ(240000u, timescale.ticksPerSecond);
    EXPECT_EQ(0, timescale.hasMetadata);
    mmedia::SAudioFormat audio;
    f.device->GetAudioFormat(audio);
    EXPECT_EQ(0u, audio.sampleFormat);
    EXPECT_EQ(5u, audio.ticksPerSample);
    // The device reports no audio sources, so the current audio source is -1.
    EXPECT_EQ(0, f.device->GetAudioSourceCount());
    EXPECT_EQ(-1, f.device->GetCurrentAudioSource());
    EXPECT_EQ(1, f.device->GetInputCount());
    EXPECT_THROW(f.device->OnVideoConvert({}, {}), std::runtime_error);
}

TEST(DisplayCaptureDevice, RefusesMediaTypeIndexesOutsideItsOneType)
{
    Fixture f(Display(640, 480, 60000));
    std::wstring a, b, c;
    // Only index 0 is valid; negative indexes and every index past 0 throw out_of_range, and the
    // current type stays 0.
    for (int bad : {-1, 1, 2, 1000}) {
        EXPECT_THROW(f.device->SetCurrentInputMediaType(bad), std::out_of_range) << bad;
        EXPECT_THROW(f.device->GetInputMediaTypeDescription(bad, a, b, c), std::out_of_range) << bad;
    }
    EXPECT_EQ(0, f.device->GetCurrentInputMediaType());
    f.device->SetCurrentInputMediaType(0);
    EXPECT_EQ(0, f.device->GetCurrentInputMediaType());
}

TEST(DisplayCaptureDevice, MainDisplayIsTheOneAtTheOrigin)
{
    // Only the display whose origin is (0, 0) counts as main; the one beside it at x -640 and the
    // one at y 480 do not.
    Fixture main(Display(640, 480, 60000, 0, 0));
    Fixture left(Display(640, 480, 60000, -640, 0));
    Fixture above(Display(640, 480, 60000, 0, 480));
    EXPECT_TRUE(main.device->IsMainDisplay());
    EXPECT_FALSE(left.device->IsMainDisplay());
    EXPECT_FALSE(above.device->IsMainDisplay());
}

TEST(DisplayCaptureDevice, EachPictureFollowsItsEventWithTicksOfTheHostClock)
{
    Fixture f(Display(64, 48, 60000));
    // Asks for 120 pictures a second, twice the display's 60 Hz.
    f.device->SetRate(1, 120);
    // Host time counts 100 ns units, ten million a second, so device ticks equal host time times
    // 240000 / 10000000, which is 3 / 125; one second of host time, 10000000, maps to 240000
    // ticks.
    const int64_t before = posix::HostTime100ns();
    f.Start();
    ASSERT_TRUE(f.recorder.WaitFor(5));
    f.device->Stop();
    const int64_t after = posix::HostTime100ns();
    // This count is taken at Stop, and the final check shows that no picture arrived after Stop
    // returned.
    const size_t stopped = f.recorder.Count();
    for (const auto& p : f.recorder.Pictures()) {
        EXPECT_EQ(p.time, p.eventDeviceTime);
        EXPECT_GE(p.eventHostTime, before);
        EXPECT_LE(p.eventHostTime, after);
        EXPECT_EQ(p.eventHostTime * 3 / 125, p.time); // 240000 ticks a second
        EXPECT_EQ(64 * 4, p.pitch);
        EXPECT_EQ(0x336699u, Pixel(p, 0, 0));
        EXPECT_EQ(0x336699u, Pixel(p, 63, 47));
    }
    EXPECT_EQ(stopped, f.recorder.Count()); // nothing after Stop
}

// Pictures a second at the rate (numerator, denominator) on a 60 Hz display, from the time
// stamps of the first `count` pictures.
double DeliveredRate(int64_t numerator, int64_t denominator, size_t count)
{
    Fixture f(Display(32, 16, 60000));
    // A numerator of 0 leaves the device's default rate in place.
    if (numerator != 0)
        f.device->SetRate(numerator, denominator);
    f.Start();
    EXPECT_TRUE(f.recorder.WaitFor(count));
    f.device->Stop();
    const auto pictures = f.recorder.Pictures();
    const double seconds = static_cast<double>(pictures.back().time - pictures.front().time) / 240000.0;
    // `count` pictures span count - 1 intervals. For example, 25 pictures whose ends are 192000
    // ticks (0.8 s) apart give 24 / 0.8 = 30 a second, and a zero span gives 0.
    return seconds > 0 ? static_cast<double>(pictures.size() - 1) / seconds : 0.0;
}

TEST(DisplayCaptureMac, PacesAtTheAskedRateAndNeverAboveTheRefresh)
{
    // Rates are frame intervals in seconds: 1/30 asks for 30 a second and 33/1000 for about 30.3,
    // both held under 31. 1/120 asks for 120, but the 60 Hz display caps it near 60; with no rate
    // set, the pace must stay at or below 10.5.
    struct Case {
        int64_t numerator, denominator;
        size_t count;
        double low, high;
    } cases[] = {{0, 0, 9, 6.0, 10.5}, {1, 30, 25, 18.0, 31.0}, {33, 1000, 25, 18.0, 31.0}, {1, 120, 49, 35.0, 61.0}};
    // The lower bounds leave room for a loaded machine; the upper ones are the rule.
    for (const Case& c : cases) {
        const double rate = DeliveredRate(c.numerator, c.denominator, c.count);
        EXPECT_GE(rate, c.low) << c.numerator << "/" << c.denominator;
        EXPECT_LE(rate, c.high) << c.numerator << "/" << c.denominator;
    }
}

TEST(DisplayCaptureMac, WallClockStepsDoNotChangeThePace)
{
    // The wall clock is stepped back an hour for the test's scope, yet pacing still holds near 30
    // a second, so the pace does not follow wall time.
    clock_testing::CScopedWallClockStep step(-3600);
    const double rate = DeliveredRate(1, 30, 13);
    EXPECT_GE(rate, 18.0);
    EXPECT_LE(rate, 31.0);
}

TEST(DisplayCaptureMac, WiderRowsOnTheFirstGrabAreCopiedTight)
{
    Fixture f(Display(64, 48, 60000));
    // Rows are 64 * 4 + 96 = 352 bytes apart, wider than the 256 the format needs; pictures still
    // arrive at pitch 256, and the stride message is logged exactly once.
    f.source->SetPicture(kId, 64, 48, 64 * 4 + 96, 0x00ABCDEF);
    LogCounter stride(L"use_stride param will be  used");
    f.device->SetRate(1, 120);
    f.Start();
    ASSERT_TRUE(f.recorder.WaitFor(3));
    f.device->Stop();
    for (const auto& p : f.recorder.Pictures()) {
        EXPECT_EQ(64 * 4, p.pitch);
        EXPECT_EQ(0xABCDEFu, Pixel(p, 63, 47));
    }
    EXPECT_EQ(1, stride.Count());
}

TEST(DisplayCaptureMac, ALaterRowMismatchGivesBlackFrames)
{
    Fixture f(Display(64, 48, 60000));
    // The source switches to 80-pixel rows of 320 bytes against the 256 allocated, and the log
    // text carries both numbers.
    LogCounter mismatch(L"invalid allocated params: 320  256");
    f.device->SetRate(1, 120);
    f.Start();
    ASSERT_TRUE(f.recorder.WaitFor(1));
    f.source->SetPicture(kId, 80, 48, 80 * 4, 0x00ABCDEF);
    const size_t first = f.recorder.Count();
    ASSERT_TRUE(f.recorder.WaitFor(first + 3));
    f.device->Stop();
    const auto pictures = f.recorder.Pictures();
    // Once the sizes disagree, the device delivers black pictures at the old pitch and logs the
    // mismatch more than once.
    EXPECT_EQ(0u, Pixel(pictures.back(), 10, 10));
    EXPECT_EQ(64 * 4, pictures.back().pitch);
    EXPECT_GE(mismatch.Count(), 2);
}

TEST(DisplayCaptureMac, AVanishedDisplayStreamsBlackAndLogsTheFirstOfEvery300Errors)
{
    Fixture f(Display(64, 48, 0)); // 240 ticks a second
    // With its picture removed every grab fails, yet a black picture with its event is still
    // delivered for each tick.
    f.source->RemovePicture(kId);
    LogCounter errors(L"DisplayCaptureMac: Error grab frame: CGImage is NULL");
    // Asks for 1000 a second, above the 240 that the zero display rate allows.
    f.device->SetRate(1, 1000);
    f.Start();
    ASSERT_TRUE(f.recorder.WaitFor(302));
    f.device->Stop();
    const auto pictures = f.recorder.Pictures();
    for (const auto& p : pictures) {
        ASSERT_EQ(0u, Pixel(p, 0, 0));
        ASSERT_EQ(p.time, p.eventDeviceTime);
    }
    // The failure count is shared by every grabber of the process, so where within a run of 300
    // this test starts depends on the tests before it: one line for every 300 failures, give or take one.
    const int failures = static_cast<int>(pictures.size());
    // For 302 failures the bounds are 302 / 300 = 1 and (302 + 299) / 300 = 2 log lines.
    EXPECT_GE(errors.Count(), failures / 300);
    EXPECT_LE(errors.Count(), (failures + 299) / 300);
}

TEST(DisplayCaptureDevice, StartFailsWhenTheScreenIsNoLongerListed)
{
    Fixture f(Display(64, 48, 60000));
    // An empty screen list makes Start throw CDeviceNotExist before any grab, and Stop after the
    // failed Start still returns.
    f.source->SetScreens({});
    EXPECT_THROW(f.Start(), mmedia::CDeviceNotExist);
    f.device->Stop();
    EXPECT_EQ(0, f.source->Grabs());
    EXPECT_EQ(0u, f.recorder.Count());
}

TEST(DisplayCaptureMac, AnObserverThatThrowsOnBlackFramesStillLetsStopReturn)
{
    Fixture f(Display(64, 48, 60000));
    f.source->RemovePicture(kId);
    // The observer throws on its first picture. Stop must still finish within 10 seconds, and the
    // loop's end is logged once with the exception's text.
    f.recorder.ThrowOnVideo();
    LogCounter ended(L"grab loop ended: observer refuses the picture");
    f.Start();
    ASSERT_TRUE(f.recorder.WaitFor(1));
    auto stopped = std::async(std::launch::async, [&] { f.device->Stop(); });
    ASSERT_EQ(std::future_status::ready, stopped.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(1, ended.Count());
    const size_t before = f.recorder.Count();
    f.Start(); // a new loop runs after the failed one
    EXPECT_TRUE(f.recorder.WaitFor(before + 1));
}

TEST(DisplayCaptureMac, StopCutsALongWaitShort)
{
    Fixture f(Display(64, 48, 500)); // one tick every two seconds
    f.Start();
    ASSERT_TRUE(f.recorder.WaitFor(1));
    const auto start = std::chrono::steady_clock::now();
    f.device->Stop();
    // Stop returns in under 500 ms although the next tick can be up to two seconds away, so Stop
    // cuts the wait between ticks short.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

// The cursor square (8 x 8, hot spot (2, 5)) with the pointer at (px, py) on a 64 x 48 display
// at (left, bottom); the white pixels of the first picture.
std::vector<std::pair<int, int>> WhitePixels(int32_t left, int32_t bottom, int32_t px, int32_t py, bool draw)
{
    // The background is 0x102030, so only cursor pixels read as white.
    Fixture f(Display(64, 48, 60000, left, bottom), 0x00102030);
    // The pointer's y is measured upward from the display's bottom: its row from the top is 48 - 1
    // - (py - bottom) and its column is px - left. The square's top-left corner sits the hot spot
    // (2, 5) before that point.
    display_platform::SCursorImage cursor;
    cursor.pointerX = px;
    cursor.pointerY = py;
    cursor.hotX = 2;
    cursor.hotY = 5;
    cursor.width = cursor.height = 8;
    cursor.pixels.assign(64, 0xFFFFFFFFu);
    f.source->SetCursor(cursor);
    f.device->SetCaptureMouseCursor(draw);
    f.Start();
    EXPECT_TRUE(f.recorder.WaitFor(1));
    f.device->Stop();
    std::vector<std::pair<int, int>> white;
    const auto picture = f.recorder.Pictures().front();
    // Scans row by row from the top, so front() is the top-left white pixel and back() is the
    // bottom-right one.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            if (Pixel(picture, x, y) == 0xFFFFFFu)
                white.emplace_back(x, y);
    return white;
}

TEST(DisplayCaptureMac, DrawsTheCursorWithItsHotSpotOnThePointer)
{
    // Pointer at column 20, row 48 - 1 - 30 = 17 from the top: the square spans 18..25, 12..19.
    const auto white = WhitePixels(100, -48, 120, -48 + 30, true);
    // All 64 pixels of the 8 x 8 square land inside the display.
    ASSERT_EQ(64u, white.size());
    EXPECT_EQ(std::make_pair(18, 12), white.front());
    EXPECT_EQ(std::make_pair(25, 19), white.back());
}

TEST(DisplayCaptureMac, DrawsNoCursorOffTheDisplayOrWhenNotAsked)
{
    // The pointer itself must be on the display: at x 64, at y 48 (row -1) or at x -1, nothing is
    // drawn, even where part of the square would overlap the display.
    EXPECT_TRUE(WhitePixels(0, 0, 64, 10, true).empty()); // right edge
    EXPECT_TRUE(WhitePixels(0, 0, 10, 48, true).empty()); // top edge
    EXPECT_TRUE(WhitePixels(0, 0, -1, 10, true).empty());
    EXPECT_TRUE(WhitePixels(0, 0, 20, 30, false).empty());
    // At (0, 47), which is row 0 and column 0, the square spans columns -2..5 and rows -5..2, so 6
    // columns by 3 rows remain visible.
    EXPECT_EQ(3u * 6u, WhitePixels(0, 0, 0, 47, true).size()); // clipped at the top-left corner
}

} // namespace
