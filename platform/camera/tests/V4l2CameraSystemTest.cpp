// The V4L2 backend over fake cameras that answer its device calls.
#include "camera/CameraSystem.h"
#include "camera_fake/CFakeV4l2Devices.h"

#include <utils_test/CLogCapture.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using camera_testing::SFakeCamera;

// The sink regenerates the fake's pattern for each picture's own sequence number and compares it
// row by row. `width` must be set to the opened format's width before `Open`.
struct SPictures : camera::IPictureSink {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<uint64_t> sequences;
    std::vector<std::string> mismatches; // pictures that differ from the fake's pattern
    int64_t bytesPerRow = 0;
    uint32_t width = 0;
    int ends = 0;
    size_t picturesAtEnd = 0;

    void OnStreamEnded() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++ends;
        // Counts how many pictures had arrived when the end was reported. A later picture would
        // make `Count()` exceed this.
        picturesAtEnd = sequences.size();
        changed.notify_all();
    }

    void OnPicture(const camera::SPicture& picture) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The sequence number is read back from the picture's bytes, so a dropped or repeated
        // picture shows in `sequences`.
        const uint64_t sequence = camera_testing::SequenceOfUyvy(picture.data);
        const std::vector<uint8_t> expected =
            camera_testing::FakeUyvyPicture(sequence, width, uint32_t(picture.height));
        // A pattern row is `width * 2` UYVY bytes. Each picture row is read from `y *
        // bytesPerRow`, so padding bytes after the pixels are never compared. For example, width
        // 128 with padding 64 compares 256 bytes out of each 320-byte row.
        const size_t row = size_t(width) * 2;
        for (int64_t y = 0; y < picture.height; ++y)
            if (!std::equal(expected.begin() + y * row, expected.begin() + (y + 1) * row,
                            picture.data + y * picture.bytesPerRow)) {
                mismatches.push_back("picture " + std::to_string(sequence) + " row " + std::to_string(y));
                // Records at most one mismatch per picture.
                break;
            }
        bytesPerRow = picture.bytesPerRow;
        sequences.push_back(sequence);
        changed.notify_all();
    }
    template <class P>
    bool WaitFor(P predicate)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, 10s, predicate);
    }
    // Reads under the lock, unlike direct access to `sequences`, so it may be called while
    // pictures are still arriving.
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sequences.size();
    }
};

// A fake camera offering `fourcc` at 64x48 and 128x72 with the single interval 1/100 s. It has a
// by-id link that the tests use as the uid, and `padding` extra bytes per row.
SFakeCamera Camera(uint32_t fourcc, uint32_t padding = 0)
{
    SFakeCamera camera;
    camera.byId = "usb-Fake_Camera_0001-video-index0";
    camera.formats = {{fourcc, {{64, 48}, {128, 72}}}};
    camera.intervals = {{1, 100}};
    camera.padding = padding;
    return camera;
}

class V4l2Camera : public ::testing::Test {
protected:
    // `m_Fake` is declared before `m_Scope`, so it is built first and destroyed last. The scope
    // therefore routes device calls only to a fake that exists. `m_System` is taken after the
    // scope is active.
    V4l2Camera() : m_Scope(m_Fake) {}

    camera_testing::CFakeV4l2Devices m_Fake;
    camera_testing::CScopedV4l2Calls m_Scope;
    camera::ICameraSystem& m_System = camera::System();
};

// Nodes are plugged as 2, 0, 1, yet the list is ordered by node: node 0 first, then node 2. Node 1
// is not a capture node and is left out.
TEST_F(V4l2Camera, ListsCaptureNodesWithTheirIdsNamesAndUsbDevice)
{
    SFakeCamera linked = Camera(V4L2_PIX_FMT_YUYV);
    linked.card = "Linked Camera";
    m_Fake.Plug(2, linked);
    SFakeCamera bare = Camera(V4L2_PIX_FMT_UYVY);
    bare.card = "Bare Camera";
    bare.byId.clear();
    bare.usbPort = "1-4";
    bare.serial = "SN42";
    m_Fake.Plug(0, bare);
    SFakeCamera metadata = Camera(V4L2_PIX_FMT_YUYV);
    metadata.byId = "usb-Fake_Camera_0001-video-index1";
    metadata.capture = false;
    m_Fake.Plug(1, metadata);

    const std::vector<camera::SCameraInfo> cameras = m_System.ListCameras();
    ASSERT_EQ(2u, cameras.size());
    EXPECT_EQ(L"v4l-SN42-1-4:1.0-index0", cameras[0].uid); // no by-id link: made from sysfs
    EXPECT_EQ(L"Bare Camera", cameras[0].name);
    EXPECT_EQ(L"usb-Fake_Camera_0001-video-index0", cameras[1].uid);
    EXPECT_EQ(L"Linked Camera", cameras[1].name);
    EXPECT_EQ("/devices/pci0000:00/0000:00:14.0/usb1/1-1", m_System.BusPath(cameras[1].uid));
    EXPECT_EQ("/devices/pci0000:00/0000:00:14.0/usb1/1-4", m_System.BusPath(cameras[0].uid));
    // Listing cameras and looking up bus paths leaves no device open.
    EXPECT_EQ(0, m_Fake.OpenCount());
}

