/*
 * Unit tests for the audio encoders: AAC timing and flushing, refused AAC settings, how codec log
 * messages are recorded, raw sample-width conversion, the factory that picks an encoder from a
 * setting or a codec number, and the multi-stream AAC encoder. Each test sends frames into an
 * encoder and inspects what a collecting observer receives. Encoders hold at least one frame back,
 * so several tests destroy the encoder in an inner scope before checking the rest of the output.
 * Refusals are checked through the exact exception code and text.
 */
#include "AudioTestSupport.h"
#include "EncoderTestSupport.h"

#include "encoders/AudioEncoder.h"
#include "encoders/AudioEncoderAac.h"
#include "encoders/AudioEncoderAacMulti.h"
#include "encoders/AudioEncoderRaw.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using SettingAacRef = base::CSharedObj<AudioEncoder::SettingAac>;

// Builds an AAC setting at the 48000 Hz default of AudioFormat and 128 kbit/s; only the sample
// type, channel count and tag vary between callers.
SettingAacRef AacSetting(int32_t sampleType, uint32_t channels, int32_t tag = 0)
{
    return SettingAacRef(new AudioEncoder::SettingAac(AudioFormat(sampleType, channels), tag, 128));
}

// Passes only when the call throws a MediaException whose code and what() text both match exactly;
// any other exception type escapes and fails the test.
void ExpectMediaException(const std::function<void()>& call, int32_t code, const std::string& text)
{
    try {
        call();
        // Reached only when the call returned normally.
        ADD_FAILURE() << "no exception for " << text;
    } catch (const MediaStream::MediaException& e) {
        EXPECT_EQ(e.GetCode(), code);
        EXPECT_EQ(std::string(e.what()), text);
    }
}

TEST(AudioEncoderAacTest, FrameTimesFromInputOrSampleCounter)
{
    // Runs the same input once with input timestamps and once with the encoder's own sample
    // counter.
    for (bool useFrameTime : {true, false}) {
        CollectingAudioObserver observer;
        AudioEncoderAac encoder(&observer, AacSetting(MST_Pcm16, 2));
        EXPECT_EQ(encoder.GetEncodedType(), 322);
        size_t delivered = 0;
        for (int64_t i = 0; i < 8; ++i) {
            // Input i is 1024 stereo sample frames stamped 5000 + 777*i and continuing the sine
            // from sample i*1024.
            encoder.Encode(SinePcm16(5000 + 777 * i, i * 1024, 1024, 2), useFrameTime);
            for (; delivered < observer.frames.size(); ++delivered) {
                const MediaEncodedAudio& frame = *observer.frames[delivered];
                EXPECT_EQ(frame.GetDuration(), 1024);
                EXPECT_EQ(frame.GetCodecTag(), 0);
                EXPECT_GT(frame.GetSize(), 0u);
                // With frame time the frame delivered during call i carries call i's timestamp (i
                // = 2 gives 6554); with the counter the k-th delivered frame carries k*1024, so 0,
                // 1024, ... 6144 over the seven frames.
                const int64_t expected = useFrameTime ? 5000 + 777 * i : static_cast<int64_t>(delivered) * 1024;
                EXPECT_EQ(frame.GetTimestamp(), expected);
            }
        }
        // The encoder delays by one frame.
        EXPECT_EQ(observer.frames.size(), 7u);
    }
}

TEST(AudioEncoderAacTest, DestructionDeliversHeldFrames)
{
    CollectingAudioObserver observer;
    {
        // Mono float input with codec tag 5, which must appear on every output frame.
        AudioEncoderAac encoder(&observer, AacSetting(MST_Pcm32f, 1, 5));
        // 3000 samples at 4 bytes each, so 12000 bytes, silent after the memset.
        base::CSharedObj<MediaAudioRawFrame> frame(new GenericMediaAudioRawFrame(999, 3000, 3000 * 4));
        std::memset(frame->GetData(), 0, frame->GetSize());
        encoder.Encode(frame, true);
        // One frame leaves during Encode; the rest stay inside the encoder until it is destroyed.
        EXPECT_EQ(observer.frames.size(), 1u);
    }
    // 3000 samples and the encoder's delay: four frames, the held ones timed by the sample counter.
    ASSERT_EQ(observer.frames.size(), 4u);
    // The first frame takes the input timestamp because Encode was told to use frame time.
    EXPECT_EQ(observer.frames[0]->GetTimestamp(), 999);
    for (size_t i = 1; i < 4; ++i) {
        // Frames emitted during destruction have no input timestamp and fall back to the counter,
        // which also counted frame 0, so index i gets i*1024.
        EXPECT_EQ(observer.frames[i]->GetTimestamp(), static_cast<int64_t>(i) * 1024);
        EXPECT_EQ(observer.frames[i]->GetCodecTag(), 5);
    }
}

