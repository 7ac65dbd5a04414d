/*
 * Tests the in-memory audio system: a started capture stream delivers tone blocks whose time
 * values advance by the block's frame count, removing an input ends its streams, and watches
 * report plugs, unplugs and default-input changes. Each test waits on an SRecorder and then reads
 * what it collected.
 */
#include "audio/AudioSystem.h"
#include "audio/AudioSystemTesting.h"
#include "audio/CSimulatedAudioSystem.h"

#include "AudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

using namespace std::chrono_literals;

using audio_test::kFloatStereo48k;
using audio_test::SRecorder;

TEST(SimulatedAudioSystem, StreamsDeliverToneBlocksWithRunningTimes)
{
    audio::CSimulatedAudioSystem system;
    system.AddInput(L"mic", L"Mic");
    // With a start value of 100, the first block is stamped 100 and, at 1024 frames a block, the
    // second 1124.
    system.SetStartTimeValue(L"mic", 100);
    SRecorder recorder;
    auto stream = system.OpenCapture(L"mic", kFloatStereo48k, recorder);
    stream->Start();
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.blocks.size() >= 2; }));
    stream->Stop();
    EXPECT_EQ(100, recorder.blocks[0].timeValue);
    EXPECT_EQ(100 + 1024, recorder.blocks[1].timeValue);
    // 1024 frames of two 32-bit float channels make 8192 bytes.
    EXPECT_EQ(1024u * 8, recorder.blocks[0].bytes);
    EXPECT_EQ(48000, recorder.blocks[0].timeScale);
    ASSERT_EQ(2048u, recorder.firstSamples.size());
    EXPECT_FLOAT_EQ(recorder.firstSamples[2], recorder.firstSamples[3]); // both channels
    // Index 2 is the left sample of frame 1, so it holds the 1 kHz tone at half scale: 0.5 ·
    // sin(2π · 1000 / 48000).
    EXPECT_NEAR(0.5 * std::sin(2 * M_PI * 1000.0 / 48000), recorder.firstSamples[2], 1e-6);
}

// An input removed while it is captured ends its streams once; they cannot start again.
TEST(SimulatedAudioSystem, ARemovedInputEndsItsStreams)
{
    audio::CSimulatedAudioSystem system;
    system.AddInput(L"mic", L"Mic");
    SRecorder recorder;
    auto stream = system.OpenCapture(L"mic", kFloatStereo48k, recorder);
    stream->Start();
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.blocks.size() >= 2; }));
    stream->Stop();
    EXPECT_EQ(0, recorder.ends);
    // Started again before the removal, so the removal ends a running stream and not a stopped
    // one.
    stream->Start();
    system.RemoveInput(L"mic");
    audio_test::ExpectEndedForGood(recorder, *stream);
}

TEST(SimulatedAudioSystem, WatchesReportPlugAndDefaultChanges)
{
    audio::CSimulatedAudioSystem system;
    SRecorder recorder;
    auto devices = system.WatchDevices(recorder);
    auto defaults = system.WatchDefaultInput(recorder);
    system.AddInput(L"mic", L"Mic");
    system.SetDefaultInput(L"mic");
    system.RemoveInput(L"mic");
    // The removal arrives as a second event, the default change is counted once, and the default
    // uid stays "mic" even after the input is gone.
    ASSERT_TRUE(recorder.WaitFor([&] { return recorder.events.size() == 2 && recorder.defaultChanges == 1; }));
    EXPECT_EQ(std::make_pair(true, std::wstring(L"mic")), recorder.events[0]);
    EXPECT_EQ(std::make_pair(false, std::wstring(L"mic")), recorder.events[1]);
    EXPECT_EQ(L"mic", system.DefaultInputUid());
}

} // namespace
