/*
 * Checks how captured pictures and vertical ancillary lines reach the session observer. Each test
 * opens a simulated card through the session fixture, starts capture, delivers frames and waits on
 * counts of the observer's log letters. The picture tests run twice: once with the pool allocator
 * installed and once with pictures copied. In both modes, a frame the observer retains must keep
 * its pixels, its pitch and its 32-byte alignment after the report and after Stop. The ancillary
 * tests check which lines are reported, how line length follows the pixel format, and that failed
 * card reads leave capture running.
 */
#include "SessionFixture.h"

#include "CDeckLinkAncillaryInput.h"
#include "GenericFrames.h"

namespace decklink_test {
namespace {

using Entries = std::vector<std::string>;

// Rounds p up to the next multiple of 32 by adding 31 and clearing the low five bits, e.g. 100
// becomes 128 and 128 stays 128.
uintptr_t Align32(uintptr_t p) { return (p + 31) & ~uintptr_t(31); }

// The bool parameter is passed to Open as its allocator argument; the suite below runs it as
// "Pooled" (true) and "Copied" (false).
class FrameInputsTest : public CSessionTest, public ::testing::WithParamInterface<bool> {
protected:
    bool UseAllocator() const { return GetParam(); }
};

TEST_P(FrameInputsTest, AKeptPictureIsOneObjectThatOutlivesTheReport)
{
    std::vector<mmedia::IVideoFrame*> kept;
    observer.onVideo = [&](mmedia::IVideoFrameInput& input) {
        mmedia::IVideoFrame* a = input.GetFrame();
        mmedia::IVideoFrame* b = input.GetFrame();
        // Two GetFrame calls in one report yield the same object, each with its own reference, so
        // releasing b still leaves a usable after Stop.
        EXPECT_EQ(a, b);
        b->Release();
        EXPECT_EQ(0x5a, input.GetPlane(0).data[0]);
        kept.push_back(a);
    };
    Open(Card("Card", {SmallMode()}), UseAllocator());
    Start();
    SFrameSpec frame;
    frame.fill = 0x5a;
    // Two frames are delivered but only one video report is awaited, and the callback insists on
    // the 0x5a fill, so the filled second frame is the one retained.
    Deliver(1);
    Deliver(1, frame);
    ASSERT_TRUE(observer.WaitCount('V', 1));
    Stop();
    ASSERT_EQ(1u, kept.size());
    const mmedia::SConstPlane plane = static_cast<const mmedia::IVideoFrame*>(kept[0])->GetPlane(0);
    // A 128-byte pitch over four rows makes 512 bytes, so index 511 is the plane's last byte and
    // proves the whole plane kept the fill.
    EXPECT_EQ(128, plane.pitch);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(plane.data) % 32);
    EXPECT_EQ(0x5a, plane.data[0]);
    EXPECT_EQ(0x5a, plane.data[128 * 4 - 1]);
    kept[0]->Release();
    // Once the only retained reference is gone, the card must count no live objects in either
    // mode.
    EXPECT_EQ(0, card->LiveObjects());
}

TEST_P(FrameInputsTest, StereoPicturesHaveTheRightEyeAsSecondPlane)
{
    std::vector<mmedia::IVideoFrame*> kept;
    observer.onVideo = [&](mmedia::IVideoFrameInput& input) {
        EXPECT_EQ(0x10, input.GetPlane(0).data[0]);
        EXPECT_EQ(0x11, input.GetPlane(1).data[0]);
        kept.push_back(input.GetFrame());
    };
    Open(Card("Card", {SmallMode(decklink::kDisplayModeSupports3D)}), UseAllocator());
    mmedia::SVideoChannelParams params;
    Device()->SetCurrentInputMediaType(1);
    Device()->GetVideoChannelParams(params);
    EXPECT_EQ(0x81000000, params.scan);
    Start(1);
    SFrameSpec frame;
    frame.rightEye = true;
    Deliver(2, frame);
    ASSERT_TRUE(observer.WaitCount('V', 1));
    Stop();
    ASSERT_EQ(1u, kept.size());
    const auto* picture = static_cast<const mmedia::IVideoFrame*>(kept[0]);
    const mmedia::SConstPlane left = picture->GetPlane(0);
    const mmedia::SConstPlane right = picture->GetPlane(1);
    EXPECT_EQ(0x10, left.data[0]);
    EXPECT_EQ(0x11, right.data[0]);
    EXPECT_EQ(128, right.pitch);
    // In the copied mode both eyes share one block. The right eye starts at the first 32-byte
    // boundary after the left plane's 512 bytes, e.g. left at 0x1000 gives right at 0x1200. In
    // pooled mode each eye has its own buffer, so no layout is checked.
    if (!UseAllocator()) {
        EXPECT_EQ(Align32(reinterpret_cast<uintptr_t>(left.data) + 128 * 4), reinterpret_cast<uintptr_t>(right.data));
    }
    kept[0]->Release();
}

// Naming the instances makes failures read Pooled or Copied instead of 0 or 1.
INSTANTIATE_TEST_SUITE_P(PooledAndCopied, FrameInputsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Pooled" : "Copied"; });

class AncillaryTest : public CSessionTest {
protected:
    // Offers 10-bit YUV next to 8-bit YUV in the small mode, and leaves Open's allocator argument
    // at its default.
    void OpenTenBit()
    {
        SDisplayModeSpec mode = SmallMode();
        mode.pixelFormats = {decklink::kFormat8BitYUV, decklink::kFormat10BitYUV};
        Open(Card("Card", {mode}));
    }
};

TEST_F(AncillaryTest, LinesWithDataAreReportedBeforeThePicture)
{
    std::vector<uint8_t> line9(172), line11(172);
    for (size_t i = 0; i < line9.size(); ++i) {
        line9[i] = uint8_t(i);
        line11[i] = uint8_t(255 - i);
    }
    observer.onMetadata = [&](mmedia::IMetadataInput& data) {
        std::set<unsigned> lines;
        data.GetLineNumbers(lines);
        EXPECT_EQ((std::set<unsigned>{9, 11}), lines);
        EXPECT_EQ(64u, data.GetLineWidth());
        // A line without data gives null from GetLineData, but the shared empty-data instance from
        // GetRetainedLineData, so retaining callers never receive null.
        EXPECT_EQ(nullptr, data.GetLineData(10));
        ASSERT_NE(nullptr, data.GetLineData(9));
        EXPECT_EQ(&mmedia::CEmptyData::Instance(), data.GetRetainedLineData(10));
        mmedia::IData* first = data.GetRetainedLineData(9);
        mmedia::IData* second = data.GetRetainedLineData(9);
        // Each retained call yields a distinct object, unlike CConstDataInput::GetRetainedData
        // below, which returns the same one twice.
        EXPECT_NE(first, second);
        EXPECT_EQ(0, std::memcmp(line9.data(), first->GetData(), 172));
        EXPECT_EQ(0, std::memcmp(line9.data(), second->GetData(), 172));
        first->Release();
        // Still readable after the report: the caller holds its own reference.
        observer.onMetadata = nullptr;
        second->Release();
    };
    OpenTenBit();
    Start(1, -1, {0});
    SFrameSpec frame;
    frame.vancLines = {{9, line9}, {11, line11}};
    Deliver(2, frame);
    ASSERT_TRUE(observer.WaitCount('V', 1));
    // The whole log is compared, so an extra report or a changed order fails the test.
    EXPECT_EQ((Entries{"D{0,1}", "E0", "M0", "V0"}), observer.Log());
}

TEST_F(AncillaryTest, NoMetadataWithoutTheChannelOrWhenTheFrameHasNone)
{
    OpenTenBit();
    Start(1, -1, {});
    SFrameSpec frame;
    frame.vancLines = {{9, std::vector<uint8_t>(172)}};
    Deliver(2, frame);
    ASSERT_TRUE(observer.WaitCount('V', 1));
    Stop();
    // Frames from the first session are released before the second Start.
    observer.ReleaseFrames();
    Start(1, -1, {0});
    // With the channel enabled but the card's ancillary read failing, video must still arrive.
    // WaitCount('V', 2) counts across both sessions, and no 'M' entry may appear.
    Sim().FailCall("IDeckLinkVideoFrame::GetAncillaryData");
    Deliver(2, frame);
    ASSERT_TRUE(observer.WaitCount('V', 2));
    EXPECT_EQ(0u, observer.Count('M'));
}

TEST(AncillaryLineLength, FollowsThePixelFormat)
{
    using mmedia::CDeckLinkAncillaryInput;
    // The expected lengths follow bytes per pixel: 2 for 8-bit YUV (720 gives 1440) and 4 for the
    // RGB formats (10 gives 40). 10-bit YUV takes 16 bytes per 6 pixels (1920 gives 5120, 720
    // gives 1920). An unknown FourCC gets LineLength's last argument, 777.
    const struct {
        BMDPixelFormat format;
        uint64_t width;
        uint64_t expected;
    } cases[] = {{decklink::kFormat10BitYUV, 1920, 5120},
                 {decklink::kFormat10BitYUV, 720, 1920},
                 {decklink::kFormat8BitYUV, 720, 1440},
                 {decklink::kFormat8BitBGRA, 720, 2880},
                 {decklink::kFormat8BitARGB, 10, 40},
                 {decklink::kFormat10BitRGB, 10, 40},
                 {FourCC("xxxx"), 10, 777}};
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, CDeckLinkAncillaryInput::LineLength(c.format, c.width, 777)) << c.format;
}

TEST(GenericFrames, CopiedDataAndPlanesAreAlignedAndPrivate)
{
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    mmedia::IData* kept;
    {
        mmedia::CConstDataInput input(bytes, sizeof bytes);
        EXPECT_EQ(bytes, input.GetData());
        // GetData hands back the caller's own bytes. GetRetainedData makes an aligned private copy
        // that outlives the input, and a repeat call returns that same object.
        kept = input.GetRetainedData();
        mmedia::IData* again = input.GetRetainedData();
        EXPECT_EQ(kept, again);
        again->Release();
    }
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(kept->GetData()) % 32);
    EXPECT_EQ(0, std::memcmp(bytes, kept->GetData(), 5));
    kept->Release();

