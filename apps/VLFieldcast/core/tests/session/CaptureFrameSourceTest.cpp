#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "../LogCapture.h"
#include "../device/DeviceEnvironment.h"
#include "../device/FakeDevices.h"
#include "SessionHarness.h"
#include "media/MediaAudioRawFrame.h"
#include "media/MediaBufferCache.h"
#include "media/MediaEncodedVideo.h"
#include "plist/CPlist.h"
#include "posix/CWorkTaskPool.h"
#include "vl_fieldcast/CCaptureFrameSourceTesting.h"
#include "vl_fieldcast/CDeviceHandlerTesting.h"
#include "vl_fieldcast/CDeviceManager.h"
#include "vl_fieldcast/CFieldcastVideoFrame.h"
#include "vl_fieldcast/DeviceInfoBuilder.h"
#include "vl_fieldcast/EFieldcastErrors.h"
#include "vl_fieldcast_settings/SFieldcastSettings.h"

using namespace vl_fieldcast;
using namespace session_test;

namespace {

// std::string::compare clamps the compared length to the text, so a text shorter than the prefix
// compares unequal and gives false.
bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The members are declared environment, owner, source, so the device environment exists before the
// source is made and is destroyed after it.
class CaptureFrameSourceTest : public ::testing::Test {
protected:
    // The source is built in the body, after every member, and reports to `owner`. The wait uses
    // EXPECT, so a table that never fills fails the test but still lets it run on.
    CaptureFrameSourceTest() : m_Environment(false)
    {
        source = std::make_unique<CCaptureFrameSource>(&owner, std::string());
        // Sessions default to the display and the tests use the simulated microphone by id, so
        // both must be in the table before anything starts.
        EXPECT_TRUE(loopback::WaitFor([this] { return !Display().empty() && !Id("was://sim-mic").empty(); }));
        ActivateAll();
    }
    // The control is reset before the source is destroyed, and the source goes before the owner
    // and the environment it refers to.
    ~CaptureFrameSourceTest() override
    {
        source->ResetControl();
        source.reset();
    }

    // A fresh copy of the source's table on each call; the tests read it again after every change
    // instead of keeping one.
    DeviceMap Devices()
    {
        DeviceMap devices;
        source->GetDevices(devices);
        return devices;
    }
    // The first listed id that begins with `prefix`, or empty when none does. Display() is
    // therefore empty once the display has been unplugged.
    std::string Id(const std::string& prefix)
    {
        for (const auto& entry : Devices())
            if (StartsWith(entry.first, prefix))
                return entry.first;
        return std::string();
    }
    std::string Display() { return Id("display://"); }
    // Devices start inactive as far as these tests need, and sessions and /info use only active
    // ones, so every record is switched on and the whole table handed back.
    void ActivateAll()
    {
        DeviceMap devices = Devices();
        for (auto& entry : devices)
            entry.second->is_active = true;
        source->UpdateDevices(devices);
    }
    // A session small enough to encode quickly: 64 x 48, stereo at 48000 Hz and a bit rate of 500.
    // It uses encoder type 1 unless one is given, and "none" as its audio device, so only the
    // display's pictures flow unless a test names a microphone.
    SSessionParams Session(int encoderType = 1)
    {
        SSessionParams session;
        session.width = 64;
        session.height = 48;
        session.audioChannelCount = 2;
        session.audioSampleRate = 48000;
        session.useAudioEncoder = true;
        session.video_encoder_type = encoderType;
        session.video_encoder_bitrate = 500;
        session.instanceId = "switcher-1";
        session.videoDeviceId = Display();
        session.audioDeviceId = "none";
        return session;
    }
    // GetChangeTimestamps fills both stamps at once. These two helpers each keep one, so a test
    // can watch the force-restart stamp apart from the change stamp.
    uint64_t ForceStamp()
    {
        uint64_t change = 0, force = 0;
        source->GetChangeTimestamps(change, force);
        return force;
    }
    uint64_t ChangeStamp()
    {
        uint64_t change = 0, force = 0;
        source->GetChangeTimestamps(change, force);
        return change;
    }