class ThrowingAudioObserver : public AudioEncoder::EncodeCompleteObserver {
public:
    // Every delivery throws, so any frame handed over during destruction raises an exception
    // inside the destructor.
    void OnEncodeComplete(base::CSharedObj<MediaEncodedAudio>&) override { throw std::runtime_error("sender gone"); }
};

TEST(AudioEncoderAacTest, DestructorSurvivesThrowingObserver)
{
    ThrowingAudioObserver observer;
    LogRecorder log;
    {
        AudioEncoderAac encoder(&observer, AacSetting(MST_Pcm16, 2));
        // 1000 samples is less than one 1024-sample frame, so nothing is delivered here and the
        // throw can only happen during destruction.
        encoder.Encode(SinePcm16(0, 0, 1000, 2), true);
    }
    // The exception text must be logged exactly once at error level instead of escaping the
    // destructor.
    EXPECT_EQ(log.Count(utils::LogError, "sender gone"), 1);
}

TEST(AudioEncoderAacTest, RefusedSettings)
{
    CollectingAudioObserver observer;
    // The two adjacent string literals join with no separator, so the expected text ends in
    // "formatPCM24"; a bad sample type gives code 22, the other refusals give 21.
    ExpectMediaException([&] { AudioEncoderAac(&observer, AacSetting(MST_Pcm24, 2)); }, 22,
                         "AudioEncoderAac:: Invalid audio format"
                         "PCM24");
    // Zero, seven and nine channels are all refused at initialization.
    for (uint32_t channels : {0u, 7u, 9u})
        ExpectMediaException([&] { AudioEncoderAac(&observer, AacSetting(MST_Pcm16, channels)); }, 21,
                             "AudioEncoderAac:: Can't initialize VSoft Aac encoder");
    // A zero sample rate is refused at the same initialization step as bad channel counts.
    SettingAacRef noRate(new AudioEncoder::SettingAac(AudioFormat(MST_Pcm16, 2, 0), 0, 128));
    ExpectMediaException([&] { AudioEncoderAac(&observer, noRate); }, 21,
                         "AudioEncoderAac:: Can't initialize VSoft Aac encoder");
    // A zero bit rate passes initialization and is refused at the later configuration step, which
    // has its own message.
    SettingAacRef noBitRate(new AudioEncoder::SettingAac(AudioFormat(MST_Pcm16, 2), 0, 0));
    ExpectMediaException([&] { AudioEncoderAac(&observer, noBitRate); }, 21,
                         "AudioEncoderAac:: Can't configure VSoft Aac encoder");
}

TEST(AudioEncoderAacTest, VersionLogged)
{
    LogRecorder log;
    CollectingAudioObserver observer;
    AudioEncoderAac encoder(&observer, AacSetting(MST_Pcm16, 2));
    EXPECT_EQ(log.CountPrefix(utils::LogInfo, "AudioEncoderAac::vssaac_get_encoder_version() = "), 1);
}

TEST(AudioEncoderAacTest, CodecWarningsAndErrorsReachTheLog)
{
    const std::string codec = "AudioEncoderAac:: [aac @ 0x";
    struct SCase {
        uint64_t rate;
        int32_t kbps; // 1000: more than a stereo frame holds
        logrec level;
    };
    // A bit rate too high for a frame should give a warning; an 11000 Hz rate should give an
    // error.
    for (const SCase& c : {SCase{48000, 1000, utils::LogWarning}, SCase{11000, 128, utils::LogError}}) {
        LogRecorder log;
        CollectingAudioObserver observer;
        SettingAacRef setting(new AudioEncoder::SettingAac(AudioFormat(MST_Pcm16, 2, c.rate), 0, c.kbps));
        // Either case may throw during construction or encoding; only the logged records matter
        // here.
        try {
            AudioEncoderAac encoder(&observer, setting);
            encoder.Encode(SinePcm16(0, 0, 2 * 1024, 2), false);
        } catch (const MediaStream::MediaException&) {
        }
        // Codec messages are logged with this fixed prefix and an address after it, so prefix
        // matching is used.
        EXPECT_GE(log.CountPrefix(c.level, codec), 1) << c.rate;
        // No codec message may be logged at info level in either case.
        EXPECT_EQ(log.CountPrefix(utils::LogInfo, codec), 0) << c.rate;
    }
}

