/*
 * Tests the vssaac encoder kit through its C calls: which channel counts and rates creation
 * refuses, which configurations are refused, encoding of each PCM input format through flush, and
 * refusal of an output buffer too small for a frame. Encoder owns a handle for one scope, LcConfig
 * builds a 48 kHz LC configuration, and FetchAll drains encoded frames. Each test keeps the order
 * create, configure, push, fetch, flush.
 */
#include "vssaac/vssaac.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Encoder {
    // The handle is null when vssaac_create refuses, and the destructor passes it to
    // vssaac_destroy either way.
    explicit Encoder(int channels, int rate = 48000) : handle(vssaac_create(channels, rate)) {}
    ~Encoder() { vssaac_destroy(handle); }
    vssaac_handle handle;
};

vssaac_config_t LcConfig(int channels, int32_t format)
{
    return {format, 48000, channels, 128000, 1, VSSAAC_MODE_LC, 0};
}

// Encoded frames until the kit has none ready.
int FetchAll(vssaac_handle handle, std::vector<int>& sizes)
{
    std::vector<uint8_t> out(8192);
    int count = 0;
    // Stops at the first result of zero or less, so an error ends the loop the same way as having
    // no frame ready.
    for (int size; (size = vssaac_encode_frame(handle, out.data(), static_cast<int>(out.size()), nullptr)) > 0; ++count)
        sizes.push_back(size);
    return count;
}

TEST(VssAacKitTest, CreateRefusesWhatItCannotTake)
{
    for (int channels : {0, 7, 9})
        EXPECT_EQ(vssaac_create(channels, 48000), nullptr) << channels;
    EXPECT_EQ(vssaac_create(2, 4000), nullptr);
    Encoder stereo(2);
    ASSERT_NE(stereo.handle, nullptr);
    vssaac_config_t config{};
    EXPECT_EQ(vssaac_get_config(stereo.handle, &config), 0);
    EXPECT_EQ(config.channels, 2);
    EXPECT_EQ(config.sample_rate, 48000);
    EXPECT_FALSE(std::string(vssaac_get_encoder_version()).empty());
}

TEST(VssAacKitTest, ConfigureRefusesUnofferedForms)
{
    // Each row differs from the valid stereo form {0, 48000, 2, 128000, 1, 2, 0} in exactly one
    // field, so each refusal is traced to that field alone.
    const vssaac_config_t bad[] = {
        {3, 48000, 2, 128000, 1, 2, 0}, {0, 48000, 2, 128000, 0, 2, 0}, {0, 48000, 2, 128000, 1, 5, 0},
        {0, 48000, 2, 128000, 1, 2, 1}, {0, 48000, 7, 128000, 1, 2, 0}, {0, 48000, 2, 0, 1, 2, 0},
    };
    for (const vssaac_config_t& config : bad) {
        Encoder encoder(2);
        int32_t maxBytes = 0;
        EXPECT_NE(vssaac_configure(encoder.handle, &config, &maxBytes), 0);
        // A refused configure leaves the encoder unconfigured, so pushing PCM must fail with a
        // negative result.
        EXPECT_LT(vssaac_push_pcm(encoder.handle, nullptr, 0, -1), 0);
    }
}

TEST(VssAacKitTest, FramesOfEachInputFormatAndFlush)
{
    for (int32_t format : {VSSAAC_PCM16, VSSAAC_PCM32, VSSAAC_PCM32F}) {
        Encoder encoder(2);
        const vssaac_config_t config = LcConfig(2, format);
        int32_t maxBytes = 0;
        ASSERT_EQ(vssaac_configure(encoder.handle, &config, &maxBytes), 0);
        // 1536 bytes is two channels times 768 bytes, the AAC limit of 6144 bits per channel per
        // frame.
        EXPECT_EQ(maxBytes, 1536);
        const int bytes = format == VSSAAC_PCM16 ? 2 : 4;
        // 10 frames and a half of a 1 kHz tone.
        const int samples = 10 * 1024 + 512;
        std::vector<uint8_t> pcm(static_cast<size_t>(samples) * 2 * bytes);
        for (int i = 0; i < samples * 2; ++i) {
            // (i / 2) gives both interleaved samples of a frame the same time, so left and right
            // carry the same tone; samples counts per channel, 10752 here.
            const double value = 0.5 * std::sin(2 * M_PI * 1000.0 * (i / 2) / 48000.0);
            if (format == VSSAAC_PCM16) {
                const int16_t s = static_cast<int16_t>(value * 32767);
                std::memcpy(&pcm[i * 2], &s, 2);
            } else if (format == VSSAAC_PCM32) {
                const int32_t s = static_cast<int32_t>(value * 2147483647.0);
                std::memcpy(&pcm[i * 4], &s, 4);
            } else {
                const float s = static_cast<float>(value);
                std::memcpy(&pcm[i * 4], &s, 4);
            }
        }
        ASSERT_EQ(vssaac_push_pcm(encoder.handle, pcm.data(), samples, -1), 0);
        std::vector<int> sizes;
        const int before = FetchAll(encoder.handle, sizes);
        // Before the flush, 9 or 10 of the 10 whole frames may be out; only the total after the
        // flush is fixed.
        EXPECT_GE(before, 9);
        EXPECT_LE(before, 10);
        ASSERT_EQ(vssaac_flush(encoder.handle), 0);
        // The input, its half frame and the encoder's delay of one frame.
        EXPECT_EQ(before + FetchAll(encoder.handle, sizes), 12);
        for (int size : sizes)
            EXPECT_LE(size, maxBytes);
        // After a flush the encoder takes no more PCM, and with no frame ready encode_frame
        // returns 0 rather than refusing the 1-byte buffer.
        EXPECT_LT(vssaac_push_pcm(encoder.handle, pcm.data(), 1, -1), 0);
        uint8_t tiny[1];
        EXPECT_EQ(vssaac_encode_frame(encoder.handle, tiny, 1, nullptr), 0);
    }
}

TEST(VssAacKitTest, TooSmallOutputIsRefused)
{
    Encoder encoder(1);
    const vssaac_config_t config = LcConfig(1, VSSAAC_PCM32F);
    ASSERT_EQ(vssaac_configure(encoder.handle, &config, nullptr), 0);
    std::vector<float> pcm(4096, 0.25f);
    // 4096 mono samples make four frames, so a frame is ready and the 1-byte buffer can only fail
    // for its size.
    ASSERT_EQ(vssaac_push_pcm(encoder.handle, pcm.data(), 4096, -1), 0);
    uint8_t tiny[1];
    EXPECT_LT(vssaac_encode_frame(encoder.handle, tiny, 1, nullptr), 0);
}

} // namespace