    fieldcast_test::CDeviceEnvironment m_Environment;
    COwner owner;
    std::unique_ptr<CCaptureFrameSource> source;
};

// The Annex B stream: parameter sets from the decoder record, then the pictures.
std::string RebuildH264(const std::vector<SPacket>& packets)
{
    // Each decoder record's parameter sets are written with a four-byte start code. Picture
    // payloads are appended unchanged, so ffprobe decodes the result only if the pictures already
    // carry start codes.
    std::string stream;
    const std::string start("\0\0\0\1", 4);
    for (const SPacket& packet : packets) {
        if (packet.type == PacketAvcc) {
            const std::string& r = packet.payload;
            // In the decoder record the parameter sets follow the five leading header bytes. Byte
            // 5 holds the SPS count in its low five bits: 0xE1 gives 1.
            size_t at = 5;
            const size_t spsCount = static_cast<uint8_t>(r[at++]) & 0x1f;
            for (size_t i = 0; i < spsCount; ++i) {
                // Each set is prefixed by a two-byte big-endian length: bytes 0x00 0x19 give 25
                // bytes of set, after which `at` moves past 2 + 25.
                const size_t n = static_cast<uint8_t>(r[at]) << 8 | static_cast<uint8_t>(r[at + 1]);
                stream += start + r.substr(at + 2, n);
                at += 2 + n;
            }
            // The PPS count takes a whole byte, and each PPS has the same two-byte length prefix
            // as an SPS.
            const size_t ppsCount = static_cast<uint8_t>(r[at++]);
            for (size_t i = 0; i < ppsCount; ++i) {
                const size_t n = static_cast<uint8_t>(r[at]) << 8 | static_cast<uint8_t>(r[at + 1]);
                stream += start + r.substr(at + 2, n);
                at += 2 + n;
            }
        } else if (packet.type == PacketVideo) {
            stream += packet.payload;
        }
    }
    return stream;
}

// Decodes `bytes` of `format` with ffprobe; the number of frames it counted, -1 on any error.
int FramesDecoded(const std::string& bytes, const char* format, const char* name)
{
    // The bytes go through a file in the test temporary directory because ffprobe reads them from
    // a path. `name` keeps the video and audio files apart.
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // stderr is merged into the captured output, so any message ffprobe prints makes the output
    // non-numeric. Only the frame count of stream 0 is asked for.
    const std::string command = std::string("ffprobe -v error -f ") + format +
                                " -count_frames -select_streams 0 -show_entries stream=nb_read_frames -of csv=p=0 " +
                                path + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char line[256] = {};
    while (fgets(line, sizeof(line), pipe) != nullptr)
        output += line;
    // A non-zero exit, no output at all, or any character other than digits and newlines counts as
    // a failed decode and gives -1.
    const int status = pclose(pipe);
    std::remove(path.c_str());
    // Any decoding error is printed before the count.
    if (status != 0 || output.empty() || output.find_first_not_of("0123456789\n") != std::string::npos) {
        ADD_FAILURE() << command << "\n" << output;
        return -1;
    }
    return std::atoi(output.c_str());
}

TEST_F(CaptureFrameSourceTest, SessionStreamsInOrderAndStops)
{
    CSwitcher switcher;
    SSessionParams session = Session();
    session.audioDeviceId = ""; // the default input
    session.useServicePackets = true;
    session.servicePacketsIntervalMsec = 0;
    // The clock starts before Start so that the elapsed time bounds how many service packets the
    // session could have sent.
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(source->Start(switcher.Network(), session), FieldcastOk);
    // A waiting datagram shows that Start returns only after its first packet has reached the
    // network.
    EXPECT_TRUE(switcher.DatagramWaiting()); // the first datagram went out before the start returned
    EXPECT_TRUE(source->IsRunning());
    EXPECT_EQ(source->IsSessionRunning(), FieldcastSessionRunning);
    EXPECT_EQ(source->RunningInstanceId(), "switcher-1");
    // The display's change is reported with its id and an empty audio id, followed by the
    // session's start and the switcher's connection, in that order.
    const std::vector<std::string> started{"CurrentDevicesChanged " + Display() + " ", "SessionStarted",
                                           "ClientConnected switcher"};
    EXPECT_EQ(owner.Events(), started);
    // An empty audio id selects the default input, and here that resolves to the simulated
    // microphone.
    EXPECT_EQ(owner.sessionIds, (std::set<std::string>{Display(), "was://sim-mic"}));
    ASSERT_TRUE(loopback::WaitFor([&] { return switcher.video.Count(PacketVideo) >= 12; }, 15000));
    ASSERT_TRUE(loopback::WaitFor([&] { return switcher.audio.Count(PacketAudio) >= 8; }, 15000));
    SSessionStats stats;
    source->GetStats(stats);
    EXPECT_TRUE(stats.audio_streaming);
    EXPECT_EQ(stats.m_video_skip, 0); // service packets cost no picture
    owner.Clear();
    source->Stop();
    const auto elapsedMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
    // Stop is synchronous: the disconnection, the session's stop and the source's stop are all
    // recorded, in this order, by the time it returns.
    const std::vector<std::string> stopped{"ClientDisconnected", "SessionStopped", "CaptureFrameSourceStopped"};
    EXPECT_EQ(owner.Events(), stopped);
    EXPECT_FALSE(source->IsRunning());
    EXPECT_EQ(source->RunningInstanceId(), "");

    const auto video = switcher.video.Packets();
    std::vector<uint64_t> media;
    uint64_t sequence = 0;
    // Picture sequence numbers count only PacketVideo packets, starting at 0 with no gap; service
    // and record packets do not advance them.
    for (const SPacket& packet : video) {
        if (packet.type == PacketVideo) {
            EXPECT_EQ(packet.sequence, sequence++);
        }
        // Service packets are left out, so the first media packet must be the decoder record, sent
        // before any picture.
        if (packet.type != PacketService)
            media.push_back(packet.type);
    }
    ASSERT_GE(media.size(), 2u);
    EXPECT_EQ(media[0], static_cast<uint64_t>(PacketAvcc));
    const size_t services = switcher.video.Count(PacketService);
    EXPECT_GE(services, 1u);
    // A zero interval re-arms after 100 ms, so 2000 ms of session allows at most 2000 / 100 + 2 =
    // 22 service packets.
    EXPECT_LE(services, static_cast<size_t>(elapsedMs / 100 + 2)); // interval 0 re-arms after 100 ms
    // Ten decodable frames out of at least twelve sent pictures shows the parameter sets and
    // pictures form a valid stream.
    EXPECT_GT(FramesDecoded(RebuildH264(video), "h264", "session.h264"), 10);

    std::string adts;
    for (const SPacket& packet : switcher.audio.Packets()) {
        // Each audio packet must be a single ADTS frame. Its first seven bytes are a header
        // without CRC, and its 13-bit frame length must equal the whole packet, header included.
        const auto* h = reinterpret_cast<const uint8_t*>(packet.payload.data());
        ASSERT_GE(packet.payload.size(), 7u);
        EXPECT_EQ(h[0], 0xFF);
        EXPECT_EQ(h[1], 0xF9);
        // The ADTS sampling index is 3. The channel configuration spans the last bit of byte 2 and
        // the top two bits of byte 3: 0 << 2 | 2 gives stereo.
        EXPECT_EQ((h[2] >> 2) & 0xF, 3); // 48000 Hz
        EXPECT_EQ((h[2] & 1) << 2 | h[3] >> 6, 2);
        EXPECT_EQ((h[3] & 3u) << 11 | h[4] << 3 | h[5] >> 5, packet.payload.size());
        adts += packet.payload;
    }
    // Concatenated, the frames must decode as a raw AAC stream with more than seven frames out of
    // the eight or more received.
    EXPECT_GT(FramesDecoded(adts, "aac", "session.aac"), 7);
}

// The median spacing of the session's picture time stamps, in 1/240000 s.
uint64_t MedianSpacing(CCaptureFrameSource& source, CSwitcher& switcher, const SSessionParams& session)
{
    // Each call runs a whole session of its own on the given switcher and stops it, so the caller
    // only passes a fresh switcher and the parameters.
    EXPECT_EQ(source.Start(switcher.Network(), session), FieldcastOk);
    EXPECT_TRUE(loopback::WaitFor([&] { return switcher.video.Count(PacketVideo) >= 12; }, 15000));
    source.Stop();
    std::vector<uint64_t> stamps, spacing;
    for (const SPacket& packet : switcher.video.Packets())
        if (packet.type == PacketVideo)
            stamps.push_back(packet.timestamp);
    // Spacings are differences between successive picture stamps in arrival order, then sorted.
    // The median ignores the odd late or doubled picture, and 0 is returned when fewer than two
    // pictures came.
    for (size_t i = 1; i < stamps.size(); ++i)
        spacing.push_back(stamps[i] - stamps[i - 1]);
    std::sort(spacing.begin(), spacing.end());
    return spacing.empty() ? 0 : spacing[spacing.size() / 2];
}

// The first statistics window runs from the session's start: its picture rate is already the
// session's, not a rate over the time since the host clock's origin.
TEST_F(CaptureFrameSourceTest, FirstStatisticsCoverTheSessionOnly)
{
    CSwitcher switcher;
    ASSERT_EQ(source->Start(switcher.Network(), Session()), FieldcastOk);
    SSessionStats stats;
    // GetStats is polled until the first window closes with a rate, for at most five seconds.
    EXPECT_TRUE(loopback::WaitFor(
        [&] {
            source->GetStats(stats);
            return stats.video_fps > 0;
        },
        5000));
    // A window measured from the host clock's origin would dilute the rate far below 5 a second.
    // Measured from the session's start, a picture every few milliseconds gives well over 5.
    EXPECT_GT(stats.video_fps, 5.0);
    source->Stop();
}

TEST_F(CaptureFrameSourceTest, DisplayRateFollowsMaxFps)
{
    SSessionParams session = Session();
    session.max_fps = 12; // any limit gives 30 a second
    CSwitcher limited;
    // 240000 / 8000 gives 30 pictures a second, and the tolerance accepts spacings of 7000 to
    // 9000, about 27 to 34 a second.
    EXPECT_NEAR(static_cast<double>(MedianSpacing(*source, limited, session)), 8000.0, 1000.0);
    session.max_fps = 0; // the display's own 60 a second
    CSwitcher own;
    // 240000 / 4000 gives 60 a second, and 3400 to 4600 accepts roughly 52 to 71.
    EXPECT_NEAR(static_cast<double>(MedianSpacing(*source, own, session)), 4000.0, 600.0);
}

// A 1920 x 1080 picture takes four blocks: the captured picture and its three planes. With reuse a
// block is mapped anew only while every kept one of its length is in use, so a whole session maps
// no more blocks than can be in flight at once, however loaded the machine: 20 pictures queued and
// 2 at work before processing and as many before encoding. A length that is never served again
// maps a block for every picture, so the session streams more pictures than that bound: one such
// length passes it by itself, as a session without any reuse does. The session's end gives every
// kept block back.
TEST_F(CaptureFrameSourceTest, PictureBlocksAreReusedAndGivenBackAtTheEnd)
{
    SSessionParams session = Session();
    session.width = 1920;
    session.height = 1080;
    CSwitcher switcher;
    MediaBufferCache& cache = MediaBufferCache::Shared();
    // The cache is shared by the whole process, so only the growth of its counters over this
    // session is judged.
    const MediaBufferCache::STakeCounts before = cache.TakeCounts();
    ASSERT_EQ(source->Start(switcher.Network(), session), FieldcastOk);
    // (20 queued + 2 at work) pictures, times four blocks each, gives 88 blocks that can be in
    // flight together.
    const uint64_t inFlight = (20 + 2) * 4;
    // 88 + 32 = 120 pictures, which need 480 blocks, so a session that mapped a block for every
    // picture would exceed the bound of 88.
    const size_t pictures = inFlight + 32;
    ASSERT_TRUE(loopback::WaitFor([&] { return switcher.video.Count(PacketVideo) >= pictures; }, 90000));
    const MediaBufferCache::STakeCounts after = cache.TakeCounts();
    // At most 88 new mappings over 120 pictures. The other 4 * 120 - 88 = 392 blocks must have
    // been served again from the cache.
    EXPECT_LE(after.mapped - before.mapped, inFlight) << "blocks mapped anew over " << pictures << " pictures";
    EXPECT_GE(after.reused - before.reused, 4 * pictures - inFlight)
        << "blocks served again over " << pictures << " pictures";
    source->Stop();
    // Nothing may stay in the cache after Stop. Every block kept for reuse is given back when the
    // session ends.
    EXPECT_EQ(cache.FreeBytes(), 0u);
}

TEST_F(CaptureFrameSourceTest, BadParametersAreRefusedBeforeAnythingStarts)
{
    CSwitcher switcher;
    struct SCase {
        const char* what;
        void (*change)(SNetworkParams&, SSessionParams&);
    };
    // Each case breaks one field of an otherwise valid network or session description. These
    // limits are the ones this test enforces.
    const SCase cases[] = {
        {"empty address", [](SNetworkParams& n, SSessionParams&) { n.address.clear(); }},
        {"equal ports", [](SNetworkParams& n, SSessionParams&) { n.audioStreamPort = n.videoStreamPort; }},
        {"width 0", [](SNetworkParams&, SSessionParams& s) { s.width = 0; }},
        {"height 0", [](SNetworkParams&, SSessionParams& s) { s.height = 0; }},
        {"width 8193", [](SNetworkParams&, SSessionParams& s) { s.width = 8193; }},
        {"height -1", [](SNetworkParams&, SSessionParams& s) { s.height = -1; }},
        {"bit rate 0", [](SNetworkParams&, SSessionParams& s) { s.video_encoder_bitrate = 0; }},
        {"bit rate 1000001", [](SNetworkParams&, SSessionParams& s) { s.video_encoder_bitrate = 1000001; }},
        {"17 channels", [](SNetworkParams&, SSessionParams& s) { s.audioChannelCount = 17; }},
    };
    for (const SCase& c : cases) {
        SNetworkParams network = switcher.Network();
        SSessionParams session = Session();
        c.change(network, session);
        // All of them, network or session, are refused with the same code.
        EXPECT_EQ(source->Start(network, session), FieldcastBadNetworkParams) << c.what;
    }
    // Refusal happens before any event or datagram, and the source stays idle.
    EXPECT_TRUE(owner.Events().empty());
    EXPECT_FALSE(source->IsRunning());
}

TEST_F(CaptureFrameSourceTest, FailedStartCanBeRetriedAndARunningSessionRefusesAnother)
{
    CSwitcher switcher;
    SSessionParams session = Session();
    session.videoDeviceId = "display://nothing";
    // An unknown display id fails inside the start itself, and it leaves the source idle and ready
    // for another start.
    EXPECT_EQ(source->Start(switcher.Network(), session), FieldcastStartException);
    EXPECT_FALSE(source->IsRunning());
    ASSERT_EQ(source->Start(switcher.Network(), Session()), FieldcastOk);
    CSwitcher other;
    SSessionParams second = Session();
    second.instanceId = "switcher-2";
    // While a session runs, a second switcher is refused, and the running instance stays the first
    // one.
    EXPECT_EQ(source->Start(other.Network(), second), FieldcastSessionRunning);
    EXPECT_EQ(source->RunningInstanceId(), "switcher-1");
    source->Stop();
    // Once stopped, the same second request that was refused starts normally.
    EXPECT_EQ(source->Start(other.Network(), second), FieldcastOk);
    source->Stop();
}

TEST_F(CaptureFrameSourceTest, StartGivesUpWhenTheTimeSenderNeverRuns)
{
    // Every pool worker is held, so the time sender's first tick cannot run.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    int held = 0;
    struct SHold {
        std::mutex* mutex;
        std::condition_variable* released;
        bool* release;
        int* held;
    } hold{&mutex, &released, &release, &held};
    // The task captures nothing, so it converts to the pool's plain function form, and its state
    // comes in through the SHold pointer. Each task blocks its worker until released or for 1.5 s.
    auto task = [](void* raw) {
        auto& h = *static_cast<SHold*>(raw);
        std::unique_lock<std::mutex> lock(*h.mutex);
        ++*h.held;
        h.released->wait_for(lock, std::chrono::milliseconds(1500), [&] { return *h.release; });
    };
    {
        posix::CWorkTaskPool pool;
        // kMaxWorkers tasks are queued. The wait then checks that as many of them as the pool has
        // workers are blocking at once, which leaves no worker free for the time sender.
        for (uint64_t i = 0; i < posix::CWorkTaskPool::kMaxWorkers; ++i)
            pool.AddTask(task, &hold);
        ASSERT_TRUE(loopback::WaitFor([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return held == static_cast<int>(posix::CWorkTaskPool::WorkerCount());
        }));
        // The wait for the first datagram is shortened to 200 only inside this block, so the
        // failing Start returns within the five seconds checked below.
        capture_frame_source_testing::CScopedFirstDatagramWait wait(200);
        CSwitcher switcher;
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(source->Start(switcher.Network(), Session()), FieldcastStartException);
        // Start must give up on its own rather than wait for the workers to free up.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        released.notify_all();
    }
    // After the workers are released and the pool is gone, a failed start leaves nothing running,
    // and the next start succeeds.
    EXPECT_FALSE(source->IsRunning());
    CSwitcher switcher;
    EXPECT_EQ(source->Start(switcher.Network(), Session()), FieldcastOk);
    source->Stop();
}

TEST_F(CaptureFrameSourceTest, DropRuleSkipsWholeGroupsFromAKeyPicture)
{
    CSwitcher switcher;
    // While the switcher does not read, sent pictures pile up in the network queue and raise its
    // statistic.
    switcher.video.SetReading(false);
    ASSERT_EQ(source->Start(switcher.Network(), Session(0)), FieldcastOk); // type 0: nothing encoded
    const std::string big(256 * 1024, 'x');
    // Encoded pictures of 256 KiB are pushed straight into the sender, without capture or encoder.
    // Only the stamp and the key flag vary.
    auto push = [&](int64_t stamp, bool key) {
        base::CSharedObj<MediaFrame> picture;
        base::CSharedObj<MediaEncodedVideo> encoded(
            new MediaEncodedVideoGeneric(stamp, 1, big.size(), big.data(), key ? 1 : 0, 0));
        source->OnFrameEncodeComplete(picture, encoded);
    };
    auto queue = [&] {
        SSessionStats stats;
        source->GetStats(stats);
        return stats.video_network_queue;
    };
    int64_t stamp = 1000;
    // Non-key pictures are pushed until the queue reaches 51, for at most 400 pushes. The pictures
    // that follow then meet a full queue.
    for (int i = 0; i < 400 && queue() < 51; ++i)
        push(stamp++, false);
    ASSERT_GE(queue(), 51);
    push(1, false); // still sent: the group goes on until its key picture
    push(2, true);  // dropped, and its group with it
    push(3, false);
    switcher.video.SetReading(true);
    // Reading resumes, and the test waits for the queue to fall below 51 before pushing the rest.
    ASSERT_TRUE(loopback::WaitFor([&] { return queue() < 51; }, 10000));
    push(4, false); // the dropped group goes on below 51
    push(5, true);  // the next key picture is sent
    push(6, false);
    // Stamp 6 arriving last shows that everything pushed before it has been handled.
    ASSERT_TRUE(loopback::WaitFor([&] {
        const auto packets = switcher.video.Packets();
        return !packets.empty() && packets.back().timestamp == 6;
    }));
    std::set<uint64_t> sent;
    for (const SPacket& packet : switcher.video.Packets())
        if (packet.type == PacketVideo)
            sent.insert(packet.timestamp);
    // The key picture 2 and all of its group are dropped, including 4, which came after the queue
    // had emptied. The next key picture, 5, starts sending again.
    EXPECT_EQ(sent.count(2) + sent.count(3) + sent.count(4), 0u);
    EXPECT_EQ(sent.count(5) + sent.count(6), 2u);
    SSessionStats stats;
    source->GetStats(stats);
    // At least the three pictures 2, 3 and 4 are counted as skipped.
    EXPECT_GE(stats.m_video_skip, 3);
    source->Stop();
}

TEST_F(CaptureFrameSourceTest, RestartsRebuildTheVideoStagesOnlyWhileStreaming)
{
    CSwitcher switcher;
    ASSERT_EQ(source->Start(switcher.Network(), Session()), FieldcastOk);
    ASSERT_TRUE(loopback::WaitFor([&] { return switcher.video.Count(PacketVideo) >= 3; }, 15000));
    // A media type change of the streamed device, while streaming, rebuilds the video stages and
    // returns true.
    EXPECT_TRUE(source->OnInputMediaTypeDetected(Display(), 0, -1, {}));
    const size_t before = switcher.video.Count(PacketVideo);
    ASSERT_TRUE(loopback::WaitFor([&] { return switcher.video.Count(PacketVideo) >= before + 3; }, 15000));
    EXPECT_EQ(switcher.video.Count(PacketAvcc), 1u); // the new encoder's record is not sent again
    // A stop report for the streamed device turns into a service packet of value 1.
    source->OnDeviceStopped(Display(), 5);
    ASSERT_TRUE(loopback::WaitFor([&] {
        for (const SPacket& packet : switcher.video.Packets())
            if (packet.type == PacketService && packet.value == 1)
                return true;
        return false;
    }));
    source->Stop();
    // With no session running, a media type change rebuilds nothing and returns false.
    EXPECT_FALSE(source->OnInputMediaTypeDetected(Display(), 0, -1, {}));
}

TEST_F(CaptureFrameSourceTest, ASwitcherThatGoesAwayEndsTheSession)
{
    auto switcher = std::make_unique<CSwitcher>();
    ASSERT_EQ(source->Start(switcher->Network(), Session()), FieldcastOk);
    ASSERT_TRUE(loopback::WaitFor([&] { return switcher->video.Count(PacketVideo) >= 2; }, 15000));
    // Destroying the switcher closes its side of the connection, and the source must notice and
    // end the session by itself.
    switcher.reset();
    ASSERT_TRUE(loopback::WaitFor([&] { return !source->IsRunning(); }, 10000));
    // A session that ends itself reports the source's stop last, as a requested stop does.
    ASSERT_TRUE(loopback::WaitFor([&] { return owner.Events().back() == "CaptureFrameSourceStopped"; }));
    CSwitcher next;
    EXPECT_EQ(source->Start(next.Network(), Session()), FieldcastOk);
    EXPECT_TRUE(loopback::WaitFor([&] { return next.video.Count(PacketVideo) >= 2; }, 15000));
    source->Stop();
}

TEST(AdtsHeader, FieldsFollowTheFrame)
{
    struct SCase {
        uint64_t rate, channels, payload;
        uint8_t expected[7];
    };
    // Case one traced: byte 2 0x4C gives sampling index 3, and channels 2 come from 0x80 >> 6. The
    // length field is 0x0D << 3 | 0x7F >> 5 = 107, which is the 100 payload bytes plus the 7 of
    // the header. In case three, (0x83 & 3) << 11 | 0xE8 << 3 | 0xFF >> 5 = 8007. Byte 6 is always
    // 0xF8: the buffer fullness is all ones and the frame holds one raw block.
    const SCase cases[] = {
        {48000, 2, 100, {0xFF, 0xF9, 0x4C, 0x80, 0x0D, 0x7F, 0xF8}},
        {44100, 1, 200, {0xFF, 0xF9, 0x50, 0x40, 0x19, 0xFF, 0xF8}},
        {50000, 2, 8000, {0xFF, 0xF9, 0x40, 0x83, 0xE8, 0xFF, 0xF8}},
        {48000, 6, 10, {0xFF, 0xF9, 0x4D, 0x80, 0x02, 0x3F, 0xF8}},
    };
    for (const SCase& c : cases) {
        uint8_t header[7] = {};
        // The header is built for a payload of `payload` bytes that excludes the header itself.
        CCaptureFrameSource::BuildAdtsHeader(header, c.payload, c.rate, c.channels);
        EXPECT_EQ(std::vector<uint8_t>(header, header + 7), std::vector<uint8_t>(c.expected, c.expected + 7))
            << c.rate << " " << c.channels << " " << c.payload;
    }
}

SDeviceInfo CardRecord(const std::string& id, const std::wstring& name)
{
    SDeviceInfo info;
    info.id = id;
    info.name = name;
    // Only the id, name and card kind are set, which is enough for the table to number cards that
    // share a name.
    info.kind = DeviceKindDeckLink;
    return info;
}

// Fails the test by throwing when `id` is not in the table.
std::wstring NameOf(const DeviceMap& devices, const std::string& id) { return devices.at(id)->name; }

TEST_F(CaptureFrameSourceTest, DeviceTableNumbersCardsAndFollowsUnplugs)
{
    const size_t before = owner.Configurations().size();
    // Card b is plugged before card a, but the numbering below follows the ids, not the plug
    // order.
    source->OnDevicePlugged(CardRecord("decklink://b", L"Card"));
    source->OnDevicePlugged(CardRecord("decklink://a", L"Card"));
    ASSERT_TRUE(loopback::WaitFor([&] { return owner.Configurations().size() == before + 2; }));
    DeviceMap devices = Devices();
    // Two cards called "Card" get " [1]" and " [2]", a before b.
    EXPECT_EQ(NameOf(devices, "decklink://a"), L"Card [1]");
    EXPECT_EQ(NameOf(devices, "decklink://b"), L"Card [2]");
    source->OnDevicePlugged(CardRecord("decklink://c", L"Card"));
    SDeviceInfo unplugged;
    unplugged.id = "decklink://a";
    // An unplug needs only the id. Each plug and each unplug adds one configuration for the owner.
    source->OnDeviceUnplugged(unplugged);
    ASSERT_TRUE(loopback::WaitFor([&] { return owner.Configurations().size() == before + 4; }));
    devices = Devices();
    EXPECT_EQ(devices.count("decklink://a"), 0u);
    EXPECT_EQ(NameOf(devices, "decklink://b"), L"Card [1]");
    EXPECT_EQ(NameOf(devices, "decklink://c"), L"Card [2]");
    // The last configuration is a's removal, which is flagged false.
    const auto last = owner.Configurations().back();
    EXPECT_FALSE(last.second);
    EXPECT_EQ(last.first->id, "decklink://a");
    unplugged.id = "decklink://b";
    source->OnDeviceUnplugged(unplugged);
    ASSERT_TRUE(loopback::WaitFor([&] { return owner.Configurations().size() == before + 5; }));
    // Once only c carries the name, it loses its number.
    EXPECT_EQ(NameOf(Devices(), "decklink://c"), L"Card");
}

TEST_F(CaptureFrameSourceTest, UnplugOfTheSessionDeviceAsksForARestart)
{
    CSwitcher switcher;
    ASSERT_EQ(source->Start(switcher.Network(), Session()), FieldcastOk);
    source->Stop();
    // The session has already stopped, yet the display it used still counts as the session device
    // for an unplug.
    const uint64_t force = ForceStamp();
    const size_t before = owner.Configurations().size();
    SDeviceInfo unplugged;
    unplugged.id = Display();
    source->OnDeviceUnplugged(unplugged);
    ASSERT_TRUE(loopback::WaitFor([&] { return owner.Configurations().size() == before + 1; }));
    // Unplugging that device raises the force-restart stamp, and the display leaves the table.
    EXPECT_GT(ForceStamp(), force);
    EXPECT_TRUE(Display().empty());
}

TEST_F(CaptureFrameSourceTest, RecordsHandedOutAreCopies)
{
    DeviceMap devices;
    // GetDevices adds into the given map without clearing entries that are already there.
    devices["other://kept"] = std::make_shared<SDeviceInfo>();
    source->GetDevices(devices);
    EXPECT_EQ(devices.count("other://kept"), 1u);
    const std::string display = Display();
    // Records handed out are the caller's own: a change made to one does not reach the source's
    // table.
    devices.at(display)->name = L"changed";
    EXPECT_NE(NameOf(Devices(), display), L"changed");
    // The records given to the owner with each configuration are separate objects from the
    // table's.
    for (const auto& configuration : owner.Configurations())
        EXPECT_NE(configuration.first.get(), Devices().at(configuration.first->id).get());
    devices.at(display)->is_active = false;
    // UpdateDevices applies only to ids in the table. The unknown entry is neither added nor kept,
    // but the display's activity flag is taken.
    source->UpdateDevices(devices); // ids that are not in the table are ignored
    EXPECT_FALSE(Devices().at(display)->is_active);
    EXPECT_EQ(Devices().count("other://kept"), 0u);
}

TEST_F(CaptureFrameSourceTest, SettingsStampChangesAndForceRestartOnlyWhileStreaming)
{
    vl_fieldcast_settings::SFieldcastSettings settings;
    settings.encoder_hd = 3;
    settings.encoder_speed = 1;
    const uint64_t force = ForceStamp();
    const uint64_t change = ChangeStamp();
    source->SetSettings(settings);
    // Any settings change raises the change stamp, but with no session it does not ask for a
    // restart.
    EXPECT_GT(ChangeStamp(), change);
    EXPECT_EQ(ForceStamp(), force);
    CSwitcher switcher;
    ASSERT_EQ(source->Start(switcher.Network(), Session()), FieldcastOk);
    settings.encoder_speed = 0; // half rate while streaming
    source->SetSettings(settings);
    // While streaming, a change that affects the encoders also raises the force stamp.
    EXPECT_GT(ForceStamp(), force);
    const uint64_t after = ForceStamp();
    // Setting the same values again leaves the force stamp where it was.
    source->SetSettings(settings); // nothing changed
    EXPECT_EQ(ForceStamp(), after);
    source->Stop();
}

vl_plist::CPlist::CPlistItem Info(CCaptureFrameSource& source)
{
    std::string body;
    // /info's body is a property list, and each call parses a fresh copy of it.
    source.GetComputerInfo(body);
    vl_plist::CPlist document;
    return document.Parse(body.c_str());
}

const vl_plist::CPlist::CPlistItem* VideoEntry(const vl_plist::CPlist::CPlistItem& info, const std::string& id)
{
    // Returns the first listed video entry with `id`, or null when /info leaves the device out.
    for (const auto& entry : info.members.at("videoDevices").elements)
        if (entry.members.at("id").GetString() == id)
            return &entry;
    return nullptr;
}

TEST_F(CaptureFrameSourceTest, InfoBodyListsUsableDevices)
{
    // Before any settings, the display is listed with its capture size, its linked audio device
    // and as the current device.
    const auto plain = Info(*source);
    const auto* display = VideoEntry(plain, Display());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->members.at("type").GetInteger(), 0);
    EXPECT_EQ(display->members.at("width").GetInteger(), 64);
    EXPECT_EQ(display->members.at("height").GetInteger(), 48);
    EXPECT_EQ(display->members.at("linkedAudioDevice").GetString(), "was://com_VelmoraMixdesk_driver_sim.monitor");
    EXPECT_EQ(plain.members.at("videoCurrentDevice").GetString(), Display()); // the main display

