// A control server over a small fake core, for the switcher emulator and the load test: a started
// session streams a few packets and time datagrams to the switcher's ports. Prints "PORT <n>" and
// serves until its standard input closes. With "--always-stats", "/state" always has statistics.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "media/MediaEncodedAudio.h"
#include "media/MediaEncodedVideo.h"
#include "posix/Clock.h"
#include "utils/MediaThread.h"
#include "vl_fieldcast/CHttpServer.h"
#include "vl_fieldcast/CNetworkThread.h"
#include "vl_fieldcast/CUdpTimeThread.h"
#include "vl_fieldcast/NetworkFrames.h"
#include "vl_fieldcast/SPipelineContext.h"

using namespace vl_fieldcast;

namespace {

// Wraps a newly allocated frame in the shared handle that PushFrame takes.
base::CSharedObj<MediaFrame> Frame(MediaFrame* frame) { return base::CSharedObj<MediaFrame>(frame); }

// One streaming session: a video and an audio sender and the time datagrams.
class CFakeSession : public CNetworkThread::IControl, public CUdpTimeThread::IControl {
public:
    // m_Context is filled first because the time thread and both media threads take it. Its start
    // is set to the current host time, so session ticks begin near zero.
    CFakeSession(const SNetworkParams& network, const std::string& instanceId)
    {
        m_Context.sessionText = instanceId;
        m_Context.sessionStart = static_cast<std::uint64_t>(posix::HostTime100ns());
        // Time datagrams go to the switcher's time-service port at 35 per second, with this
        // session as the observer.
        m_Time = std::make_unique<CUdpTimeThread>(network.address, network.timeServicePort, 35, m_Context, this);
        m_VideoSender = std::make_unique<CNetworkThread>(network.address, network.videoStreamPort, this);
        m_AudioSender = std::make_unique<CNetworkThread>(network.address, network.audioStreamPort, this);
        // Each media thread feeds one network sender, so the senders must exist first.
        m_Video = std::make_unique<MediaThread>(m_VideoSender.get(), &m_Context, 0, 1);
        m_Audio = std::make_unique<MediaThread>(m_AudioSender.get(), &m_Context, 0, 1);
        // The codec record is pushed ahead of the pictures that use it.
        const std::uint8_t record[] = {1, 0x42, 0xc0, 0x1e, 0xff};
        m_Video->PushFrame(0, Frame(new AVCCMediaFrame(sizeof(record), record, 0)), MediaThread::kNoLimit);
        const char picture[] = "picture";
        // Three pictures at 0, 1000 and 2000, each 1000 long; only the middle one has no key-frame
        // flag.
        for (int i = 0; i < 3; ++i)
            m_Video->PushFrame(0,
                               Frame(new MediaEncodedVideoGeneric(1000 * i, 1000, 7, picture,
                                                                  i == 1 ? 0 : MediaEncodedVideo::KEY_FRAME, 0)),
                               MediaThread::kNoLimit);
        // A service frame follows the last picture.
        m_Video->PushFrame(0, Frame(new SystemServiceNetworkFrame(0, 0)), MediaThread::kNoLimit);
        const char aac[] = "aac";
        // Two audio frames at 0 and 1024, each 1024 long.
        for (int i = 0; i < 2; ++i)
            m_Audio->PushFrame(0, Frame(new MediaEncodedAudioGeneric(1024 * i, 1024, 3, aac, 0)),
                               MediaThread::kNoLimit);
    }
    // The media threads are reset before the time thread. The senders they point to are destroyed
    // only afterwards, in reverse declaration order, and m_Context goes last.
    ~CFakeSession()
    {
        m_Video.reset();
        m_Audio.reset();
        m_Time.reset();
    }

    // Sending callbacks are ignored; this fake only has to put data on the wire.
    void OnNetworkThreadError() override {}
    void OnFrameSent(const base::CSharedObj<MediaFrame>&, int) override {}
    void OnBytesSent(std::uint64_t, int) override {}
    void OnStopStream() override {}
    void OnServicePacketSent() override {}
    void OnFirstPacketSent() override {}

private:
    SPipelineContext m_Context;
    std::unique_ptr<CUdpTimeThread> m_Time;
    std::unique_ptr<CNetworkThread> m_VideoSender;
    std::unique_ptr<CNetworkThread> m_AudioSender;
    std::unique_ptr<MediaThread> m_Video;
    std::unique_ptr<MediaThread> m_Audio;
};

class CFakeCore : public CHttpServer::IControl {
public:
    explicit CFakeCore(bool alwaysStats) : m_AlwaysStats(alwaysStats) {}

    void OnHttpServerError() override {}
    // Reports a nonzero value only while a session exists.
    int IsSessionRunning() override { return m_Session ? 22 : 0; }
    std::string SessionRequest(const SSessionParams& params) override
    {
        // The instance id is kept for the session StartSession builds; the same fixed session id
        // is returned every time.
        m_InstanceId = params.instanceId;
        m_SessionId = "8f14e45f-ceea-467f-a0e6-0b6a1b2c3d4e";
        return m_SessionId;
    }
    int StartSession(const std::string& id, const SNetworkParams& params) override
    {
        // Any id other than the one handed out throws.
        if (id != m_SessionId)
            throw std::runtime_error("unknown session");
        // Equal video and audio ports are refused before any thread is started.
        if (params.videoStreamPort == params.audioStreamPort)
            return 23;
        // A repeated start builds the new session before the assignment destroys the old one.
        m_Session = std::make_unique<CFakeSession>(params, m_InstanceId);
        return 0;
    }
    int StopSession(const std::string& id) override
    {
        if (id != m_SessionId)
            throw std::runtime_error("unknown session");
        // Stopping without a session is a harmless reset and still returns 0.
        m_Session.reset();
        return 0;
    }
    void GetComputerInfo(std::string& info) override
    {
        info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>computerName</key>"
               "<string>wire-test</string></dict></plist>\n";
    }
    std::optional<SSessionStats> GetStatsInfo() override
    {
        // Statistics are given only while a session runs, unless "--always-stats" was passed.
        if (!m_Session && !m_AlwaysStats)
            return std::nullopt;
        SSessionStats stats;
        stats.video_streaming = true;
        stats.video_fps = 30;
        stats.video_encoder_queue = 2;
        return stats;
    }
    void SetPreviewArea(const SPreviewArea&) override {}
    // Fixed values, so a client can check that they pass through.
    void GetChangeTimestamps(std::uint64_t& change, std::uint64_t& restart) override
    {
        change = 11;
        restart = 22;
    }
    void UpdateSessionParams(const SSessionParams&) override {}

private:
    bool m_AlwaysStats;
    std::string m_SessionId;
    std::string m_InstanceId;
    std::unique_ptr<CFakeSession> m_Session;
};

} // namespace

int main(int argc, char** argv)
{
    signal(SIGPIPE, SIG_DFL); // a stray signal must fail the run
    // Only the first argument is examined.
    CFakeCore core(argc > 1 && std::strcmp(argv[1], "--always-stats") == 0);
    CHttpServer server;
    server.SetControl(&core);
    // Port 0 lets the server take a free port, which is printed for the parent process to read.
    server.Start(0);
    std::printf("PORT %d\n", server.GetPort());
    // The flush is needed because stdout may be a pipe, and the parent must see the port at once.
    std::fflush(stdout);
    char buffer[256];
    // Input is read and thrown away until end of file or an error.
    while (read(0, buffer, sizeof(buffer)) > 0) {
    }
    // The control is cleared before Stop, while core is still alive; core is declared before
    // server, so it outlives it.
    server.ClearControl();
    server.Stop();
    return 0;
}
