// The ALSA capture loop against PCMs that ALSA makes without a sound card: a file plugin whose input
// file holds a tone, behind the plug layer, over the null plugin; and a test plugin that keeps time
// like a sound card and overruns when its reader falls behind. The test process's own configuration
// (ALSA_CONFIG_PATH) defines them.
#include "AudioTestSupport.h"
#include "CAlsaAudioSystem.h"
#include "CReadingCaptureStream.h"
#include "audio/CAlsaAudioSystemTesting.h"

#include <base/TextConv.h>
#include <utils/CWLogManager.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <thread>

namespace {

using audio_test::kFloatStereo48k;
using audio_test::SRecorder;

constexpr int kRate = 48000;
constexpr double kToneHz = 1000.0;

// The log records that name a PCM, kept while it lives.
class CPcmLog : public utils::CWLogManager::IObserver {
public:
    explicit CPcmLog(std::wstring pcm) : m_Pcm(std::move(pcm)), m_Manager(this) {}
    void Write(logrec, const wchar_t* text, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const std::wstring record(text, length);
        if (record.find(m_Pcm) != std::wstring::npos)
            m_Records.push_back(record);
        m_Changed.notify_all();
    }
    void Flush() override {}
    bool WaitForCount(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_Records.size() >= count; });
    }
    std::vector<std::wstring> Records()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Records;
    }

private:
    const std::wstring m_Pcm;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::wstring> m_Records;
    utils::CWLogManager m_Manager; // last: uninstalled first
};

class AlsaCapture : public ::testing::Test {
protected:
    AlsaCapture()
    {
        char pattern[] = "/tmp/vl-alsa-test-XXXXXX";
        m_Folder = mkdtemp(pattern) ? pattern : "";
        WriteTone(m_Folder + "/tone.raw");
        const std::string config = m_Folder + "/asound.conf";
        std::ofstream(config) << Pcm("vl_tone", "/dev/null") << Pcm("vl_gone", "/dev/full")
                              << "pcm_type.vl_paced { lib \"" VL_ALSA_PACED_PCM "\" }\n"
                              << "pcm.vl_paced { type vl_paced }\n"
                              << "pcm.vl_clocked { type vl_paced right position }\n"
                              << "pcm.vl_unplugged { type vl_paced gate \"" << Gate() << "\" }\n";
        std::ofstream(Gate()).put('\n');
        const char* previous = std::getenv("ALSA_CONFIG_PATH");
        m_Previous = previous ? previous : "";
        setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + config).c_str(), 1);
        audio_testing::SetAlsaConfiguredInputs({"vl_tone", "vl_gone", "vl_paced", "vl_clocked", "vl_unplugged"});
    }
    ~AlsaCapture() override
    {
        audio_testing::SetAlsaConfiguredInputs({});
        if (m_Previous.empty())
            unsetenv("ALSA_CONFIG_PATH");
        else
            setenv("ALSA_CONFIG_PATH", m_Previous.c_str(), 1);
        (void)!std::system(("rm -rf '" + m_Folder + "'").c_str());
    }

    // The card of "vl_unplugged" is there while this file exists.
    std::string Gate() const { return m_Folder + "/card"; }

    // One second of a tone, 16-bit stereo: half scale on the left, its negative on the right.
    static void WriteTone(const std::string& path)
    {
        std::ofstream file(path, std::ios::binary);
        for (int i = 0; i < kRate; ++i) {
            const int16_t left = int16_t(std::lround(16384 * std::sin(2 * M_PI * kToneHz * i / kRate)));
            const int16_t frame[2] = {left, int16_t(-left)};
            file.write(reinterpret_cast<const char*>(frame), sizeof frame);
        }
    }

    // A PCM that reads the tone (the null plugin gives the pace and the silence after it) and
    // writes what it captured to `output`; the plug layer converts to what the stream asks for.
    std::string Pcm(const std::string& name, const std::string& output) const
    {
        return "pcm." + name + "_raw { type file slave.pcm { type null } file \"" + output + "\" infile \"" + m_Folder +
               "/tone.raw\" format raw }\n" + "pcm." + name + " { type plug slave { pcm \"" + name +
               "_raw\" format S16_LE rate 48000 channels 2 } }\n";
    }

    std::string m_Folder;
    std::string m_Previous;
    audio::CAlsaAudioSystem m_Alsa;
};

