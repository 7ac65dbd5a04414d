/*
 * Sends encoded media and control frames over a TCP client socket as typed packets. The
 * constructor creates a client socket for host:port, sets a 10-second send timeout and resets the
 * global sequence counters. OnStart must store the pipeline context before Process runs, because
 * every send path reads it. Process picks a send routine from the frame's dynamic type, and each
 * packet is written by building a CTcpRequest with the context's session text. After a failed
 * send, video, audio and AVCC frames are skipped while queue lengths are still recorded; stop and
 * service packets are still attempted.
 */
#include "vl_fieldcast/CNetworkThread.h"

#include <sys/socket.h>
#include <sys/time.h>

#include <stdexcept>

#include "base/FmtTxt.h"
#include "media/MediaEncodedAudio.h"
#include "media/MediaEncodedVideo.h"
#include "utils/CWLogManager.h"
#include "vl_fieldcast/CTcpRequest.h"
#include "vl_fieldcast/IStageFailureObserver.h"
#include "vl_fieldcast/NetworkFrames.h"
#include "vl_fieldcast/SPipelineContext.h"

namespace vl_fieldcast {
namespace {

using Fmt = base::CFmtTxt<char>;

void Log(const Fmt& text) { base::LogRecord(text, utils::LogInfo); }

} // namespace

CNetworkThread::CNetworkThread(const std::string& host, std::uint16_t port, IControl* observer) : m_Observer(observer)
{
    // The observer is required because every send path reports to it.
    if (!observer) {
        utils::LogText(utils::LogError, "[NETWORK] CNetworkThread observer is NULL");
        throw std::runtime_error("CNetworkThread observer");
    }
    Log(Fmt("[NETWORK] target %0%:%1%").Arg(host).Arg(std::to_string(port)));
    m_Socket = base::CSharedObj<CSocket>(CSocket::CreateTcpClient(host, port));
    // With SO_SNDTIMEO, a send blocked for 10 seconds fails instead of hanging. A failure to set
    // the option is only logged.
    const timeval timeout{10, 0};
    if (setsockopt(m_Socket->GetFd(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout)) != 0)
        utils::LogText(utils::LogInfo, "[CNetworkThread] setsockopt error");
    // Each new thread restarts both sequence counters at 0.
    g_VideoSequence = 0;
    g_AudioSequence = 0;
}

CNetworkThread::~CNetworkThread() { utils::LogText(utils::LogInfo, "[NETWORK] Stopped"); }

void CNetworkThread::OnStart(void* startParam) { m_Context = static_cast<SPipelineContext*>(startParam); }

void CNetworkThread::Process(std::uint64_t, base::CSharedObj<MediaFrame>& frame, std::uint64_t queued)
{
    MediaFrame* base = frame.Get();
    if (!base)
        return;
    // Frame types are tried in this order; a frame matching none of them is ignored.
    if (auto* video = dynamic_cast<MediaEncodedVideo*>(base))
        SendVideo(*video, queued);
    else if (auto* audio = dynamic_cast<MediaEncodedAudio*>(base))
        SendAudio(*audio, queued);
    else if (auto* avcc = dynamic_cast<AVCCMediaFrame*>(base))
        SendAVCC(*avcc, queued);
    else if (dynamic_cast<SystemStopNetworkFrame*>(base))
        SendStopPacket(*base);
    else if (auto* service = dynamic_cast<SystemServiceNetworkFrame*>(base))
        SendServicePacket(*service);
}

bool CNetworkThread::SendPacket(const char* logPrefix, int type, std::uint64_t size, const void* payload,
                                std::uint16_t value, std::uint64_t timestamp)
{
    try {
        // Building the temporary performs the write. Exceptions from it are caught below and turn
        // into a false result.
        CTcpRequest(*m_Socket, type, static_cast<int>(size), payload, value, m_Context->sessionText, timestamp);
        return true;
    } catch (const CSocket::CSocketError& error) {
        Log(Fmt("%0% With Code %1%").Arg(logPrefix).Arg(std::to_string(error.GetCode())));
    } catch (const std::exception& error) {
        Log(Fmt("%0% %1%").Arg(logPrefix).Arg(error.what()));
    }
    return false;
}

void CNetworkThread::OnThreadEnd(const std::exception* error)
{
    ReportStageEnd("[NETWORK]", error, nullptr);
    // The observer hears of the end only when it came from an exception.
    if (error != nullptr)
        m_Observer->OnNetworkThreadError();
}

void CNetworkThread::OnSendFailed()
{
    // Setting m_Error before notifying stops later media sends on this thread.
    m_Error = true;
    m_Observer->OnNetworkThreadError();
}

void CNetworkThread::SendVideo(const MediaEncodedVideo& frame, std::uint64_t queued)
{
    const bool key = (frame.GetFlags() & MediaEncodedVideo::KEY_FRAME) != 0;
    const auto backlog = static_cast<std::uint32_t>(queued);
    // Example: with queued above kMaxVideoBacklog, the frame is dropped and m_Dropping is set.
    // Later non-key frames are dropped even once the queue drains. The first key frame with queued
    // at or below the limit clears the flag and is sent.
    if (queued > kMaxVideoBacklog || (m_Dropping && !key)) {
        m_Dropping = true;
        m_Context->videoSenderQueueLength = backlog;
        m_Context->skippedVideoFrames.fetch_add(1);
        return;
    }
    m_Dropping = false;
    if (!m_Error) {
        const std::uint32_t length = m_Context->videoSenderQueueLength;
        const std::uint32_t smoothed = m_Context->smoothedVideoSenderQueueLength;
        // Smoothing uses the queue length recorded for the previous frame. For example, smoothed
        // 20 and length 10 give 20*0.9+10*0.1 = 19. A zero average is seeded with the raw length.
        m_Context->smoothedVideoSenderQueueLength =
            smoothed == 0 ? length : static_cast<std::uint32_t>(smoothed * 0.9 + length * 0.1);
        if (SendPacket("[CNetworkThread::SendVideo] Process Error", PacketVideo, frame.GetSize(), frame.GetData(),
                       key ? 1 : 0, static_cast<std::uint64_t>(frame.GetTimestamp())))
            m_Observer->OnBytesSent(frame.GetSize(), 0);
        else
            OnSendFailed();
    }
    // Recorded even after an error, so queue statistics keep moving while nothing is sent.
    m_Context->videoSenderQueueLength = backlog;
}

void CNetworkThread::SendAudio(const MediaEncodedAudio& frame, std::uint64_t queued)
{
    if (!m_Error) {
        // The frame duration goes into the packet's 16-bit value field.
        if (SendPacket("[CNetworkThread::SendAudio] Process Error", PacketAudio, frame.GetSize(), frame.GetData(),
                       static_cast<std::uint16_t>(frame.GetDuration()),
                       static_cast<std::uint64_t>(frame.GetTimestamp())))
            m_Observer->OnBytesSent(frame.GetSize(), 1);
        else
            OnSendFailed();
    }
    m_Context->audioSenderQueueLength = static_cast<std::uint32_t>(queued);
}

void CNetworkThread::SendAVCC(const AVCCMediaFrame& frame, std::uint64_t queued)
{
    if (!m_Error) {
        if (SendPacket("[CNetworkThread::SendAVCC] Avcc Process Error", PacketAvcc, frame.GetSize(), frame.GetData(), 0,
                       0))
            Log(Fmt("[CNetworkThread::SendAVCC] Send Video AVCC: size = %0%").Arg(std::to_string(frame.GetSize())));
        else
            OnSendFailed();
    }
    // AVCC frames update the video queue length, not a separate one.
    m_Context->videoSenderQueueLength = static_cast<std::uint32_t>(queued);
}

void CNetworkThread::SendStopPacket(const MediaFrame& frame)
{
    // The stop packet is sent even after an error. Its failure is only logged, and OnStopStream is
    // called either way.
    try {
        CTcpRequest(*m_Socket, PacketStop, 0, nullptr, 0, m_Context->sessionText,
                    static_cast<std::uint64_t>(frame.GetTimestamp()));
    } catch (const CSocket::CSocketError& error) {
        Log(Fmt("[CNetworkThread::SendStopPacket] SEND STOP PACKET ERROR !!! code = %0%")
                .Arg(std::to_string(error.GetCode())));
    } catch (const std::exception& error) {
        Log(Fmt("[CNetworkThread::SendStopPacket] SEND STOP PACKET ERROR !!! %0%").Arg(error.what()));
    }
    m_Observer->OnStopStream();
}

void CNetworkThread::SendServicePacket(const SystemServiceNetworkFrame& frame)
{
    // Service packets ignore m_Error, so they are still attempted after an earlier failure.
    if (SendPacket("[CNetworkThread::SendServicePacket] Process Error", PacketService, 0, nullptr, frame.GetValue(),
                   static_cast<std::uint64_t>(frame.GetTimestamp())))
        m_Observer->OnServicePacketSent();
    else
        OnSendFailed();
}

} // namespace vl_fieldcast
