/*
 * Checks the MJPEG encoder against fixed numbers and real decoders: the initial quality model, the
 * quality that construction applies, the rate window that blends picture sizes into the next
 * quality, and the byte layout of progressive and interlaced output. Helpers build an MJPEG
 * setting at 30 pictures per second and a packed UYVY frame from a colour function. Each test
 * either reads the encoder's getters or feeds frames to a VideoEncoderJpeg and inspects what its
 * CollectingVideoObserver collected. Encoded pictures go through both djpeg and PIL, so each
 * stream must decode in two decoders.
 */
#include "EncoderTestSupport.h"
#include "TestPictures.h"

#include "../jpeg/tests/JpegTestSupport.h"

#include "encoders/VideoEncoderJpeg.h"
#include "encoders/VideoEncoderMt.h"

#include <media/MediaPixelType.h>
#include <media/MediaVideoPlanarFrame.h>
#include <media/MediaVideoRawFrame.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace jpeg_test;

// Builds a UYVY MJPEG setting at 30000 / 1000 = 30 pictures per second. The defaults give
// progressive scan, the full quality range 0 to 10000 and the single-threaded encoder, so most
// tests pass only the size and the rate.
base::CSharedObj<VideoEncoder::SettingMjpg> Mjpg(uint64_t width, uint64_t height, int32_t kbps,
                                                 uint64_t scan = VS_Progressive, int32_t minQuality = 0,
                                                 int32_t maxQuality = 10000, bool multithread = false)
{
    return base::CSharedObj<VideoEncoder::SettingMjpg>(new VideoEncoder::SettingMjpg(
        PictureFormat(MPT_Uyvy, width, height, 30000, 1000, scan), kbps, minQuality, maxQuality, multithread));
}

base::CSharedObj<MediaFrame> UyvyFrame(int width, int height, int64_t timeStamp,
                                       const std::function<SRgb(int, int)>& colour)
{
    // UYVY packs two pixels into four bytes, so a tightly packed row is width * 2 bytes; every
    // frame gets duration 1000.
    const size_t stride = static_cast<size_t>(width) * 2;
    const std::vector<uint8_t> picture = MakeUyvy(width, height, stride, colour);
    return base::CSharedObj<MediaFrame>(
        new GenericMediaVideoRawFrame(timeStamp, 1000, picture.size(), static_cast<int64_t>(stride), picture.data()));
}

// Reads a big-endian 32-bit value, the byte order of JPEG headers, for the fields at offsets 12
// and 16 of each encoded picture.
uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

TEST(VideoEncoderJpegTest, InitialQualityModel)
{
    const struct {
        uint64_t width, height, scan;
        int32_t kbps, minQuality, maxQuality;
        double expected;
    } cases[] = {
        {1920, 1080, VS_Progressive, 10000, 0, 10000, 415.83},
        {1920, 1080, VS_InterlacedTopBottom, 10000, 0, 10000, 415.83 * 1.5},
        {1280, 720, VS_Progressive, 10000, 0, 10000,
         std::exp(-0.53 + 0.0000001729 * 14400 * 30 + 2.32) * 56.89 + 12.73},
        {1279, 720, VS_InterlacedTopBottom, 10000, 0, 10000,
         0.2 * (std::exp(-0.53 + 0.0000001729 * 14385 * 30 + 2.32) * 56.89 + 12.73)},
        {1920, 1080, VS_Progressive, 10000, 500, 10000, 500},
        {1920, 1080, VS_Progressive, 10000, 0, 300, 300},
    };
    for (const auto& c : cases) {
        const auto setting = Mjpg(c.width, c.height, c.kbps, c.scan, c.minQuality, c.maxQuality);
        EXPECT_NEAR(VideoEncoderJpeg::EstimateInitialQuality(*setting), c.expected, 0.02) << c.width << "x" << c.height;
    }
}

