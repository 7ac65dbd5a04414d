/*
 * Tests the multithreaded MJPEG wrapper VideoEncoderMt, once with real JPEG instances from
 * VideoEncoder::Create and otherwise with CScriptedEncoder instances injected through
 * VideoEncoderMtTesting::Create. All scripted instances share one SScript with the test thread.
 * Each picture records that it started, blocks on its time stamp's gate until the test opens it,
 * then delivers, throws or does nothing as its action says, and records that it finished unless it
 * threw. COrderObserver collects deliveries from the worker threads under a mutex and lets the
 * test wait for a count, so tests can pin which pictures run, which are held back and in what
 * order results appear.
 */
#include "EncoderTestSupport.h"
#include "TestPictures.h"

#include "encoders/VideoEncoderMt.h"
#include "encoders/VideoEncoderMtTesting.h"

#include <media/MediaPixelType.h>
#include <media/MediaVideoRawFrame.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;

// Every wait is bounded by this, so a gate that is never opened or a result that never comes fails
// the test instead of hanging it.
constexpr auto kWait = 10s;

// Keeps the delivered pictures with the thread of each delivery; waits for a count.
class COrderObserver : public VideoEncoder::FrameEncodeCompleteObserver {
public:
    // Runs on worker threads, so the lock guards all three vectors, and notify_all wakes WaitFor.
    // The recorded thread id lets tests tell which completion delivered which picture.
    void OnFrameEncodeComplete(base::CSharedObj<MediaFrame>& source,
                               base::CSharedObj<MediaEncodedVideo>& encoded) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        timeStamps.push_back(source->GetTimestamp());
        encodedFrames.push_back(encoded);
        threads.push_back(std::this_thread::get_id());
        m_Changed.notify_all();
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // Returns false if count deliveries haven't arrived within kWait.
        return m_Changed.wait_for(lock, kWait, [&] { return timeStamps.size() >= count; });
    }
    std::vector<int64_t> TimeStamps()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return timeStamps;
    }

    // Tests read these directly only after the encoder is destroyed; while workers may still
    // deliver, TimeStamps copies under the lock.
    std::vector<int64_t> timeStamps;
    std::vector<base::CSharedObj<MediaEncodedVideo>> encodedFrames;
    std::vector<std::thread::id> threads;

private:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
};

// What a scripted inner encoder does with a picture, by time stamp.
enum class EAction { Deliver, Throw, Nothing };

// Shared script of the inner encoders: gates that hold pictures back, actions, and a record of
// which pictures started.
struct SScript {
    std::mutex mutex;
    std::condition_variable changed;
    // Stamps in closed must wait and stamps missing from actions default to Deliver; started and
    // finished hold stamps in the order instances reached those points.
    std::set<int64_t> closed;
    std::map<int64_t, EAction> actions;
    std::vector<int64_t> started;
    std::vector<int64_t> finished;

    // Erasing the stamp lets a waiting Encode pass its predicate. notify_all is needed because
    // several instances may wait on the same condition variable.
    void Open(int64_t timeStamp)
    {
        std::lock_guard<std::mutex> lock(mutex);
        closed.erase(timeStamp);
        changed.notify_all();
    }
    bool WaitStarted(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kWait, [&] { return started.size() >= count; });
    }
    bool WaitFinished(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kWait, [&] { return finished.size() >= count; });
    }
};

class CScriptedEncoder : public VideoEncoder {
public:
    CScriptedEncoder(FrameEncodeCompleteObserver* observer, const SettingRef& setting, SScript& script)
        : VideoEncoder(observer, setting), m_Script(script)
    {
    }

