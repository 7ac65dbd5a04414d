#include "vssaac/vssaac.h"

#include <gtest/gtest.h>
#include <utils_test/StreamCapture.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct SMessage {
    int32_t level;
    std::string text;
};

// Keeps the messages the kit passes on while it lives.
class CSinkCapture {
public:
    CSinkCapture() { vssaac_set_log_sink(&CSinkCapture::Receive, this); }
    ~CSinkCapture() { vssaac_set_log_sink(nullptr, nullptr); }

    std::vector<SMessage> Messages() const
    {
        std::lock_guard<std::mutex> hold(m_Lock);
        return m_Messages;
    }
    int Count(int32_t level, const std::string& part) const
    {
        int count = 0;
        for (const SMessage& message : Messages())
            count += message.level == level && message.text.find(part) != std::string::npos;
        return count;
    }

private:
    static void Receive(void* context, int32_t level, const char* text)
    {
        auto* self = static_cast<CSinkCapture*>(context);
        std::lock_guard<std::mutex> hold(self->m_Lock);
        self->m_Messages.push_back({level, text});
    }

    mutable std::mutex m_Lock;
    std::vector<SMessage> m_Messages;
};

// Stereo 48 kHz at more bits than an AAC frame holds: the codec warns and clamps the rate.
const vssaac_config_t kTooManyBits = {VSSAAC_PCM16, 48000, 2, 1000000, 1, VSSAAC_MODE_LC, 0};
// A rate the kit takes but AAC does not: the codec refuses to open.
const vssaac_config_t kUnknownRate = {VSSAAC_PCM16, 11000, 2, 128000, 1, VSSAAC_MODE_LC, 0};

// An encoder's whole life: configure, a few frames of sound, flush, close (where libavcodec
// writes its "Qavg" line). The result of the configure call.
int EncodeAndClose(const vssaac_config_t& config)
{
    vssaac_handle handle = vssaac_create(config.channels, config.sample_rate);
    if (!handle)
        return -2;
    const int configured = vssaac_configure(handle, &config, nullptr);
    if (configured == 0) {
        std::vector<int16_t> pcm(4 * 1024 * config.channels);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>((i * 397) % 16384);
        vssaac_push_pcm(handle, pcm.data(), 4 * 1024, -1);
        std::vector<uint8_t> out(8192);
        vssaac_flush(handle);
        while (vssaac_encode_frame(handle, out.data(), static_cast<int>(out.size()), nullptr) > 0) {
        }
    }
    vssaac_destroy(handle);
    return configured;
}

bool Whole(const SMessage& message)
{
    return message.text.rfind("[aac @ 0x", 0) == 0 && message.text.find('\n') == std::string::npos;
}

TEST(VssAacLogTest, WarningsAndErrorsReachTheSinkAndChatterNothing)
{
    struct SCase {
        const char* what;
        vssaac_config_t config;
        int configured;
        int32_t level;
        const char* text;
    };
    const SCase cases[] = {
        {"bit rate over a frame's limit", kTooManyBits, 0, VSSAAC_LOG_WARNING, "Too many bits"},
        {"sample rate AAC lacks", kUnknownRate, -1, VSSAAC_LOG_ERROR, "11000"},
    };
    for (const SCase& c : cases) {
        utils_test::CStreamCapture standardError(stderr);
        CSinkCapture sink;
        EXPECT_EQ(EncodeAndClose(c.config), c.configured) << c.what;
        EXPECT_GE(sink.Count(c.level, c.text), 1) << c.what;
        EXPECT_EQ(sink.Count(VSSAAC_LOG_WARNING, "Qavg") + sink.Count(VSSAAC_LOG_ERROR, "Qavg"), 0) << c.what;
        for (const SMessage& message : sink.Messages())
            EXPECT_TRUE(Whole(message)) << c.what << ": " << message.text;
        EXPECT_EQ(standardError.Text(), "") << c.what;
    }
}

TEST(VssAacLogTest, EncodersOnSeveralThreadsEachDeliverTheirWarningWhole)
{
    constexpr int kThreads = 4;
    utils_test::CStreamCapture standardError(stderr);
    CSinkCapture sink;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([] { EncodeAndClose(kTooManyBits); });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(sink.Count(VSSAAC_LOG_WARNING, "Too many bits"), kThreads);
    EXPECT_EQ(sink.Messages().size(), static_cast<size_t>(kThreads));
    for (const SMessage& message : sink.Messages())
        EXPECT_TRUE(Whole(message)) << message.text;
    EXPECT_EQ(standardError.Text(), "");
}

TEST(VssAacLogTest, WithoutASinkNothingReachesStandardError)
{
    utils_test::CStreamCapture standardError(stderr);
    vssaac_set_log_sink(nullptr, nullptr);
    EXPECT_EQ(EncodeAndClose(kTooManyBits), 0);
    EXPECT_EQ(standardError.Text(), "");
}

} // namespace