// The initial estimate 415.83 shows as quality 414.83, one lower, while the applied scale is 415
// and the AC cutoff stays at 63. The target is kbps * 1024 / 8 bytes a second spread over 30
// pictures, so 10000 kbps gives 42666.67 bytes.
TEST(VideoEncoderJpegTest, ConstructionAppliesTheFirstQuality)
{
    CollectingVideoObserver observer;
    VideoEncoderJpeg encoder(&observer, Mjpg(1920, 1080, 10000));
    EXPECT_EQ(encoder.GetEncodedType(), 4);
    EXPECT_NEAR(encoder.GetQuality(), 414.83, 0.02);
    EXPECT_EQ(encoder.GetAppliedScale(), 415);
    EXPECT_EQ(encoder.GetAppliedCutoff(), 63);
    EXPECT_NEAR(encoder.GetRateWindow().TargetBytes(), 10240000 * 0.125 / 30, 0.01);
}

// Setting minQuality and maxQuality both to quality + 1 forces the estimate there, and the applied
// scale then equals quality. The cutoff stays 63 below 1580, is 62 from 1580 to 1659 and 61 at
// 1660, and bottoms out at 1 from 6460 on.
TEST(VideoEncoderJpegTest, HighQualityValuesLowerTheAcCutoff)
{
    const struct {
        int32_t quality, cutoff;
    } cases[] = {{1500, 63}, {1580, 62}, {1659, 62}, {1660, 61}, {6460, 1}, {9000, 1}};
    for (const auto& c : cases) {
        CollectingVideoObserver observer;
        VideoEncoderJpeg encoder(&observer, Mjpg(64, 32, 1000, VS_Progressive, c.quality + 1, c.quality + 1));
        EXPECT_EQ(encoder.GetAppliedCutoff(), c.cutoff) << c.quality;
        EXPECT_EQ(encoder.GetAppliedScale(), c.quality) << c.quality;
    }
}

// Init takes the target bytes and a starting scale, and GetQuality reads 49 after Init(1000, 50).
// The first Update copies scale + 1 unblended, so 99 gives 100. Later updates blend 0.8 new with
// 0.2 old for both scale and size, then mix 0.8 of size * scale / target with 0.2 of the old
// value: 0.8 * (1200 * 180 / 1000) + 0.2 * 100 = 192.8. Value is clamped at 10000, and with a 1e9
// target the ratio is tiny, so only the floor of 1 holds it up.
TEST(VideoEncoderJpegTest, RateWindowCopiesFirstThenBlends)
{
    VideoEncoderJpeg::RateWindow window;
    window.Init(1000, 50);
    EXPECT_DOUBLE_EQ(window.GetQuality(), 49);
    window.Update(2000, 99);
    EXPECT_DOUBLE_EQ(window.Value(), 100);
    window.Update(1000, 199);
    const double scale = 0.8 * 200 + 0.2 * 100, size = 0.8 * 1000 + 0.2 * 2000;
    EXPECT_DOUBLE_EQ(window.Value(), 0.8 * (size * scale / 1000) + 0.2 * 100);
    window.Update(1e9, 9999);
    EXPECT_DOUBLE_EQ(window.Value(), 10000);
    window.Init(1e9, 50);
    window.Update(10, 0);
    window.Update(10, 0);
    EXPECT_DOUBLE_EQ(window.Value(), 1); // never below 1
}

// A zero bit rate means a zero-byte target; by the second picture Value is already at the 10000
// ceiling, and the encoder ends at quality 9999 with the lowest cutoff, 1.
TEST(VideoEncoderJpegTest, ZeroBitRateDrivesTheQualityToTheTop)
{
    CollectingVideoObserver observer;
    VideoEncoderJpeg encoder(&observer, Mjpg(64, 32, 0));
    for (int i = 0; i < 3; ++i) {
        auto frame = MovingUyvy(64, 32, i, 1000);
        encoder.Encode(frame);
        if (i == 1) {
            EXPECT_DOUBLE_EQ(encoder.GetRateWindow().Value(), 10000);
        }
    }
    EXPECT_DOUBLE_EQ(encoder.GetQuality(), 9999);
    EXPECT_EQ(encoder.GetAppliedCutoff(), 1);
}

// 3000000 * 1024 is about 3.07e9, beyond int32_t, so the expected 102400000 bytes per picture only
// comes out if the target is worked out in 64 bits.
TEST(VideoEncoderJpegTest, LargeBitRateTargetIsComputedIn64Bits)
{
    CollectingVideoObserver observer;
    VideoEncoderJpeg encoder(&observer, Mjpg(64, 32, 3000000));
    EXPECT_NEAR(encoder.GetRateWindow().TargetBytes(), 3000000.0 * 1024 / 8 / 30, 1);
}