// MJPEG sizes are dropped. 1280x720 is offered by both YUYV and UYVY but listed once. That leaves
// 640, 1280 and 320, in first-seen order.
TEST_F(V4l2Camera, OffersTheSizesOfYuyvAndUyvyOnceWithTheirRatesAndNothingElse)
{
    SFakeCamera camera = Camera(V4L2_PIX_FMT_YUYV);
    camera.formats = {{V4L2_PIX_FMT_MJPEG, {{1920, 1080}}},
                      {V4L2_PIX_FMT_YUYV, {{640, 480}, {1280, 720}}},
                      {V4L2_PIX_FMT_UYVY, {{1280, 720}, {320, 180}}}};
    camera.intervals = {{1, 30}, {1, 15}, {2, 15}};
    m_Fake.Plug(0, camera);
    const std::vector<camera::SCameraFormat> formats = m_System.ListFormats(L"usb-Fake_Camera_0001-video-index0");
    ASSERT_EQ(3u, formats.size());
    EXPECT_EQ(640, formats[0].width);
    EXPECT_EQ(480, formats[0].height);
    // Each interval becomes a rate: 1/30 s gives 30, 1/15 s gives 15, and 2/15 s gives 15 / 2 =
    // 7.5.
    EXPECT_EQ((std::vector<double>{30, 15, 7.5}), formats[0].maxFrameRates);
    EXPECT_EQ(1280, formats[1].width);
    EXPECT_EQ(320, formats[2].width);

    SFakeCamera jpeg = Camera(V4L2_PIX_FMT_MJPEG);
    jpeg.byId = "usb-Fake_Jpeg-video-index0";
    m_Fake.Plug(1, jpeg);
    // A camera with only MJPEG has no usable format. `Open` on it throws and leaves no device
    // open.
    EXPECT_TRUE(m_System.ListFormats(L"usb-Fake_Jpeg-video-index0").empty());
    SPictures pictures;
    EXPECT_THROW(m_System.Open(L"usb-Fake_Jpeg-video-index0", {64, 48, {100}}, pictures), std::runtime_error);
    EXPECT_EQ(0, m_Fake.OpenCount());
}

// One negotiation case: `what` names the instantiated test, `fourcc` is the camera's pixel format,
// and `padding` is extra bytes added after each row.
struct SNegotiation {
    const char* what;
    uint32_t fourcc;
    uint32_t padding;
};

class V4l2Negotiation : public V4l2Camera, public ::testing::WithParamInterface<SNegotiation> {};

// UYVY is taken as the camera gives it, YUYV is turned into UYVY; padded rows are read row by row.
TEST_P(V4l2Negotiation, PicturesArriveAsTheFakesPatternInUyvy)
{
    m_Fake.Plug(0, Camera(GetParam().fourcc, GetParam().padding));
    SPictures pictures;
    // Must match the 128-pixel width opened below, or every row would compare wrongly.
    pictures.width = 128;
    {
        auto session = m_System.Open(L"usb-Fake_Camera_0001-video-index0", {128, 72, {100}}, pictures);
        ASSERT_TRUE(pictures.WaitFor([&] { return pictures.sequences.size() >= 5; }));
    }
    // The streamed message is evaluated only when the expectation fails, so `front()` is only
    // reached when `mismatches` is not empty.
    EXPECT_TRUE(pictures.mismatches.empty()) << pictures.mismatches.front();
    // 128 pixels * 2 bytes = 256 is the least a row can take. Padded cases report more.
    EXPECT_GE(pictures.bytesPerRow, 256);
}

