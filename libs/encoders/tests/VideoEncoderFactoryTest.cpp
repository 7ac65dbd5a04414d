/*
 * Tests VideoEncoder's settings defaults and its factory functions EncodedTypeOf, Create and
 * CreateSingle. Each setting type has an expected encoded-type number. A null setting or the base
 * Setting class must raise the "Unknown encoder" MediaException with code 15. DNxHD settings are
 * refused by both factories with a runtime_error. The pass-through encoder for SettingRaw hands
 * each raw picture back unchanged. Reference counts on settings and frames are checked to show
 * what an encoder holds while it lives and what it gives up after it is destroyed or fails.
 */
#include "EncoderTestSupport.h"

#include "encoders/VideoEncoder.h"

#include <media/MediaPixelType.h>
#include <media/MediaVideoPlanarFrame.h>
#include <media/MediaVideoRawFrame.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

// A 64x36 UYVY progressive format at 240000 / 8000 = 30 fps. The third argument packs 16 into the
// high 16 bits and 9 into the low bits.
const MediaVideoFormat kFormat(MPT_Uyvy, VS_Progressive, 16 << 16 | 9, 64, 36, 240000, 8000);

// Forwards the arguments to T's constructor and puts the new object into a SettingRef, which
// becomes its only holder (count 1).
template <class T, class... Args>
VideoEncoder::SettingRef MakeSetting(Args&&... args)
{
    return VideoEncoder::SettingRef(new T(std::forward<Args>(args)...));
}

// Passes only if the call throws a MediaException with code 15 and this exact text. If the call
// returns normally the test fails; other exception types propagate and fail the test.
void ExpectUnknownEncoder(const std::function<void()>& call)
{
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const MediaStream::MediaException& e) {
        EXPECT_EQ(e.GetCode(), 15);
        EXPECT_STREQ(e.what(), "VideoEncoder: Unknown encoder");
    }
}

// The default values every H.264 setting starts with when only a format and kbps are given,
// including all MAX_LAYERS per-layer slots.
TEST(VideoEncoderSettingTest, H264Defaults)
{
    VideoEncoder::SettingH264 setting(kFormat, 5000);
    EXPECT_EQ(setting.kbps, 5000);
    EXPECT_EQ(setting.profile_idc, 66);
    EXPECT_EQ(setting.keyframes, 100);
    EXPECT_EQ(setting.max_kbps, -1);
    EXPECT_EQ(setting.speed, 0);
    EXPECT_EQ(setting.output_mode, 0);
    EXPECT_FALSE(setting.rc_type3);
    EXPECT_FALSE(setting.param_sets_in_stream);
    EXPECT_EQ(setting.layer_count, 0);
    EXPECT_EQ(setting.levels_out, nullptr);
    EXPECT_TRUE(setting.dump_path.empty());
    EXPECT_TRUE(setting.settings_text.empty());
    for (int i = 0; i < VideoEncoder::SettingH264::MAX_LAYERS; ++i) {
        EXPECT_EQ(setting.layer_kbps[i], -1);
        EXPECT_EQ(setting.layer_max_kbps[i], -1);
        EXPECT_TRUE(setting.layer_settings_texts[i].empty());
    }
    // The source format starts out equal to the encoding format.
    EXPECT_EQ(setting.source_format, setting.format);
    EXPECT_EQ(VideoEncoder::SettingRaw(kFormat).kbps, 0);
}

// Both H.264 setting types map to the same encoded type 6. Only concrete setting types are known:
// a null reference and a plain Setting both throw.
TEST(VideoEncoderFactoryTest, EncodedTypeOfEachSetting)
{
    EXPECT_EQ(VideoEncoder::EncodedTypeOf(MakeSetting<VideoEncoder::SettingH264>(kFormat, 1000)), 6);
    EXPECT_EQ(VideoEncoder::EncodedTypeOf(MakeSetting<VideoEncoder::SettingH264Mf>(kFormat, 1000)), 6);
    EXPECT_EQ(VideoEncoder::EncodedTypeOf(MakeSetting<VideoEncoder::SettingMjpg>(kFormat, 1000, 0, 10000, true)), 4);
    EXPECT_EQ(VideoEncoder::EncodedTypeOf(MakeSetting<VideoEncoder::SettingDnxhd>(kFormat, 1000)), 5);
    EXPECT_EQ(VideoEncoder::EncodedTypeOf(MakeSetting<VideoEncoder::SettingRaw>(kFormat)), 3);
    ExpectUnknownEncoder([] { VideoEncoder::EncodedTypeOf(VideoEncoder::SettingRef()); });
    ExpectUnknownEncoder([] { VideoEncoder::EncodedTypeOf(MakeSetting<VideoEncoder::Setting>(kFormat, 1000)); });
}