    SDeviceInfo broken = *Devices().at(Display());
    broken.id = "display://broken";
    // An input index that matches no input leaves the device without a default format, and /info
    // leaves it out.
    broken.default_input_index = 9; // no such input: no default format
    SDeviceInfo flat = *Devices().at(Display());
    flat.id = "display://flat";
    // The inner loop variable shadows the fixture's `source` only inside these loops; the plug
    // below uses the fixture's. An aspect of 16 << 16 has 0 in the low half; the fake camera's 4
    // << 16 | 3 has 3 there.
    for (auto& input : flat.inputs)
        for (auto& source : input.second.audio_inputs)
            for (auto& format : source.second.formats)
                format.second.video_format.displayAspect = 16 << 16; // denominator 0
    for (SDeviceInfo* info : {&broken, &flat}) {
        info->is_active = true;
        // Both broken copies are active, so their absence from /info comes from their formats, not
        // from being switched off.
        source->OnDevicePlugged(*info);
    }
    ASSERT_TRUE(loopback::WaitFor([&] { return Devices().count("display://flat") == 1; }));
    vl_fieldcast_settings::SFieldcastSettings settings;
    settings.encoder_hd = 2; // 480 lines
    settings.comp_name = "Studio";
    settings.monitor_settings_area = SPreviewArea{true, 1, 2, 3, 4};
    settings.audio_current_device_id = "was://sim-mic";
    source->SetSettings(settings);
    const auto info = Info(*source);
    EXPECT_EQ(info.members.at("CompName").GetString(), "Studio");
    EXPECT_EQ(info.members.at("previewArea").members.at("areaHeight").GetInteger(), 4);
    EXPECT_EQ(info.members.at("audioCurrentDevice").GetString(), "was://sim-mic");
    EXPECT_NE(VideoEntry(info, Display()), nullptr);
    // Neither broken copy is listed, while the display and the microphone are.
    EXPECT_EQ(VideoEntry(info, "display://broken"), nullptr);
    EXPECT_EQ(VideoEntry(info, "display://flat"), nullptr);
    bool mic = false;
    for (const auto& entry : info.members.at("audioDevices").elements)
        mic = mic || entry.members.at("id").GetString() == "was://sim-mic";
    EXPECT_TRUE(mic);
}