    void Encode(base::CSharedObj<MediaFrame>& frame) override
    {
        const int64_t timeStamp = frame->GetTimestamp();
        EAction action = EAction::Deliver;
        {
            std::unique_lock<std::mutex> lock(m_Script.mutex);
            // The start is recorded before waiting, so tests can see that a picture reached an
            // instance while its gate is still closed.
            m_Script.started.push_back(timeStamp);
            m_Script.changed.notify_all();
            // If the gate stays closed past kWait, the picture carries on anyway.
            m_Script.changed.wait_for(lock, kWait, [&] { return m_Script.closed.count(timeStamp) == 0; });
            if (m_Script.actions.count(timeStamp))
                action = m_Script.actions[timeStamp];
        }
        // The script lock is already released here, so the observer's lock is never nested inside
        // it. A thrown picture never reaches finished.
        if (action == EAction::Throw)
            throw std::runtime_error("scripted failure");
        if (action == EAction::Deliver) {
            base::CSharedObj<MediaEncodedVideo> encoded(
                new MediaEncodedVideoGeneric(timeStamp, frame->GetDuration(), 1, MediaEncodedVideo::KEY_FRAME, 0));
            m_Observer->OnFrameEncodeComplete(frame, encoded);
        }
        std::lock_guard<std::mutex> lock(m_Script.mutex);
        m_Script.finished.push_back(timeStamp);
        m_Script.changed.notify_all();
    }

private:
    SScript& m_Script;
};

VideoEncoder::SettingRef MjpgSetting(uint64_t width, uint64_t height)
{
    // multithread set to true is what makes Create return VideoEncoderMt.
    return VideoEncoder::SettingRef(
        new VideoEncoder::SettingMjpg(PictureFormat(MPT_Uyvy, width, height, 30000, 1000), 4000, 0, 10000, true));
}

base::CSharedObj<VideoEncoderMt> Scripted(COrderObserver& observer, SScript& script)
{
    // The lambda builds each inner instance with the observer the wrapper gives it. Every instance
    // holds script by reference, so the script must outlive the encoder.
    return base::CSharedObj<VideoEncoderMt>(VideoEncoderMtTesting::Create(
        &observer, MjpgSetting(64, 32),
        [&script](VideoEncoder::FrameEncodeCompleteObserver* instance, const VideoEncoder::SettingRef& setting)
            -> VideoEncoder* { return new CScriptedEncoder(instance, setting, script); }));
}

base::CSharedObj<MediaFrame> Picture(int64_t timeStamp)
{
    // 64 * 32 * 2 bytes with stride 128 is one tightly packed 64 x 32 UYVY picture, matching
    // MjpgSetting(64, 32).
    return base::CSharedObj<MediaFrame>(new GenericMediaVideoRawFrame(timeStamp, 1000, 64 * 32 * 2, 128));
}

// Hands the encoder pictures with time stamps first .. end - 1.
void EncodePictures(VideoEncoder& encoder, int64_t first, int64_t end)
{
    for (int64_t t = first; t < end; ++t) {
        auto frame = Picture(t);
        encoder.Encode(frame);
    }
}

// Includes both ends: Range(0, 4) is 0, 1, 2, 3, 4.
std::vector<int64_t> Range(int64_t first, int64_t last)
{
    std::vector<int64_t> values;
    for (int64_t v = first; v <= last; ++v)
        values.push_back(v);
    return values;
}

TEST(VideoEncoderMtTest, JpegPicturesArriveInOrderOnWorkers)
{
    COrderObserver observer;
    {
        base::CSharedObj<VideoEncoder> encoder(VideoEncoder::Create(&observer, MjpgSetting(320, 180), nullptr));
        ASSERT_NE(dynamic_cast<VideoEncoderMt*>(encoder.Get()), nullptr);
        EXPECT_EQ(encoder->GetEncodedType(), 4);
        for (int64_t i = 0; i < 40; ++i) {
            auto frame = MovingUyvy(320, 180, i, 1000);
            encoder->Encode(frame);
        }
        ASSERT_TRUE(observer.WaitFor(40));
    }
    std::vector<int64_t> expected;
    for (int64_t i = 0; i < 40; ++i)
        expected.push_back(i * 1000);
    EXPECT_EQ(observer.timeStamps, expected);
    for (size_t i = 0; i < observer.encodedFrames.size(); ++i) {
        const uint8_t* data = observer.encodedFrames[i]->GetData();
        const size_t size = observer.encodedFrames[i]->GetSize();
        ASSERT_GT(size, 200u);
        // Each picture must begin with the JPEG SOI marker FF D8, end with EOI FF D9, and arrive
        // on a thread other than the test's.
        EXPECT_EQ(data[0], 0xFF);
        EXPECT_EQ(data[1], 0xD8);
        EXPECT_EQ(data[size - 2], 0xFF);
        EXPECT_EQ(data[size - 1], 0xD9);
        EXPECT_NE(observer.threads[i], std::this_thread::get_id());
    }
}

