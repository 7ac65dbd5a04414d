/*
 * Shared helpers for the audio tests. SRecorder takes the reports of device watches, default-input
 * watches and capture streams under one mutex, and wakes any waiter after each one.
 * ExpectEndedForGood checks that a stream which ended by itself stays ended, and kFloatStereo48k
 * is the capture format the tests request.
 */
#pragma once

#include "audio/AudioSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace audio_test {

using namespace std::chrono_literals;

// Records what a watch or a stream reports; WaitFor waits a bounded time for a condition.
struct SRecorder : audio::IDeviceObserver, audio::IDefaultInputObserver, audio::ISampleSink {
    std::mutex mutex;
    // Notified after every report so that WaitFor checks its predicate again.
    std::condition_variable changed;
    std::vector<std::pair<bool, std::wstring>> events;
    std::vector<std::wstring> names;
    int defaultChanges = 0;
    std::vector<audio::SSampleBlock> blocks;
    // A copy of the whole first block as floats, kept even when sampleLimit is 0.
    std::vector<float> firstSamples;
    std::vector<float> samples; // of every block, interleaved, up to the limit
    // Zero by default, so samples stays empty unless a test raises the limit.
    size_t sampleLimit = 0;
    int ends = 0; // streams that ended by themselves

    void OnDeviceEvent(bool connected, const std::wstring& uid, const std::wstring& name) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.emplace_back(connected, uid);
        names.push_back(name);
        changed.notify_all();
    }
    void OnDefaultInputChanged() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++defaultChanges;
        changed.notify_all();
    }
    void OnSamples(const audio::SSampleBlock& block) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (blocks.empty())
            firstSamples.assign(reinterpret_cast<const float*>(block.data),
                                reinterpret_cast<const float*>(block.data + block.bytes));
        const float* values = reinterpret_cast<const float*>(block.data);
        // The inner min keeps the unsigned subtraction from wrapping once samples already holds
        // the limit. For example, with a limit of 3000, 2048 values stored and a 2048-float block,
        // 952 values are taken.
        const size_t count = std::min(block.bytes / sizeof(float), sampleLimit - std::min(sampleLimit, samples.size()));
        samples.insert(samples.end(), values, values + count);
        blocks.push_back(block);
        // Only the block's fields are kept; the cleared pointer keeps anything from reading
        // through the caller's buffer later.
        blocks.back().data = nullptr;
        changed.notify_all();
    }
    void OnEnded() override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++ends;
        changed.notify_all();
    }
    size_t BlockCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return blocks.size();
    }
    template <class P>
    bool WaitFor(P predicate)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate runs with the mutex held, so it may read the fields directly. The result
        // is the predicate's value when waiting ends, which is false if it is still unmet after 10
        // s.
        return changed.wait_for(lock, 10s, predicate);
    }
};

inline const audio::SAudioSettings kFloatStereo48k{audio::kFormatLinearPcm, 48000, 2, 32, true, false, false};

// A stream whose input went away ends once: it does not start again, and nothing more comes.
inline void ExpectEndedForGood(SRecorder& recorder, audio::ICaptureStream& stream)
{
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.ends == 1; }));
    // Taken after the end is seen, so any block that arrives afterwards shows up as a changed
    // count.
    const size_t blocks = recorder.BlockCount();
    EXPECT_THROW(stream.Start(), std::runtime_error);
    // Stop on an ended stream must be accepted without reporting a second end.
    stream.Stop();
    EXPECT_EQ(1, recorder.ends);
    EXPECT_EQ(blocks, recorder.BlockCount());
}

} // namespace audio_test