TEST(VideoEncoderFactoryTest, NullOrBaseSettingIsUnknown)
{
    CollectingVideoObserver observer;
    // Both factories share one signature, so the same two failing calls run against each.
    for (auto create : {&VideoEncoder::Create, &VideoEncoder::CreateSingle}) {
        ExpectUnknownEncoder([&] { create(&observer, VideoEncoder::SettingRef(), &observer); });
        ExpectUnknownEncoder([&] { create(&observer, MakeSetting<VideoEncoder::Setting>(kFormat, 1), &observer); });
    }
}

// DNxHD has an encoded type (5 above), but neither factory builds an encoder for it.
TEST(VideoEncoderFactoryTest, DnxhdIsRefused)
{
    CollectingVideoObserver observer;
    auto setting = MakeSetting<VideoEncoder::SettingDnxhd>(kFormat, 1000);
    EXPECT_THROW(VideoEncoder::Create(&observer, setting, nullptr), std::runtime_error);
    try {
        VideoEncoder::CreateSingle(&observer, setting, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unsupported encoder type");
    }
    // The setting is not kept by a failed construction.
    EXPECT_EQ(setting->RefCount(), 1);
}

TEST(VideoEncoderFactoryTest, PassThroughWrapsRawPictures)
{
    CollectingVideoObserver observer;
    auto setting = MakeSetting<VideoEncoder::SettingRaw>(kFormat);
    base::CSharedObj<VideoEncoder> encoder(VideoEncoder::Create(&observer, setting, nullptr));
    EXPECT_EQ(encoder->GetEncodedType(), 3);
    // The live encoder holds one reference to its setting.
    EXPECT_EQ(setting->RefCount(), 2);

    // A raw UYVY-sized picture: 64 * 36 * 2 bytes with a 128-byte row stride, timestamp 1234 and
    // duration 8000.
    base::CSharedObj<MediaFrame> raw(new GenericMediaVideoRawFrame(1234, 8000, 64 * 36 * 2, 128));
    encoder->Encode(raw);
    ASSERT_EQ(observer.frames.size(), 1u);
    const auto& out = observer.frames[0];
    EXPECT_EQ(out.source, raw);
    // Each pass-through unit has flag value 1 and layer 0. Timing and size are copied from the
    // source picture.
    EXPECT_EQ(out.encoded->GetFlags(), 1);
    EXPECT_EQ(out.encoded->GetLayer(), 0);
    EXPECT_EQ(out.encoded->GetTimestamp(), 1234);
    EXPECT_EQ(out.encoded->GetDuration(), 8000);
    EXPECT_EQ(out.encoded->GetSize(), 64u * 36 * 2);
    // The data pointer is the raw frame's own buffer, so the picture is wrapped, not copied.
    EXPECT_EQ(out.encoded->GetData(), raw.DynamicCast<MediaVideoRawFrame>()->GetData());

    // Anything but a raw picture is dropped.
    base::CSharedObj<MediaFrame> planar(new GenericMediaVideoPlanarFrame(0, 0, 64, 32, 32, 64 * 36, 32 * 18, 32 * 18));
    base::CSharedObj<MediaFrame> none;
    encoder->Encode(planar);
    encoder->Encode(none);
    EXPECT_EQ(observer.frames.size(), 1u);

    // Releasing the last encoder reference gives the setting back to a single holder.
    encoder.Reset();
    EXPECT_EQ(setting->RefCount(), 1);
}

} // namespace