// "/info" names as current video device only one it lists: the chosen one while it is listed,
// else a listed display (the main one first), else another listed device; none when none is.
TEST_F(CaptureFrameSourceTest, CurrentVideoDeviceIsOneThatInfoLists)
{
    // A second display is made from the main one, with only the main flag cleared and a new id.
    SDeviceInfo second = *Devices().at(Display());
    ASSERT_TRUE(second.main_display);
    second.id = "display://zz-second";
    second.main_display = false;
    source->OnDevicePlugged(second);
    ASSERT_TRUE(loopback::WaitFor([&] { return Devices().count(second.id) == 1; }));
    std::string camera;
    for (const auto& entry : Devices())
        if (entry.second->kind == DeviceKindCamera)
            camera = entry.first;
    ASSERT_FALSE(camera.empty());
    // Case names map to ids. "gone" is an id that is not in the table, and "" chooses nothing.
    const std::map<std::string, std::string> ids = {
        {"main", Display()}, {"second", second.id}, {"camera", camera}, {"gone", "display://gone"}, {"", ""}};
    // Each case gives the devices switched on, the device chosen in the settings and the current
    // device that /info must name. For example, with second and camera on and main chosen, main is
    // not listed, so the listed display, second, is named.
    const struct {
        std::set<std::string> active;
        const char* chosen;
        const char* current;
    } cases[] = {
        {{"main", "second", "camera"}, "", "main"},
        {{"second", "camera"}, "", "second"},
        {{"second", "camera"}, "main", "second"},
        {{"main", "second", "camera"}, "camera", "camera"},
        {{"main", "second"}, "camera", "main"},
        {{"main", "second", "camera"}, "gone", "main"},
        {{"camera"}, "", "camera"},
        {{"camera"}, "main", "camera"},
        {{}, "", ""},
        {{}, "main", ""},
    };
    // Each case sets the activity of all three devices first, so no state carries over from the
    // case before.
    for (const auto& item : cases) {
        DeviceMap devices = Devices();
        for (const auto& name : {"main", "second", "camera"})
            devices.at(ids.at(name))->is_active = item.active.count(name) != 0;
        source->UpdateDevices(devices);
        vl_fieldcast_settings::SFieldcastSettings settings;
        settings.video_current_device_id = ids.at(item.chosen);
        source->SetSettings(settings);
        const auto info = Info(*source);
        const std::string current = info.members.at("videoCurrentDevice").GetString();
        EXPECT_EQ(current, ids.at(item.current)) << "chosen " << item.chosen << ", " << item.active.size() << " on";
        // The current device is empty exactly when it is not among the listed video entries.
        EXPECT_EQ(current.empty(), VideoEntry(info, current) == nullptr) << current;
    }
}