TEST(AudioEncoderRawTest, Conversions)
{
    struct SCase {
        int32_t input, output;
        uint64_t inputBytes, outputBytes;
    };
    // Each row is input type, output type, input bytes and output bytes for 100 stereo sample
    // frames; 16-bit gives 100*2*2 = 400 bytes, 24-bit 600, and 32 and 320 both 800.
    const SCase cases[] = {{16, 32, 400, 800}, {32, 16, 800, 400},  {16, 320, 400, 800},
                           {24, 16, 600, 400}, {320, 16, 800, 400}, {320, 32, 800, 800}};
    for (const SCase& c : cases) {
        CollectingAudioObserver observer;
        AudioEncoderRaw encoder(
            &observer, AudioEncoder::SettingRef(new AudioEncoder::Setting(AudioFormat(c.input, 2), 9)), c.output);
        EXPECT_EQ(encoder.GetEncodedType(), c.output);
        base::CSharedObj<MediaAudioRawFrame> frame(new GenericMediaAudioRawFrame(42, 100, c.inputBytes));
        // The fill value only gives the conversion bytes to read; only sizes and metadata are
        // checked in this loop.
        std::memset(frame->GetData(), 0x40, c.inputBytes);
        encoder.Encode(frame, false);
        ASSERT_EQ(observer.frames.size(), 1u);
        const MediaEncodedAudio& out = *observer.frames[0];
        EXPECT_EQ(out.GetSize(), c.outputBytes);
        EXPECT_EQ(out.GetTimestamp(), 42);
        EXPECT_EQ(out.GetDuration(), 100);
        EXPECT_EQ(out.GetCodecTag(), 9);
    }
    // 16 to 32 bits: each value shifted up by 16.
    CollectingAudioObserver observer;
    // Mono 16-bit to 32-bit conversion, used to check sample values and not only sizes.
    AudioEncoderRaw widen(&observer, AudioEncoder::SettingRef(new AudioEncoder::Setting(AudioFormat(16, 1), 0)), 32);
    const int16_t in[2] = {-2, 300};
    widen.Encode(base::CSharedObj<MediaAudioRawFrame>(new GenericMediaAudioRawFrame(0, 2, 4, in)), true);
    const auto* wide = reinterpret_cast<const int32_t*>(observer.frames.at(0)->GetData());
    // -2 widened becomes -2*65536 = -131072.
    EXPECT_EQ(wide[0], -2 * 65536);
    EXPECT_EQ(wide[1], 300 * 65536);
}

TEST(AudioEncoderRawTest, EqualTypesPassTheFrameOn)
{
    CollectingAudioObserver observer;
    AudioEncoderRaw encoder(&observer, AudioEncoder::SettingRef(new AudioEncoder::Setting(AudioFormat(16, 2), 3)), 16);
    base::CSharedObj<MediaAudioRawFrame> frame(new GenericMediaAudioRawFrame(0, 10, 40));
    encoder.Encode(frame, false);
    ASSERT_EQ(observer.frames.size(), 1u);
    // When input and output types match, the delivered item wraps the raw frame instead of
    // converting it.
    auto raw = observer.frames[0].DynamicCast<MediaEncodedAudioRaw>();
    ASSERT_TRUE(raw);
    // The wrapped frame compares equal to the input handle, and the setting's tag still reaches
    // the output.
    EXPECT_EQ(raw->GetRawFrame(), frame);
    EXPECT_EQ(raw->GetCodecTag(), 3);
}

TEST(AudioEncoderRawTest, PairWithoutKernel)
{
    CollectingAudioObserver observer;
    ExpectMediaException(
        [&] {
            AudioEncoderRaw(&observer, AudioEncoder::SettingRef(new AudioEncoder::Setting(AudioFormat(16, 2), 0)), 24);
        },
        21, "AudioEncoderRaw can't convert from PCM16 to PCM24");
    // ConversionFor returns no function for equal types, and the 16-to-32 routine for that pair;
    // 16 to 24 has none, so the constructor throws.
    EXPECT_EQ(AudioEncoderRaw::ConversionFor(16, 16), nullptr);
    EXPECT_EQ(AudioEncoderRaw::ConversionFor(16, 32), &ConvertSamplesInt16ToInt32);
}