TEST_F(AlsaCapture, ConfiguredPcmsAreListedAfterTheCardsAndOthersAreRefused)
{
    const std::vector<audio::SAudioInput> inputs = m_Alsa.ListInputs();
    ASSERT_GE(inputs.size(), 5u);
    EXPECT_EQ(L"vl_tone", inputs[inputs.size() - 5].uid);
    EXPECT_EQ(L"vl_gone", inputs[inputs.size() - 4].uid);
    EXPECT_EQ(L"vl_paced", inputs[inputs.size() - 3].uid);
    EXPECT_EQ(L"vl_unplugged", inputs.back().uid);
    SRecorder sink;
    EXPECT_THROW(m_Alsa.OpenCapture(L"vl_other", kFloatStereo48k, sink), std::runtime_error);
}

class AlsaCaptureOf : public AlsaCapture, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(AlsaCaptureOf, FloatStereoAt48kArrivesWithSampleCountTimes)
{
    SRecorder sink;
    auto stream = m_Alsa.OpenCapture(GetParam(), kFloatStereo48k, sink);
    stream->Start();
    ASSERT_TRUE(sink.WaitFor([&] { return sink.blocks.size() >= 50; }));
    stream->Stop();
    int64_t expected = 0;
    for (const audio::SSampleBlock& block : sink.blocks) {
        EXPECT_EQ(expected, block.timeValue);
        EXPECT_EQ(kRate, block.timeScale);
        EXPECT_EQ(block.samples, block.duration);
        EXPECT_EQ(size_t(block.samples) * 8, block.bytes);
        EXPECT_EQ(2u, block.description.channelsPerFrame);
        EXPECT_EQ(32u, block.description.bitsPerChannel);
        EXPECT_EQ(1u, block.description.formatFlags & 1u); // float
        EXPECT_EQ(48000.0, block.description.sampleRate);
        expected += block.samples;
    }
}

INSTANTIATE_TEST_SUITE_P(Pcms, AlsaCaptureOf, ::testing::Values(L"vl_tone", L"vl_paced"),
                         [](const auto& info) { return base::WideToUtf8(info.param); });

TEST_F(AlsaCapture, AToneComesBackAtItsFrequencyAndLevel)
{
    SRecorder sink;
    sink.sampleLimit = size_t(kRate); // half a second of stereo
    auto stream = m_Alsa.OpenCapture(L"vl_tone", kFloatStereo48k, sink);
    stream->Start();
    ASSERT_TRUE(sink.WaitFor([&] { return sink.samples.size() >= sink.sampleLimit; }));
    stream->Stop();
    int crossings = 0;
    float peak = 0;
    for (size_t i = 2; i < sink.sampleLimit; i += 2) {
        crossings += sink.samples[i - 2] < 0 && sink.samples[i] >= 0;
        peak = std::max(peak, sink.samples[i]);
        EXPECT_FLOAT_EQ(-sink.samples[i], sink.samples[i + 1]) << "frame " << i / 2;
    }
    EXPECT_NEAR(kToneHz / 2, crossings, 1.0); // half a second
    EXPECT_NEAR(0.5, peak, 0.01);
}

// A PCM that fails while it runs ends the capture with one log line and one report to the sink;
// Stop and a new Start work.
TEST_F(AlsaCapture, APcmThatGoesAwayEndsTheCaptureCleanly)
{
    CPcmLog log(L"vl_gone");
    SRecorder sink;
    auto stream = m_Alsa.OpenCapture(L"vl_gone", kFloatStereo48k, sink);
    for (int run = 1; run <= 2; ++run) {
        stream->Start();
        ASSERT_TRUE(log.WaitForCount(size_t(run)));
        ASSERT_TRUE(sink.WaitFor([&] { return sink.ends == run; }));
        const size_t blocks = sink.BlockCount();
        EXPECT_GT(blocks, 0u);
        stream->Stop();
        EXPECT_EQ(blocks, sink.BlockCount());
    }
    const std::vector<std::wstring> records = log.Records();
    ASSERT_EQ(2u, records.size());
    for (const std::wstring& record : records)
        EXPECT_NE(std::wstring::npos, record.find(L"Input/output error"));
    EXPECT_EQ(2, sink.ends);
}