// A captured 64 x 48 UYVY picture of the display.
base::CSharedObj<MediaFrame> Picture(const std::string& deviceId)
{
    // 128 bytes a row holds 64 two-byte UYVY pixels, over 48 rows, all filled with 0x80.
    auto* bytes = new fieldcast_test::CFakePicture(128, 48, 0x80);
    mmedia::SVideoChannelParams params{};
    params.width = 64;
    params.height = 48;
    const base::CSharedObj<MediaFrame> frame(new CFieldcastVideoFrame(0, 1, 128 * 48, bytes, deviceId, params, 1));
    // The local reference taken at creation is given up once the frame is built.
    bytes->Release();
    return frame;
}

TEST_F(CaptureFrameSourceTest, PreviewsFlowOnlyWhileMonitoring)
{
    // These previews come before any monitoring session exists.
    for (int i = 0; i < 3; ++i)
        source->OnPreviewVideo(Picture(Display()), Display());
    EXPECT_EQ(owner.previews, 0); // no monitoring session: dropped at once
    source->StartMonitoringSession(DeviceMap{{Display(), Devices().at(Display())}});
    // The previews are sent again on every poll until three have reached the owner, however the
    // monitoring session's start is timed.
    ASSERT_TRUE(loopback::WaitFor([&] {
        source->OnPreviewVideo(Picture(Display()), Display());
        return owner.previews >= 3;
    }));
    source->StopMonitoringSession();
}

TEST_F(CaptureFrameSourceTest, PreviewQueueKeepsOnlyTheNewestTwo)
{
    // The owner blocks inside each preview until it is released, so later previews can only queue
    // up.
    owner.holdPreviews = true;
    source->StartMonitoringSession(DeviceMap());
    // "first" is resent on each poll until one copy is being delivered, so several copies may
    // arrive. They are removed before the comparison.
    ASSERT_TRUE(loopback::WaitFor([&] {
        source->OnPreviewVideo(Picture("first"), "first");
        return owner.previews >= 1; // the generator now waits inside the first preview
    }));
    // Eleven previews arrive while the generator is blocked, and the queue keeps only the newest
    // two.
    for (int i = 0; i < 10; ++i)
        source->OnPreviewVideo(Picture("queued " + std::to_string(i)), "x");
    source->OnPreviewVideo(Picture("last"), "last");
    owner.ReleasePreviews();
    ASSERT_TRUE(loopback::WaitFor([&] {
        const auto ids = owner.PreviewIds();
        return !ids.empty() && ids.back() == "last";
    }));
    std::vector<std::string> ids = owner.PreviewIds();
    // Only "queued 9" and "last" survive behind the blocked copies of "first".
    ids.erase(std::remove(ids.begin(), ids.end(), "first"), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"queued 9", "last"}));
    source->StopMonitoringSession();
}

// Sessions no encoder or capture path can carry are refused before anything starts.
TEST_F(CaptureFrameSourceTest, SessionsThatCannotStreamAreRefusedBeforeAnythingStarts)
{
    struct SCase {
        const char* what;
        int encoder;
        int64_t width, height;
        uint8_t channels;
    };
    // Each case is refused at start: 3, 6 and 16 channels while 1 and 2 stream; odd widths for
    // encoder types 1 and 2; odd heights for types 1 and 3; type 0 at 1279 x 719, since it is
    // above 800 x 600 and so uses H.264; and the unknown types 7 and -1.
    const SCase cases[] = {
        {"6 audio channels", 1, 64, 48, 6},
        {"3 audio channels", 1, 64, 48, 3},
        {"16 audio channels", 1, 64, 48, 16},
        {"MJPEG of odd width", 2, 63, 48, 2},
        {"H.264 of odd width", 1, 63, 48, 2},
        {"H.264 of odd height", 1, 64, 47, 2},
        {"platform H.264 of odd height", 3, 64, 47, 2},
        {"type 0 above 800 x 600 is H.264", 0, 1279, 719, 2},
        {"encoder type 7", 7, 64, 48, 2},
        {"encoder type -1", -1, 64, 48, 2},
    };
    CSwitcher switcher;
    for (const SCase& c : cases) {
        SSessionParams session = Session(c.encoder);
        session.width = c.width;
        session.height = c.height;
        session.audioChannelCount = c.channels;
        session.audioDeviceId = "was://sim-mic";
        EXPECT_EQ(source->Start(switcher.Network(), session), FieldcastBadNetworkParams) << c.what;
        EXPECT_FALSE(source->IsRunning()) << c.what;
        EXPECT_TRUE(owner.Events().empty()) << c.what;
    }
    // No refusal sent even a first datagram to the switcher.
    EXPECT_FALSE(switcher.DatagramWaiting());
    // What an encoder takes still streams: MJPEG of odd height, no encoder at an odd size.
    for (const SCase& c : {SCase{"MJPEG of odd height", 2, 64, 47, 1}, SCase{"type 0 at 63 x 47", 0, 63, 47, 2}}) {
        SSessionParams session = Session(c.encoder);
        session.width = c.width;
        session.height = c.height;
        session.audioChannelCount = c.channels;
        EXPECT_EQ(source->Start(switcher.Network(), session), FieldcastOk) << c.what;
        source->Stop();
    }
    ASSERT_EQ(source->Start(switcher.Network(), Session()), FieldcastOk);
    EXPECT_TRUE(loopback::WaitFor([&] { return switcher.video.Count(PacketVideo) >= 3; }, 15000));
    source->Stop();
}

// A device record of the table whose device cannot be opened.
SDeviceInfo Vanished(const SDeviceInfo& like, const std::string& id)
{
    // A copy of a real record under an id that no device answers to, switched on so that a session
    // may name it.
    SDeviceInfo info = like;
    info.id = id;
    info.is_active = true;
    return info;
}

TEST_F(CaptureFrameSourceTest, AVideoDeviceThatCannotBeOpenedFailsTheStart)
{
    SSessionParams ordinary = Session();
    source->OnDevicePlugged(Vanished(*Devices().at(Display()), "display://4242"));
    ASSERT_TRUE(loopback::WaitFor([&] { return Devices().count("display://4242") == 1; }));
    CSwitcher switcher;
    SSessionParams session = ordinary;
    session.videoDeviceId = "display://4242";
    session.audioDeviceId = "was://sim-mic";
    session.useServicePackets = true;
    // A video device that cannot be opened fails the start, and no service packet goes out for it.
    EXPECT_EQ(source->Start(switcher.Network(), session), FieldcastStartException);
    EXPECT_FALSE(source->IsRunning());
    // With no session, IsSessionRunning answers FieldcastOk.
    EXPECT_EQ(source->IsSessionRunning(), FieldcastOk);
    const auto events = owner.Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "SessionStarted"), 0);
    // The owner hears one capture error and no session start.
    EXPECT_EQ(std::count(events.begin(), events.end(), "DeviceCaptureSessionError"), 1);
    EXPECT_EQ(switcher.video.Count(PacketService), 0u);
    CSwitcher next;
    ASSERT_EQ(source->Start(next.Network(), ordinary), FieldcastOk);
    EXPECT_TRUE(loopback::WaitFor([&] { return next.video.Count(PacketVideo) >= 3; }, 15000));
    source->Stop();
}

TEST_F(CaptureFrameSourceTest, AnAudioDeviceThatCannotBeOpenedLeavesTheSessionVideoOnly)
{
    source->OnDevicePlugged(Vanished(*Devices().at("was://sim-mic"), "was://gone"));
    ASSERT_TRUE(loopback::WaitFor([&] { return Devices().count("was://gone") == 1; }));
    CSwitcher switcher;
    SSessionParams session = Session();
    session.audioDeviceId = "was://gone";
    // An audio device that cannot be opened does not fail the start; the session goes on with
    // video only.
    ASSERT_EQ(source->Start(switcher.Network(), session), FieldcastOk);
    SSessionStats stats;
    source->GetStats(stats);
    EXPECT_FALSE(stats.audio_streaming);
    EXPECT_TRUE(loopback::WaitFor([&] { return switcher.video.Count(PacketVideo) >= 3; }, 15000));
    EXPECT_TRUE(switcher.audio.Packets().empty());
    source->Stop();
}

// An audio chain that cannot be built at start (no channels to convert) leaves the session
// video-only, and the statistics say so.
TEST_F(CaptureFrameSourceTest, AnAudioChainThatFailsAtStartReadsAsVideoOnly)
{
    CSwitcher switcher;
    SSessionParams session = Session();
    session.audioDeviceId = "was://sim-mic";
    // With zero channels there is nothing to convert, so the audio chain cannot be built.
    session.audioChannelCount = 0;
    ASSERT_EQ(source->Start(switcher.Network(), session), FieldcastOk);
    SSessionStats stats;
    source->GetStats(stats);
    EXPECT_FALSE(stats.audio_streaming);
    EXPECT_TRUE(loopback::WaitFor([&] { return switcher.video.Count(PacketVideo) >= 3; }, 15000));
    source->Stop();
}

size_t CountOf(const std::vector<std::string>& events, const std::string& event)
{
    return static_cast<size_t>(std::count(events.begin(), events.end(), event));
}