TEST(AudioEncoderFactoryTest, CreateBySetting)
{
    CollectingAudioObserver observer;
    // An empty setting is refused with code 21.
    ExpectMediaException([&] { AudioEncoder::Create(&observer, AudioEncoder::SettingRef()); }, 21,
                         "AudioEncoder: Unknown encoder");
    base::CSharedObj<AudioEncoder> aac(AudioEncoder::Create(&observer, AudioEncoder::SettingRef(AacSetting(16, 2))));
    EXPECT_NE(dynamic_cast<AudioEncoderAac*>(aac.Get()), nullptr);
    try {
        // This setting type is refused with a std::runtime_error, not a MediaException, so it is
        // caught separately.
        AudioEncoder::Create(&observer,
                             AudioEncoder::SettingRef(new AudioEncoder::SettingMf(AudioFormat(16, 2), 0, 1, 2)));
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unsupported audio encoder type");
    }
    // A plain Setting and a SettingAacMulti with its defaults both become pass-through encoders
    // whose output type equals the 24-bit input type.
    for (auto* setting : {new AudioEncoder::Setting(AudioFormat(24, 2), 4),
                          static_cast<AudioEncoder::Setting*>(new AudioEncoder::SettingAacMulti(AudioFormat(24, 2)))}) {
        base::CSharedObj<AudioEncoder> passThrough(AudioEncoder::Create(&observer, AudioEncoder::SettingRef(setting)));
        EXPECT_EQ(passThrough->GetEncodedType(), 24);
        base::CSharedObj<MediaAudioRawFrame> frame(new GenericMediaAudioRawFrame(7, 10, 60));
        passThrough->Encode(frame, true);
        ASSERT_FALSE(observer.frames.empty());
        // The output points at the input's own data, so the frame is passed on without conversion;
        // back() is used because frames from both iterations pile up in one observer.
        EXPECT_EQ(observer.frames.back()->GetData(), frame->GetData());
        // The output tag is 0 even though the plain setting was given tag 4.
        EXPECT_EQ(observer.frames.back()->GetCodecTag(), 0);
    }
}

TEST(AudioEncoderFactoryTest, CreateByCodec)
{
    CollectingAudioObserver observer;
    const MediaAudioFormat format = AudioFormat(MST_Pcm32f, 2);
    // 320, 0 and 321 are codec numbers the factory does not map to any encoder.
    for (int32_t codec : {320, 0, 321})
        ExpectMediaException([&] { AudioEncoder::CreateForCodec(&observer, codec, format, 0, 128); }, 21,
                             "AudioEncoder: Unknown encoder");
    // 322 gives an AAC encoder, here with tag 2 and 96 kbit/s.
    base::CSharedObj<AudioEncoder> aac(AudioEncoder::CreateForCodec(&observer, 322, format, 2, 96));
    EXPECT_EQ(aac->GetEncodedType(), 322);
    for (int32_t codec : {16, 32}) {
        base::CSharedObj<AudioEncoder> raw(AudioEncoder::CreateForCodec(&observer, codec, format, 0, 0));
        EXPECT_EQ(raw->GetEncodedType(), codec);
    }
    // 24 is routed to the raw encoder, which then refuses float input because it has no
    // conversion, so the message names both types.
    ExpectMediaException([&] { AudioEncoder::CreateForCodec(&observer, 24, format, 0, 0); }, 21,
                         "AudioEncoderRaw can't convert from PCM32f to PCM24");
}

TEST(AudioEncoderAacMultiTest, StreamsKeepTheirTagsAndCounters)
{
    CollectingAudioObserver observer;
    base::CSharedObj<AudioEncoder::SettingAacMulti> setting(
        new AudioEncoder::SettingAacMulti(AudioFormat(MST_Pcm16, 2)));
    // The two streams differ in sample type, channel count and bit rate, yet both are fed the same
    // stereo 16-bit input.
    setting->stream_count = 2;
    setting->stream_formats[0] = AudioFormat(MST_Pcm16, 2);
    setting->stream_kbps[0] = 128;
    setting->stream_formats[1] = AudioFormat(MST_Pcm32f, 1);
    setting->stream_kbps[1] = 64;
    {
        AudioEncoderAacMulti encoder(&observer, setting);
        EXPECT_EQ(encoder.GetEncodedType(), 322);
        // Four inputs stamped 100000 + i; the encoder is destroyed at the end of the scope, which
        // flushes what it holds.
        for (int64_t i = 0; i < 4; ++i)
            encoder.Encode(SinePcm16(100000 + i, i * 1024, 1024, 2), true);
    }
    std::vector<int64_t> times[2];
    for (const auto& frame : observer.frames) {
        ASSERT_TRUE(frame->GetCodecTag() == 0 || frame->GetCodecTag() == 1);
        times[frame->GetCodecTag()].push_back(frame->GetTimestamp());
    }
    // Each stream yields five frames timed by its own counter, 0 to 4096, and the input timestamps
    // are not used; the tag tells the two streams apart.
    for (const auto& stream : times)
        EXPECT_EQ(stream, (std::vector<int64_t>{0, 1024, 2048, 3072, 4096}));

    // The same setting object is reused with nine streams, which the constructor refuses.
    setting->stream_count = 9;
    ExpectMediaException([&] { AudioEncoderAacMulti(&observer, setting); }, 21,
                         "AudioEncoderAacMulti:: Invalid stream count");
}

} // namespace