TEST(VideoEncoderJpegTest, ProgressivePictureIsOneDecodableJpeg)
{
    CollectingVideoObserver observer;
    VideoEncoderJpeg encoder(&observer, Mjpg(320, 180, 8000));
    auto frame = UyvyFrame(320, 180, 777, [](int x, int y) { return PatchColour(x, y, 320, 180); });
    encoder.Encode(frame);
    ASSERT_EQ(observer.frames.size(), 1u);
    const auto& encoded = observer.frames[0].encoded;
    EXPECT_EQ(observer.frames[0].source, frame);
    EXPECT_EQ(encoded->GetTimestamp(), 777);
    EXPECT_EQ(encoded->GetDuration(), 1000);
    // The observer receives the very source frame, and the encoded picture keeps that frame's time
    // stamp and duration.
    EXPECT_EQ(encoded->GetFlags(), 1);
    EXPECT_EQ(encoded->GetLayer(), 0);
    const uint8_t* data = encoded->GetData();
    const size_t size = encoded->GetSize();
    // After the SOI marker, the APP0 marker and its length, offset 6 holds the AVI1 label. The two
    // 32-bit fields after it are zero for a progressive picture.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data) + 6, 4), "AVI1");
    EXPECT_EQ(Be32(data + 12), 0u);
    EXPECT_EQ(Be32(data + 16), 0u);
    for (const SDecoded& decoded : {DecodeWithDjpeg(data, size), DecodeWithPil(data, size)}) {
        ASSERT_TRUE(decoded.ok);
        EXPECT_EQ(decoded.width, 320);
        EXPECT_EQ(decoded.height, 180);
        // 2x1 1x1 1x1 is 4:2:2 sampling, which matches the horizontally halved chroma of UYVY.
        EXPECT_EQ(decoded.sampling, "2x1 1x1 1x1");
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 4; ++column) {
                // The probes are the centres of a 4 by 2 grid of 80 x 90 cells over the 320 x 180
                // picture: x is 40, 120, 200 and 280, and y is 45 and 135.
                const int x = (2 * column + 1) * 40, y = (2 * row + 1) * 45;
                EXPECT_LE(MaxDifference(decoded.At(x, y), PatchColour(x, y, 320, 180)), 12);
            }
    }
}

// Odd rows form the first JPEG and even rows the second; each carries its own length.
TEST(VideoEncoderJpegTest, InterlacedPictureIsTwoJpegsBackToBack)
{
    const SRgb odd{200, 40, 40}, even{40, 40, 200};
    // Scan 15 is tried beside VS_InterlacedTopBottom. Both heights give fields of 48 rows, because
    // 97 / 2 truncates to 48.
    for (const uint64_t scan : {uint64_t{VS_InterlacedTopBottom}, uint64_t{15}}) {
        for (const int height : {96, 97}) {
            CollectingVideoObserver observer;
            VideoEncoderJpeg encoder(&observer, Mjpg(160, static_cast<uint64_t>(height), 8000, scan));
            auto frame = UyvyFrame(160, height, 5, [&](int, int y) { return y % 2 ? odd : even; });
            encoder.Encode(frame);
            ASSERT_EQ(observer.frames.size(), 1u);
            const uint8_t* data = observer.frames[0].encoded->GetData();
            const size_t size = observer.frames[0].encoded->GetSize();
            // first is the size of the first JPEG, which both fields at 12 and 16 carry, and byte
            // 10 numbers it field 1. The second JPEG repeats the layout with its own size and
            // field number 2.
            const uint32_t first = Be32(data + 12);
            ASSERT_LT(first, size);
            EXPECT_EQ(Be32(data + 16), first);
            EXPECT_EQ(data[10], 1);
            EXPECT_EQ(Be32(data + first + 12), size - first);
            EXPECT_EQ(Be32(data + first + 16), size - first);
            EXPECT_EQ(data[first + 10], 2);
            const SRgb expected[2] = {odd, even};
            const size_t offsets[2] = {0, first}, sizes[2] = {first, size - first};
            for (int field = 0; field < 2; ++field) {
                for (const SDecoded& decoded : {DecodeWithDjpeg(data + offsets[field], sizes[field]),
                                                DecodeWithPil(data + offsets[field], sizes[field])}) {
                    ASSERT_TRUE(decoded.ok);
                    EXPECT_EQ(decoded.width, 160);
                    EXPECT_EQ(decoded.height, height / 2);
                    EXPECT_EQ(decoded.sampling, "2x1 1x1 1x1");
                    // (80, height / 4) lies in the middle of a field height / 2 rows high.
                    EXPECT_LE(MaxDifference(decoded.At(80, height / 4), expected[field]), 10) << "field " << field;
                }
            }
        }
    }
}