// One broken socket is reported by several senders; the session stops once.
TEST_F(CaptureFrameSourceTest, SeveralSendErrorsStopTheSessionOnce)
{
    CSwitcher switcher;
    ASSERT_EQ(source->Start(switcher.Network(), Session()), FieldcastOk);
    owner.Clear();
    // Three reports stand for one broken socket seen by several senders.
    for (int i = 0; i < 3; ++i)
        source->OnNetworkThreadError();
    ASSERT_TRUE(loopback::WaitFor([&] { return CountOf(owner.Events(), "CaptureFrameSourceStopped") == 1; }));
    EXPECT_FALSE(source->IsRunning());
    // The other reports stop nothing more.
    EXPECT_FALSE(loopback::WaitFor([&] { return CountOf(owner.Events(), "ClientDisconnected") > 1; }, 1000));
    // A whole second later, still one stop.
    EXPECT_EQ(CountOf(owner.Events(), "CaptureFrameSourceStopped"), 1u);
}

// A switcher's stop that comes while, or after, a failure stops the session stops nothing more and
// raises nothing more: the owner hears of one stop.
TEST_F(CaptureFrameSourceTest, AStopDuringASelfStopRaisesTheStopOnce)
{
    CSwitcher switcher;
    ASSERT_EQ(source->Start(switcher.Network(), Session()), FieldcastOk);
    owner.Clear();
    // The failure's stop and the switcher's Stop race. Whichever runs second finds the session
    // already ending.
    source->OnNetworkThreadError();
    source->Stop();
    ASSERT_TRUE(loopback::WaitFor([&] { return CountOf(owner.Events(), "CaptureFrameSourceStopped") == 1; }));
    // A Stop with no session running raises nothing.
    source->Stop();
    EXPECT_FALSE(loopback::WaitFor([&] { return CountOf(owner.Events(), "CaptureFrameSourceStopped") > 1; }, 500));
    const std::vector<std::string> stopped{"ClientDisconnected", "SessionStopped", "CaptureFrameSourceStopped"};
    // The owner hears exactly one disconnection, one session stop and one source stop.
    EXPECT_EQ(owner.Events(), stopped);
}

// Holds every worker of the shared pool until released.
class CHeldWorkers {
public:
    // As many tasks as the pool can have workers are queued. The constructor returns once every
    // existing worker is blocked in Hold.
    CHeldWorkers()
    {
        for (uint64_t i = 0; i < posix::CWorkTaskPool::kMaxWorkers; ++i)
            m_Pool.AddTask(&Hold, this);
        EXPECT_TRUE(loopback::WaitFor([&] {
            std::lock_guard<std::mutex> lock(m_Mutex);
            return m_Held == static_cast<int>(posix::CWorkTaskPool::WorkerCount());
        }));
    }
    ~CHeldWorkers() { Release(); }
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Release = true;
        }
        m_Released.notify_all();
    }

private:
    // Each held task waits up to ten seconds, so a test that never releases still ends.
    static void Hold(void* self)
    {
        auto& held = *static_cast<CHeldWorkers*>(self);
        std::unique_lock<std::mutex> lock(held.m_Mutex);
        ++held.m_Held;
        held.m_Released.wait_for(lock, std::chrono::seconds(10), [&] { return held.m_Release; });
    }

    std::mutex m_Mutex;
    std::condition_variable m_Released;
    int m_Held = 0;
    bool m_Release = false;
    // Members are destroyed in reverse order of declaration, so the pool goes before the mutex,
    // condition variable and counters its tasks use. The destructor's Release runs before any
    // member is destroyed.
    posix::CWorkTaskPool m_Pool; // destroyed first: waits for the held tasks
};

// A stop queued for a session that has ended runs while the next session starts; it stops nothing.
TEST_F(CaptureFrameSourceTest, AStaleStopLeavesTheNextSessionStreaming)
{
    CSwitcher first;
    ASSERT_EQ(source->Start(first.Network(), Session()), FieldcastOk);
    source->Stop();
    CSwitcher next;
    int result = -1;
    std::thread starter;
    {
        CHeldWorkers held;
        // The report is queued while no worker is free, so it runs only after the release, by
        // which time the next session is starting.
        source->OnNetworkThreadError(); // a late report of the first session, queued behind the held workers
        owner.Clear();
        // Start runs on its own thread because it blocks until its first datagram is sent, which
        // cannot happen while the workers are held.
        starter = std::thread([&] { result = source->Start(next.Network(), Session()); });
        // The start holds the session while it waits for its first datagram, which comes after the stop task.
        ASSERT_TRUE(loopback::WaitFor([&] { return !owner.Events().empty(); }));
        // Events have been raised, so the start has taken the session. The queued stop now runs
        // against the new session.
        held.Release();
    }
    starter.join();
    ASSERT_EQ(result, FieldcastOk);
    ASSERT_TRUE(loopback::WaitFor([&] { return next.video.Count(PacketVideo) >= 5; }, 15000));
    EXPECT_TRUE(source->IsRunning());
    // The stale stop ended nothing: no disconnection, and the new session keeps streaming.
    EXPECT_EQ(CountOf(owner.Events(), "ClientDisconnected"), 0u);
    source->Stop();
}

// Routes "fake://" URIs to the test's fake devices and the rest to the machine's managers.
class CFakeSchemeManager final : public mmedia::IDeviceManager {
public:
    // The machine's manager is created here and released with this object. `fakes` belongs to the
    // fixture and is only borrowed.
    CFakeSchemeManager(mmedia::IDeviceManager::IObserver* observer, fieldcast_test::CFakeDeviceManager& fakes)
        : m_Machine(new CDeviceManager(observer)), m_Fakes(fakes)
    {
    }
    // This object owns itself: Release releases the machine's manager and then deletes this
    // object.
    void Release() override
    {
        m_Machine->Release();
        delete this;
    }
    mmedia::ICaptureDevice* CreateCaptureDevice(const char* uri) override
    {
        // Only capture devices can be fake; streaming devices always come from the machine.
        return StartsWith(uri, "fake://") ? m_Fakes.CreateCaptureDevice(uri) : m_Machine->CreateCaptureDevice(uri);
    }
    mmedia::IStreamingDevice* CreateStreamingDevice(const char* uri) override
    {
        return m_Machine->CreateStreamingDevice(uri);
    }

private:
    CDeviceManager* m_Machine;
    fieldcast_test::CFakeDeviceManager& m_Fakes;
};

// Installs the fake scheme before the source is built.
class CFakeSchemeInstalled {
protected:
    // The factory is installed for as long as this object lives. A derived fixture lists this
    // class first, so it is built before CaptureFrameSourceTest creates the source.
    CFakeSchemeInstalled()
        : m_Factory(
              [this](mmedia::IDeviceManager::IObserver* observer) { return new CFakeSchemeManager(observer, fakes); })
    {
    }

    // Declared before the factory that refers to it, so it exists when the factory is installed
    // and is destroyed after it.
    fieldcast_test::CFakeDeviceManager fakes;
    std::unique_ptr<fieldcast_test::CFakeCaptureDevice> m_Camera; // outlives the source

private:
    device_handler_testing::CScopedManagerFactory m_Factory;
};

// A session over a fake camera that delivers only the pictures the test hands the source.
class FakeCameraSessionTest : public CFakeSchemeInstalled, public CaptureFrameSourceTest {
protected:
    // Runs after the source exists. The fake camera is described and plugged like a real device,
    // and the test waits for the table to list it.
    FakeCameraSessionTest()
    {
        fieldcast_test::SFakeMediaType type;
        type.name = L"64x48";
        type.text = L"YUV 4:2:2 8-bit";
        // A single 64 x 48 type with an aspect of 4:3, given as 4 << 16 | 3.
        type.video = fieldcast_test::Video(0x20500011, 64, 48, 4 << 16 | 3, 4000);
        m_Camera = std::make_unique<fieldcast_test::CFakeCaptureDevice>(
            std::vector<fieldcast_test::SFakeInput>{{L"In", {fieldcast_test::SFakeSource{L"", {type}}}}});
        fakes.Add("fake://cam", m_Camera.get());
        SDeviceInfo info;
        // The record is built from the fake device itself, so its inputs and formats match what
        // the device reports.
        DescribeDevice(DeviceKindCamera, *m_Camera, "fake://cam", L"Fake camera", info);
        info.is_active = true;
        source->OnDevicePlugged(info);
        EXPECT_TRUE(loopback::WaitFor([this] { return Devices().count("fake://cam") == 1; }));
    }
    SSessionParams CameraSession()
    {
        SSessionParams session = Session();
        session.videoDeviceId = "fake://cam";
        return session;
    }
};

// Bytes that cannot be read: the stage that reads them ends with that error.
template <class Frame>
class CUnreadable final : public Frame {
public:
    // The arguments are forwarded unchanged, so any frame's constructor can be wrapped.
    template <class... Args>
    explicit CUnreadable(Args... args) : Frame(args...)
    {
    }
    // Any stage that reaches for the bytes gets an exception instead, and that exception is what
    // ends the stage.
    uint8_t* GetData() override { throw std::runtime_error("unreadable bytes"); }
    const uint8_t* GetData() const override { throw std::runtime_error("unreadable bytes"); }
};