// Five pictures at once: four start and the fifth waits for the first instance to finish;
// results that overtake the oldest picture are held and then delivered as one run.
TEST(VideoEncoderMtTest, HoldsResultsThatOvertakeAnOlderPicture)
{
    SScript script;
    script.closed = {0, 1, 2, 3, 4};
    COrderObserver observer;
    auto encoder = Scripted(observer, script);
    EncodePictures(*encoder, 0, 5);
    // With every gate closed only four pictures start, which shows four instances run at once;
    // they are compared as a set because the workers race.
    ASSERT_TRUE(script.WaitStarted(4));
    {
        std::lock_guard<std::mutex> lock(script.mutex);
        EXPECT_EQ(std::set<int64_t>(script.started.begin(), script.started.end()), (std::set<int64_t>{0, 1, 2, 3}));
    }
    script.Open(2);
    ASSERT_TRUE(script.WaitStarted(5)); // the fifth picture took the freed instance
    script.Open(1);
    script.Open(3);
    script.Open(4);
    ASSERT_TRUE(script.WaitFinished(4));
    EXPECT_TRUE(observer.TimeStamps().empty()); // all held behind picture 0
    script.Open(0);
    ASSERT_TRUE(observer.WaitFor(5));
    EXPECT_EQ(observer.TimeStamps(), Range(0, 4));
    // 0 came first and released the held 1, 2 and 3 in the same completion.
    EXPECT_EQ(observer.threads[1], observer.threads[0]);
    EXPECT_EQ(observer.threads[3], observer.threads[0]);
}

// A picture whose inner encoder throws or delivers nothing is dropped; the encoder goes on.
TEST(VideoEncoderMtTest, FailedPicturesAreDroppedAndTheEncoderGoesOn)
{
    SScript script;
    // Pictures 0 and 4 deliver nothing and 2 throws, so 12 pictures give 9 results and 8 more give
    // 17. Dropping picture 0 at the head does not hold back the pictures after it.
    script.actions = {{2, EAction::Throw}, {4, EAction::Nothing}, {0, EAction::Nothing}};
    COrderObserver observer;
    auto encoder = Scripted(observer, script);
    EncodePictures(*encoder, 0, 12);
    ASSERT_TRUE(observer.WaitFor(9));
    EncodePictures(*encoder, 12, 20);
    ASSERT_TRUE(observer.WaitFor(17));
    std::vector<int64_t> expected = {1, 3};
    for (int64_t t = 5; t < 20; ++t)
        expected.push_back(t);
    EXPECT_EQ(observer.TimeStamps(), expected);
}

// Destruction waits for the running encodings and delivers nothing more.
TEST(VideoEncoderMtTest, DestructionWaitsAndDropsHeldResults)
{
    SScript script;
    script.closed = {0};
    COrderObserver observer;
    auto encoder = Scripted(observer, script);
    EncodePictures(*encoder, 0, 3);
    ASSERT_TRUE(script.WaitFinished(2)); // 1 and 2 are held behind 0
    // The hook opens gate 0 only once destruction has begun, so picture 0 is still running when
    // the wrapper stops.
    VideoEncoderMtTesting::SetStoppingHook(*encoder, [&script] { script.Open(0); });
    encoder.Reset();
    EXPECT_EQ(script.finished.size(), 3u); // the destructor waited for picture 0
    EXPECT_TRUE(observer.TimeStamps().empty());
}

// A DNxHD setting cannot be built as inner instances, so the constructor throws runtime_error with
// this message.
TEST(VideoEncoderMtTest, DnxhdInstancesCannotBeBuilt)
{
    COrderObserver observer;
    const VideoEncoder::SettingRef setting(
        new VideoEncoder::SettingDnxhd(PictureFormat(MPT_Uyvy, 64, 32, 30000, 1000), 1000));
    try {
        VideoEncoderMt encoder(&observer, setting);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unsupported encoder type");
    }
}

} // namespace