INSTANTIATE_TEST_SUITE_P(Formats, V4l2Negotiation,
                         ::testing::Values(SNegotiation{"Uyvy", V4L2_PIX_FMT_UYVY, 0},
                                           SNegotiation{"Yuyv", V4L2_PIX_FMT_YUYV, 0},
                                           SNegotiation{"UyvyPadded", V4L2_PIX_FMT_UYVY, 64},
                                           SNegotiation{"YuyvPadded", V4L2_PIX_FMT_YUYV, 64},
                                           SNegotiation{"YuyvOddPadding", V4L2_PIX_FMT_YUYV, 2}),
                         [](const auto& info) { return std::string(info.param.what); });

// Runs twice on one fake. The second run shows that a stopped session leaves the device able to
// stream again.
TEST_F(V4l2Camera, PicturesArriveInOrderAndStopAndRestartLeaveNothingBehind)
{
    m_Fake.Plug(0, Camera(V4L2_PIX_FMT_YUYV));
    for (int run = 0; run < 2; ++run) {
        SPictures pictures;
        pictures.width = 64;
        {
            auto session = m_System.Open(L"usb-Fake_Camera_0001-video-index0", {64, 48, {100}}, pictures);
            EXPECT_EQ(1, m_Fake.StreamingCount());
            ASSERT_TRUE(pictures.WaitFor([&] { return pictures.sequences.size() >= 10; }));
        }
        const size_t delivered = pictures.Count();
        // Together, sorted order and no equal neighbours mean the sequence numbers strictly
        // increase: no picture is repeated or reordered.
        EXPECT_TRUE(std::is_sorted(pictures.sequences.begin(), pictures.sequences.end()));
        EXPECT_EQ(pictures.sequences.end(), std::adjacent_find(pictures.sequences.begin(), pictures.sequences.end()));
        EXPECT_EQ(0, m_Fake.StreamingCount());
        EXPECT_EQ(0, m_Fake.MappedCount());
        EXPECT_EQ(0, m_Fake.OpenCount());
        // An unchanged count after the session is destroyed means no callback arrived after the
        // close.
        EXPECT_EQ(delivered, pictures.Count()); // nothing after the session ended
    }
}

// `SetHeldElsewhere` makes the fake refuse the device as if another process had it. A second
// `Open` in this process while a session is live is also refused with `CCameraBusy`.
TEST_F(V4l2Camera, ACameraHeldByAnotherProcessIsBusy)
{
    m_Fake.Plug(0, Camera(V4L2_PIX_FMT_YUYV));
    SPictures first, second;
    first.width = second.width = 64;
    const camera::SCameraFormat format{64, 48, {100}};
    m_Fake.SetHeldElsewhere(0, true);
    EXPECT_THROW(m_System.Open(L"usb-Fake_Camera_0001-video-index0", format, first), camera::CCameraBusy);
    m_Fake.SetHeldElsewhere(0, false);
    auto session = m_System.Open(L"usb-Fake_Camera_0001-video-index0", format, first);
    EXPECT_THROW(m_System.Open(L"usb-Fake_Camera_0001-video-index0", format, second), camera::CCameraBusy);
    // Only the one live session holds the device.
    EXPECT_EQ(1, m_Fake.OpenCount());
}

// A picture the camera marks as bad, or whose size runs past its buffer, is not delivered; the
// pictures after it are.
TEST_F(V4l2Camera, PicturesTheCameraSpoilsAreDropped)
{
    // Lets two good pictures through before each fault is injected, so every fault lands
    // mid-stream.
    m_Fake.Plug(0, Camera(V4L2_PIX_FMT_YUYV));
    SPictures pictures;
    pictures.width = 64;
    auto session = m_System.Open(L"usb-Fake_Camera_0001-video-index0", {64, 48, {100}}, pictures);
    ASSERT_TRUE(pictures.WaitFor([&] { return pictures.sequences.size() >= 2; }));
    m_Fake.FlagNextPictureError(0);
    ASSERT_TRUE(pictures.WaitFor([&] { return pictures.sequences.size() >= 6; }));
    // One byte more than a 64x48 UYVY picture: 64 * 2 * 48 = 6144, so 6145 is reported.
    m_Fake.SetNextBytesUsed(0, 64 * 2 * 48 + 1);
    ASSERT_TRUE(pictures.WaitFor([&] { return pictures.sequences.size() >= 10; }));
    session.reset();
    const std::vector<uint64_t> faulted = m_Fake.FaultedPictures(0);
    // One picture flagged bad and one over-long picture. Each must be missing while the picture
    // right after it arrives exactly once.
    ASSERT_EQ(2u, faulted.size());
    for (uint64_t bad : faulted) {
        EXPECT_EQ(0, std::count(pictures.sequences.begin(), pictures.sequences.end(), bad)) << "picture " << bad;
        EXPECT_EQ(1, std::count(pictures.sequences.begin(), pictures.sequences.end(), bad + 1)) << "after " << bad;
    }
    EXPECT_TRUE(pictures.mismatches.empty());
}