// A stage that an error ends is logged and stops the session as a send error does: each stage
// that reports, fed what ends it. The camera delivers only what the test hands the source.
TEST_F(FakeCameraSessionTest, AStageThatDiesStopsTheSession)
{
    // Each case feeds one stage what ends it, or hangs up the switcher's audio, and names the log
    // record expected.
    struct SCase {
        const char* stage;
        std::function<void(CCaptureFrameSource&, CSwitcher&, const std::string&)> kill;
        logrec level; // a record of that level, starting with `logStart` and holding `logText`
        const wchar_t* logStart;
        const wchar_t* logText;
    };
    const SCase cases[] = {
        {"processing",
         [](CCaptureFrameSource& s, CSwitcher&, const std::string& camera) {
             // An audio frame handed in as a camera picture ends the processing stage.
             s.OnVideo(base::CSharedObj<MediaFrame>(new GenericMediaAudioRawFrame(0, 1024, 4096)), camera);
         },
         utils::LogError, L"[PROCESSING] Stage ended by an error", L""},
        {"video encoder",
         [](CCaptureFrameSource& s, CSwitcher&, const std::string&) {
             base::CSharedObj<MediaFrame> notAPicture(new GenericMediaAudioRawFrame(0, 1024, 4096));
             // The frame passes processing unread, and the H.264 encoder's refusal is logged under
             // its own prefix.
             s.OnProcessedFrame(notAPicture); // the H.264 encoder refuses it
         },
         utils::LogError, L"[ENCODER]", L"Can't encode frame"},
        {"audio encoder",
         [](CCaptureFrameSource& s, CSwitcher&, const std::string&) {
             // The converted frame's bytes cannot be read, which ends the audio encoder.
             s.OnAudioConvert(base::CSharedObj<MediaFrame>(),
                              base::CSharedObj<MediaFrame>(new CUnreadable<MediaAudioRawFrame>(0, 1024, 4096)));
         },
         utils::LogError, L"[AUDIO ENCODER] Stage ended by an error", L"unreadable bytes"},
        {"video sender",
         [](CCaptureFrameSource& s, CSwitcher&, const std::string&) {
             base::CSharedObj<MediaFrame> picture;
             // The encoded picture's bytes are read only by the video sender, so that is the stage
             // that fails.
             base::CSharedObj<MediaEncodedVideo> encoded(new CUnreadable<MediaEncodedVideo>(1, 1, 100, 1, 0));
             s.OnFrameEncodeComplete(picture, encoded);
         },
         utils::LogError, L"[NETWORK] Stage ended by an error", L"unreadable bytes"},
        {"audio sender", [](CCaptureFrameSource&, CSwitcher& switcher, const std::string&) { switcher.audio.HangUp(); },
         utils::LogInfo, L"[CNetworkThread::SendAudio] Process Error", L""},
    };
    // Each case uses a fresh log capture and switcher, and stops the session before the next case
    // starts.
    for (const SCase& c : cases) {
        CLogCapture log;
        CSwitcher switcher;
        SSessionParams session = CameraSession();
        session.audioDeviceId = "was://sim-mic";
        ASSERT_EQ(source->Start(switcher.Network(), session), FieldcastOk) << c.stage;
        // The first audio packet shows that every stage, audio included, is running before one is
        // broken.
        ASSERT_TRUE(loopback::WaitFor([&] { return switcher.audio.Count(PacketAudio) >= 1; }, 15000)) << c.stage;
        owner.Clear();
        c.kill(*source, switcher, "fake://cam");
        // A stage's death stops the session as a send error does: one disconnection and one source
        // stop.
        ASSERT_TRUE(loopback::WaitFor([&] { return !source->IsRunning(); }, 10000)) << c.stage;
        ASSERT_TRUE(loopback::WaitFor([&] { return CountOf(owner.Events(), "CaptureFrameSourceStopped") == 1; }))
            << c.stage;
        EXPECT_EQ(CountOf(owner.Events(), "ClientDisconnected"), 1u) << c.stage;
        bool logged = false;
        // A record matches when its level is the expected one, its text begins with `logStart` and
        // it contains `logText`.
        for (const auto& entry : log.Entries())
            logged = logged || (entry.level == c.level && entry.text.find(c.logStart) == 0 &&
                                entry.text.find(c.logText) != std::wstring::npos);
        EXPECT_TRUE(logged) << c.stage;
    }
    // After five such stops the source still starts and streams.
    CSwitcher next;
    ASSERT_EQ(source->Start(next.Network(), Session()), FieldcastOk);
    EXPECT_TRUE(loopback::WaitFor([&] { return next.video.Count(PacketVideo) >= 3; }, 15000));
    source->Stop();
}

// A captured 64 x 48 UYVY picture of the fake camera at session time `stamp`.
base::CSharedObj<MediaFrame> CameraPicture(int64_t stamp)
{
    auto* bytes = new fieldcast_test::CFakePicture(128, 48, 0x80);
    // The same type as the fake camera's format, so the pictures go through as the camera's own.
    const mmedia::SVideoChannelParams params = fieldcast_test::Video(0x20500011, 64, 48, 4 << 16 | 3, 4000);
    const base::CSharedObj<MediaFrame> frame(
        new CFieldcastVideoFrame(stamp, 0, 128 * 48, bytes, "fake://cam", params, 1));
    bytes->Release();
    return frame;
}

// A set, so that a picture sent more than once still counts once.
std::set<uint64_t> VideoStamps(CStreamReceiver& receiver)
{
    std::set<uint64_t> stamps;
    for (const SPacket& packet : receiver.Packets())
        if (packet.type == PacketVideo)
            stamps.insert(packet.timestamp);
    return stamps;
}

// At half rate a picture less than 1/40 s after the last one taken is dropped: a 60-a-second
// source is halved, a 30-a-second one is not, and a picture from before the last one is taken.
TEST_F(FakeCameraSessionTest, HalfRateHalvesOnlyFastSources)
{
    // In 1/240000 s, 4000 between stamps is 60 a second and 8000 is 30. At half rate 1/40 s is
    // 6000, so 1004000 comes 4000 after 1000000 and is dropped, and 1008000 is taken.
    std::vector<int64_t> stamps;
    for (int i = 0; i < 10; ++i)
        stamps.push_back(1000000 + 4000 * i); // 60 a second
    for (int i = 0; i < 5; ++i)
        stamps.push_back(2000000 + 8000 * i); // 30 a second
    stamps.push_back(500000);                 // before the last one taken
    // Full rate runs first and expects every stamp. The setting is applied before each session
    // starts.
    for (const bool halfRate : {false, true}) {
        vl_fieldcast_settings::SFieldcastSettings settings;
        settings.encoder_speed = halfRate ? 0 : 1;
        source->SetSettings(settings);
        CSwitcher switcher;
        ASSERT_EQ(source->Start(switcher.Network(), CameraSession()), FieldcastOk);
        for (int64_t stamp : stamps)
            source->OnVideo(CameraPicture(stamp), "fake://cam");
        std::set<uint64_t> expected(stamps.begin(), stamps.end());
        // Every other 60-a-second picture, all five 30-a-second ones, and the early 500000, which
        // comes before the last one taken and is kept.
        if (halfRate)
            expected = {1000000, 1008000, 1016000, 1024000, 1032000, 2000000,
                        2008000, 2016000, 2024000, 2032000, 500000};
        EXPECT_TRUE(loopback::WaitFor([&] { return VideoStamps(switcher.video).size() >= expected.size(); }, 15000));
        source->Stop();
        EXPECT_EQ(VideoStamps(switcher.video), expected) << halfRate;
    }
}

// A session over the display and a fake microphone of float stereo, beside the simulated one.
class AudioSessionTest : public CFakeSchemeInstalled, public CaptureFrameSourceTest {
protected:
    AudioSessionTest()
    {
        fieldcast_test::SFakeMediaType type;
        type.name = L"48000Hz 2ch";
        type.audio = {mmedia::AUDIO_SAMPLE_FORMAT_FLOAT32 | 2, 5};
        // The input has an empty source with no formats and a "Default" source carrying float
        // stereo.
        m_Mic = std::make_unique<fieldcast_test::CFakeCaptureDevice>(std::vector<fieldcast_test::SFakeInput>{
            {L"", {fieldcast_test::SFakeSource{L"", {}}, fieldcast_test::SFakeSource{L"Default", {type}}}}});
        fakes.Add("fake://mic", m_Mic.get());
        SDeviceInfo info;
        DescribeDevice(DeviceKindAudioInput, *m_Mic, "fake://mic", L"Fake microphone", info);
        info.is_active = true;
        source->OnDevicePlugged(info);
        EXPECT_TRUE(loopback::WaitFor([this] { return Devices().count("fake://mic") == 1; }));
    }
    SSessionParams AudioSession(const std::string& audio)
    {
        SSessionParams session = Session();
        session.audioDeviceId = audio;
        return session;
    }
    // Read from the session's statistics: false once audio has been dropped or never started.
    bool AudioStreams()
    {
        SSessionStats stats;
        source->GetStats(stats);
        return stats.audio_streaming;
    }
    // The log records that say the session went on without sound.
    static size_t VideoOnlyLines(CLogCapture& log)
    {
        size_t count = 0;
        for (const auto& entry : log.Entries())
            count += entry.text.find(L"goes on video-only") != std::wstring::npos;
        return count;
    }

    std::unique_ptr<fieldcast_test::CFakeCaptureDevice> m_Mic; // outlives the source
};

// An audio device that opens but whose sound cannot be packed leaves the session video-only: the
// device is released at once and the session names only the display.
TEST_F(AudioSessionTest, SoundThatCannotBePackedAtStartIsReleased)
{
    // The fake mic now delivers 24-bit integer sound, which opens but cannot be packed.
    m_Mic->SetAudioFormat({mmedia::AUDIO_SAMPLE_FORMAT_INT24 | 2, 5});
    CSwitcher switcher;
    ASSERT_EQ(source->Start(switcher.Network(), AudioSession("fake://mic")), FieldcastOk);
    EXPECT_FALSE(AudioStreams());
    EXPECT_EQ(owner.sessionIds, std::set<std::string>{Display()});
    EXPECT_EQ(m_Mic->starts, 1);
    // The device was started once and then stopped and released at once: no observer remains, and
    // its count is back to one.
    EXPECT_EQ(m_Mic->Observer(), nullptr); // stopped
    EXPECT_EQ(m_Mic->Refs(), 1);           // and released
    EXPECT_TRUE(loopback::WaitFor([&] { return switcher.video.Count(PacketVideo) >= 3; }, 15000));
    source->Stop();
}

// An audio chain that fails before the devices start never starts the audio device, and the
// session names only the display.
TEST_F(AudioSessionTest, AnAudioChainThatFailsAtStartNamesOnlyTheDisplay)
{
    CSwitcher switcher;
    SSessionParams session = AudioSession("fake://mic");
    session.audioChannelCount = 0;
    ASSERT_EQ(source->Start(switcher.Network(), session), FieldcastOk);
    EXPECT_FALSE(AudioStreams());
    EXPECT_EQ(owner.sessionIds, std::set<std::string>{Display()});
    // The chain fails before any device starts, so the microphone is never started.
    EXPECT_EQ(m_Mic->starts, 0);
    source->Stop();
}