// Mean bytes of pictures 30 to 120 of a moving sequence stay within 15 % of the target.
TEST(VideoEncoderJpegTest, RateControlMeetsTheTarget)
{
    // 3000 kbps aims at 12800 bytes a picture and 12000 kbps at 51200. The first 30 pictures are
    // left out of the mean; pictures 30 to 120 inclusive are 91, hence total / 91.
    for (const int32_t kbps : {3000, 12000}) {
        CollectingVideoObserver observer;
        VideoEncoderJpeg encoder(&observer, Mjpg(640, 360, kbps));
        for (int64_t i = 0; i <= 120; ++i) {
            auto frame = MovingUyvy(640, 360, i, 1000);
            encoder.Encode(frame);
        }
        ASSERT_EQ(observer.frames.size(), 121u);
        double total = 0;
        for (size_t i = 30; i <= 120; ++i)
            total += static_cast<double>(observer.frames[i].encoded->GetSize());
        const double target = kbps * 1024.0 / 8 / 30;
        EXPECT_NEAR(total / 91, target, 0.15 * target) << kbps << " kbps";
    }
}

// A planar frame, and a raw frame of 64 * 31 * 2 bytes (one UYVY row short of 64 x 32), both
// produce no output without Encode throwing. Settings the encoder cannot take make the constructor
// throw instead: a width of 70000, beyond the 65535 a JPEG frame header holds, and a one-row
// interlaced picture, which leaves one field without rows.
TEST(VideoEncoderJpegTest, DropsFramesItCannotCode)
{
    CollectingVideoObserver observer;
    VideoEncoderJpeg encoder(&observer, Mjpg(64, 32, 1000));
    base::CSharedObj<MediaFrame> planar(
        new GenericMediaVideoPlanarFrame(0, 1000, 64, 32, 32, 64 * 32, 32 * 16, 32 * 16));
    encoder.Encode(planar);
    base::CSharedObj<MediaFrame> small(new GenericMediaVideoRawFrame(0, 1000, 64 * 31 * 2, 128));
    encoder.Encode(small);
    EXPECT_TRUE(observer.frames.empty());
    EXPECT_THROW(VideoEncoderJpeg(&observer, Mjpg(70000, 32, 1000)), std::invalid_argument);
    EXPECT_THROW(VideoEncoderJpeg(&observer, Mjpg(64, 1, 1000, VS_InterlacedTopBottom)), std::invalid_argument);
}

// Create wraps the MJPEG encoder in VideoEncoderMt exactly when the setting asks for
// multithreading and otherwise returns a VideoEncoderJpeg. CreateSingle returns VideoEncoderJpeg
// in both cases, and the encoded type is 4 either way.
TEST(VideoEncoderJpegTest, FactoriesBuildTheMjpegEncoders)
{
    CollectingVideoObserver observer;
    for (const bool multithread : {false, true}) {
        const VideoEncoder::SettingRef setting(Mjpg(64, 32, 1000, VS_Progressive, 0, 10000, multithread));
        base::CSharedObj<VideoEncoder> created(VideoEncoder::Create(&observer, setting, nullptr));
        EXPECT_EQ(dynamic_cast<VideoEncoderMt*>(created.Get()) != nullptr, multithread);
        EXPECT_EQ(dynamic_cast<VideoEncoderJpeg*>(created.Get()) != nullptr, !multithread);
        EXPECT_EQ(created->GetEncodedType(), 4);
        base::CSharedObj<VideoEncoder> single(VideoEncoder::CreateSingle(&observer, setting, nullptr));
        EXPECT_NE(dynamic_cast<VideoEncoderJpeg*>(single.Get()), nullptr);
    }
}

} // namespace