// Buffers too small for the picture are never read past their end: the capture does not start.
TEST_F(V4l2Camera, BuffersSmallerThanThePictureAreRefused)
{
    SFakeCamera camera = Camera(V4L2_PIX_FMT_UYVY);
    // The fake hands out buffers smaller than the picture. `Open` must throw, and no picture must
    // be delivered.
    camera.shortBuffers = 1;
    m_Fake.Plug(0, camera);
    SPictures pictures;
    pictures.width = 64;
    EXPECT_THROW(m_System.Open(L"usb-Fake_Camera_0001-video-index0", {64, 48, {100}}, pictures), std::runtime_error);
    EXPECT_EQ(0, m_Fake.OpenCount());
    EXPECT_EQ(0u, pictures.Count());
}

// The camera's default is index 1 (1/25 s). The session still sets 1/100 s, the first rate of the
// chosen format {100, 25}.
TEST_F(V4l2Camera, StreamsAtTheRateOfTheChosenFormat)
{
    SFakeCamera camera = Camera(V4L2_PIX_FMT_YUYV);
    camera.intervals = {{1, 100}, {1, 25}};
    camera.defaultInterval = 1;
    m_Fake.Plug(0, camera);
    SPictures pictures;
    pictures.width = 64;
    auto session = m_System.Open(L"usb-Fake_Camera_0001-video-index0", {64, 48, {100, 25}}, pictures);
    EXPECT_EQ(100u, m_Fake.CurrentInterval(0).denominator);
    EXPECT_EQ(1u, m_Fake.CurrentInterval(0).numerator);
}

// One way a stream can end: `fault` is applied mid-stream to the fake, and `logged` is text that
// must appear in exactly one log line.
struct SEnding {
    const char* what;
    void (*fault)(camera_testing::CFakeV4l2Devices&);
    const wchar_t* logged;
};

class V4l2Ending : public V4l2Camera, public ::testing::WithParamInterface<SEnding> {};

// A camera that goes away, or a wait that fails, ends the delivery: one log line, one end report,
// no picture after it.
TEST_P(V4l2Ending, EndsDeliveryWithOneLogLineAndOneEndReport)
{
    m_Fake.Plug(0, Camera(V4L2_PIX_FMT_YUYV));
    utils_test::CLogCapture log;
    SPictures pictures;
    pictures.width = 64;
    auto session = m_System.Open(L"usb-Fake_Camera_0001-video-index0", {64, 48, {100}}, pictures);
    ASSERT_TRUE(pictures.WaitFor([&] { return pictures.sequences.size() >= 3; }));
    // Applied only after three pictures have arrived, so the end happens while streaming.
    GetParam().fault(m_Fake);
    ASSERT_TRUE(pictures.WaitFor([&] { return pictures.ends == 1; }));
    session.reset();
    EXPECT_EQ(1, pictures.ends);
    EXPECT_EQ(pictures.picturesAtEnd, pictures.Count());
    EXPECT_EQ(1u, log.Matching(GetParam().logged).size());
    // Exactly one log line mentions the camera at all, so the end is reported only once.
    EXPECT_EQ(1u, log.Matching(L"camera ").size());
    EXPECT_EQ(0, m_Fake.OpenCount());
    EXPECT_EQ(0, m_Fake.MappedCount());
}

// Unplugging the device and a poll failing with ENOMEM must both end the same way.
INSTANTIATE_TEST_SUITE_P(
    Faults, V4l2Ending,
    ::testing::Values(SEnding{"Unplugged", [](camera_testing::CFakeV4l2Devices& fake) { fake.Unplug(0); },
                              L"No such device"},
                      SEnding{"PollFails", [](camera_testing::CFakeV4l2Devices& fake) { fake.FailNextPoll(ENOMEM); },
                              L"poll failed"}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