// Sound that dies during a session and does not come back with the restart turns the session
// video-only: the audio stages stop, the statistics say so, one line is logged, and pictures go on.
TEST_F(AudioSessionTest, AudioThatDiesDuringTheSessionTurnsItVideoOnly)
{
    struct SCase {
        const char* what;
        const char* device;
        std::function<void()> kill;
    };
    // The simulated input is removed outright. The fake mic is made unpackable and then reports a
    // stop, so the restart that follows fails.
    const SCase cases[] = {
        {"the input goes away", "was://sim-mic", [this] { m_Environment.Simulated().Audio().RemoveInput(L"sim-mic"); }},
        {"its sound cannot be packed after a restart", "fake://mic",
         [this] {
             // The format changes first, so the restart triggered by OnStopped finds sound it
             // cannot pack.
             m_Mic->SetAudioFormat({mmedia::AUDIO_SAMPLE_FORMAT_INT24 | 2, 5});
             m_Mic->Observer()->OnStopped();
         }},
    };
    for (const SCase& c : cases) {
        CLogCapture log;
        CSwitcher switcher;
        ASSERT_EQ(source->Start(switcher.Network(), AudioSession(c.device)), FieldcastOk) << c.what;
        EXPECT_TRUE(AudioStreams()) << c.what;
        const bool simulated = std::string(c.device) == "was://sim-mic";
        // With the simulated input, audio must be flowing before it is killed. The fake mic
        // delivers nothing, so its case does not wait.
        if (simulated) {
            ASSERT_TRUE(loopback::WaitFor([&] { return switcher.audio.Count(PacketAudio) >= 3; }, 15000));
        }
        c.kill();
        // The statistics turn false once the session has given up on audio.
        ASSERT_TRUE(loopback::WaitFor([&] { return !AudioStreams(); }, 10000)) << c.what;
        // What was sent before may still be on its way to the switcher's reader.
        const size_t pictures = switcher.video.Count(PacketVideo);
        // Five more pictures give audio sent before the switch time to arrive, and the audio count
        // is taken only after that.
        EXPECT_TRUE(loopback::WaitFor([&] { return switcher.video.Count(PacketVideo) >= pictures + 5; }, 15000));
        // Ten further pictures must bring no new audio packet.
        const size_t audio = switcher.audio.Count(PacketAudio);
        EXPECT_TRUE(loopback::WaitFor([&] { return switcher.video.Count(PacketVideo) >= pictures + 15; }, 15000))
            << c.what;
        EXPECT_TRUE(source->IsRunning()) << c.what;
        // Only one "goes on video-only" line is logged, and the session keeps running.
        EXPECT_EQ(switcher.audio.Count(PacketAudio), audio) << c.what;
        EXPECT_EQ(VideoOnlyLines(log), 1u) << c.what;
        // The device is released.
        EXPECT_EQ(simulated ? m_Environment.Simulated().Audio().StreamCount() : m_Mic->Refs() - 1, 0) << c.what;
        owner.Clear();
        source->Stop();
        const std::vector<std::string> stopped{"ClientDisconnected", "SessionStopped", "CaptureFrameSourceStopped"};
        EXPECT_EQ(owner.Events(), stopped) << c.what;
    }
}

// The stop packet reaches the switcher and the owner then hears OnSystemStopSent.
TEST_F(CaptureFrameSourceTest, StopPacketIsSentAndReported)
{
    // With no session, the stop packet is neither sent nor reported.
    source->SendSystemStopPacket(); // no session: nothing is sent or reported
    CSwitcher switcher;
    ASSERT_EQ(source->Start(switcher.Network(), Session()), FieldcastOk);
    ASSERT_TRUE(loopback::WaitFor([&] { return switcher.video.Count(PacketVideo) >= 2; }, 15000));
    EXPECT_EQ(CountOf(owner.Events(), "SystemStopSent"), 0u);
    source->SendSystemStopPacket();
    ASSERT_TRUE(loopback::WaitFor([&] { return CountOf(owner.Events(), "SystemStopSent") == 1; }));
    // Sent is not yet read: the switcher's reader may still be on its way to the packet.
    EXPECT_TRUE(loopback::WaitFor([&] { return switcher.video.Count(PacketStop) >= 1; }));
    // Exactly one stop packet is sent for one request.
    EXPECT_EQ(switcher.video.Count(PacketStop), 1u);
    source->Stop();
    EXPECT_EQ(CountOf(owner.Events(), "SystemStopSent"), 1u);
}

// Milliseconds between the service packets the switcher received.
std::vector<int64_t> ServiceGaps(CStreamReceiver& receiver)
{
    // Gaps use the time the test's receiver got each packet, not the packets' stamps. The default
    // time point marks that no service packet has been seen yet.
    std::vector<int64_t> gaps;
    std::chrono::steady_clock::time_point last{};
    for (const SPacket& packet : receiver.Packets()) {
        if (packet.type != PacketService)
            continue;
        // The first service packet only sets the start point; each later one adds its gap.
        if (last != std::chrono::steady_clock::time_point{})
            gaps.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(packet.arrival - last).count());
        last = packet.arrival;
    }
    return gaps;
}

// The service packet interval counts whole seconds (2500 ms gives 2 s) and is at least 100 ms.
TEST_F(CaptureFrameSourceTest, ServicePacketIntervalInWholeSecondsAndAtLeast100Ms)
{
    struct SCase {
        int32_t intervalMs;
        int64_t lowMs, highMs;
        size_t gaps;
    };
    // 2500 ms counts as 2 whole seconds, so gaps of 1900 to 2450 ms are accepted. 40 ms is raised
    // to the 100 ms floor, with gaps of 90 to 1000 ms.
    for (const SCase c : {SCase{2500, 1900, 2450, 2}, SCase{40, 90, 1000, 5}}) {
        CSwitcher switcher;
        SSessionParams session = Session();
        session.useServicePackets = true;
        session.servicePacketsIntervalMsec = c.intervalMs;
        ASSERT_EQ(source->Start(switcher.Network(), session), FieldcastOk);
        // The test waits for enough gaps, stops, and then judges every gap received.
        EXPECT_TRUE(loopback::WaitFor([&] { return ServiceGaps(switcher.video).size() >= c.gaps; }, 15000));
        source->Stop();
        const std::vector<int64_t> gaps = ServiceGaps(switcher.video);
        ASSERT_GE(gaps.size(), c.gaps) << c.intervalMs;
        for (int64_t gap : gaps) {
            EXPECT_GE(gap, c.lowMs) << c.intervalMs;
            EXPECT_LE(gap, c.highMs) << c.intervalMs;
        }
    }
}

// The arrivals of the service packets of `value` that arrived after `from`.
std::vector<std::chrono::steady_clock::time_point> ServiceArrivals(CStreamReceiver& receiver, uint64_t value,
                                                                   std::chrono::steady_clock::time_point from)
{
    // Only packets that arrived strictly after `from` are counted, so each round sees just its
    // own.
    std::vector<std::chrono::steady_clock::time_point> arrivals;
    for (const SPacket& packet : receiver.Packets())
        if (packet.type == PacketService && packet.value == value && packet.arrival > from)
            arrivals.push_back(packet.arrival);
    return arrivals;
}

// A stop of the streamed device sends its packet (value 1) at once and leaves the periodic ones
// (value 0) at their rate. One chain of periodic packets puts 100 ms at least between them, and
// load only lengthens that; a second chain would bring 20 within about 1 s.
TEST_F(CaptureFrameSourceTest, DeviceStopsLeaveThePeriodicServicePacketsAtTheirRate)
{
    CSwitcher switcher;
    SSessionParams session = Session();
    session.useServicePackets = true;
    // 500 ms is 0 whole seconds, which the floor raises to 100 ms.
    session.servicePacketsIntervalMsec = 500; // the 100 ms floor
    ASSERT_EQ(source->Start(switcher.Network(), session), FieldcastOk);
    // Twenty periodic packets span 19 gaps: at least 1900 ms with one chain. A second chain would
    // halve that, so 1450 ms tells them apart with margin.
    const size_t periodic = 20;
    const int64_t minSpanMs = 1450; // one chain: 1900
    size_t stops = 0;
    // The first round reports no stops as a baseline. The second reports five and checks that the
    // period holds. `stops` counts the reports across both rounds.
    for (const size_t reports : {size_t(0), size_t(5)}) {
        const auto from = std::chrono::steady_clock::now();
        for (size_t i = 0; i < reports; ++i)
            source->OnDeviceStopped(Display(), static_cast<int64_t>(i));
        stops += reports;
        // Every stop report sends exactly one packet of value 1 at once.
        EXPECT_TRUE(loopback::WaitFor([&] { return ServiceArrivals(switcher.video, 1, from).size() == reports; }))
            << reports << " device stops";
        ASSERT_TRUE(
            loopback::WaitFor([&] { return ServiceArrivals(switcher.video, 0, from).size() >= periodic; }, 15000));
        const auto arrivals = ServiceArrivals(switcher.video, 0, from);
        // The span from the first to the twentieth periodic packet after `from` is measured.
        const auto spanMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(arrivals[periodic - 1] - arrivals[0]).count();
        EXPECT_GE(spanMs, minSpanMs) << periodic << " periodic packets after " << stops << " device stops";
    }
    source->Stop();
    // Each stop carries the session time it was reported at.
    uint64_t last = 1;
    // Value-1 packets carry non-decreasing session times, and the first is at least 1.
    for (const SPacket& packet : switcher.video.Packets()) {
        if (packet.type != PacketService || packet.value != 1)
            continue;
        EXPECT_GE(packet.timestamp, last);
        last = packet.timestamp;
    }
}

} // namespace