    // Each pair is {pitch, rows}. The first plane holds 100 × 3 = 300 bytes, and the second starts
    // at the next 32-byte boundary, offset 320.
    auto* frame = mmedia::CGenericVideoFrame::Create({{100, 3}, {40, 2}});
    const mmedia::SPlane first = frame->GetPlane(0);
    const mmedia::SPlane second = frame->GetPlane(1);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first.data) % 32);
    EXPECT_EQ(first.data + 320, second.data);
    EXPECT_EQ(40, second.pitch);
    frame->Release();
}

TEST_F(AncillaryTest, AFailingCopyLeavesTheQueueGoing)
{
    CLogCapture log;
    // With the allocator off, each picture is copied through GetBytes. Once that call fails, the
    // failures must be logged at level 2 while log entries keep arriving and no 'S' or 'F' entry
    // appears.
    Open(Card("Card", {SmallMode()}), false);
    Start();
    Deliver(2);
    ASSERT_TRUE(observer.WaitCount('E', 1));
    Sim().FailCall("IDeckLinkVideoFrame::GetBytes");
    Deliver(2);
    ASSERT_TRUE(observer.WaitCount('E', 3));
    ASSERT_TRUE(observer.WaitFor([&] { return log.Count(2, L"IDeckLinkVideoFrame::GetBytes failed") >= 2; }));
    EXPECT_EQ(0u, observer.Count('S') + observer.Count('F'));
}

} // namespace
} // namespace decklink_test