// A card unplugged while it captures ends the capture once, and the input cannot be started
// again while the card is away; a stop reports no end.
TEST_F(AlsaCapture, AnUnpluggedCardEndsTheCaptureAndCannotStartAgain)
{
    SRecorder sink;
    auto stream = m_Alsa.OpenCapture(L"vl_unplugged", kFloatStereo48k, sink);
    stream->Start();
    ASSERT_TRUE(sink.WaitFor([&] { return sink.blocks.size() >= 5; }));
    stream->Stop();
    stream->Start();
    ASSERT_TRUE(sink.WaitFor([&] { return sink.blocks.size() >= 10; }));
    EXPECT_EQ(0, sink.ends);
    ASSERT_EQ(0, std::remove(Gate().c_str()));
    audio_test::ExpectEndedForGood(sink, *stream);
}

// A reader that falls behind by several buffers overruns the PCM; the capture recovers and goes on.
TEST_F(AlsaCapture, AnOverrunIsRecoveredAndTheCaptureGoesOn)
{
    struct SStalling : SRecorder {
        void OnSamples(const audio::SSampleBlock& block) override
        {
            if (++calls == 3) // a consumer that stalls: four times the 100 ms buffer
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            const float* values = reinterpret_cast<const float*>(block.data);
            std::lock_guard<std::mutex> lock(mutex);
            recoveries.push_back(values[1]);
            changed.notify_all();
        }
        int calls = 0;
        std::vector<float> recoveries; // the right channel of each block's first frame
    } sink;
    auto stream = m_Alsa.OpenCapture(L"vl_paced", kFloatStereo48k, sink);
    stream->Start();
    ASSERT_TRUE(sink.WaitFor([&] { return std::count(sink.recoveries.begin(), sink.recoveries.end(), 1.0f) >= 10; }));
    stream->Stop();
    EXPECT_EQ(0.0f, sink.recoveries.front());
    EXPECT_TRUE(std::is_sorted(sink.recoveries.begin(), sink.recoveries.end()));
}

// Sound that an overrun lost still counts: the block after it is stamped where the card captured
// it, which the PCM writes into the right channel, so the sample times keep to the time elapsed
// since the start.
TEST_F(AlsaCapture, AnOverrunAdvancesTheSampleTimesByTheFramesLost)
{
    struct SStalling : SRecorder {
        void OnSamples(const audio::SSampleBlock& block) override
        {
            if (++calls == 3) // four times the 100 ms buffer
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            const float* values = reinterpret_cast<const float*>(block.data);
            std::lock_guard<std::mutex> lock(mutex);
            stamps.emplace_back(block.timeValue, int64_t(values[1]));
            changed.notify_all();
        }
        int calls = 0;
        std::vector<std::pair<int64_t, int64_t>> stamps; // sample time, captured at, of each block
    } sink;
    auto stream = m_Alsa.OpenCapture(L"vl_clocked", kFloatStereo48k, sink);
    stream->Start();
    ASSERT_TRUE(sink.WaitFor([&] { return sink.stamps.size() >= 30; }));
    stream->Stop();
    const int64_t lost = sink.stamps.back().second - sink.stamps.back().first;
    int64_t worst = 0;
    for (const auto& stamp : sink.stamps)
        worst = std::max(worst, std::abs(stamp.first - stamp.second));
    EXPECT_GT(sink.stamps.back().second, 12000 + sink.stamps[3].second) << "no overrun";
    EXPECT_LE(worst, audio::CReadingCaptureStream::kBlockFrames) << "behind by " << lost << " frames at the end";
}

} // namespace
