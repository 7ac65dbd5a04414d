#pragma once

#include <cstdint>
#include <string>

#include "base/SharedObj.h"
#include "utils/MediaThread.h"
#include "vl_fieldcast/CSocket.h"

class MediaEncodedVideo;
class MediaEncodedAudio;

namespace vl_fieldcast {

class AVCCMediaFrame;
class SystemServiceNetworkFrame;
struct SPipelineContext;

// Sends the frames of one media thread to one TCP port of the switcher, each as one packet.
class CNetworkThread : public MediaThread::ThreadObserver {
public:
    class IControl {
    public:
        virtual void OnNetworkThreadError() = 0;
        virtual void OnFrameSent(const base::CSharedObj<MediaFrame>& frame, int stream) = 0;
        virtual void OnBytesSent(std::uint64_t bytes, int stream) = 0;
        virtual void OnStopStream() = 0;
        virtual void OnServicePacketSent() = 0;

    protected:
        ~IControl() = default;
    };

    // More frames than this queued behind a video frame make the sender shed frames.
    static constexpr std::uint64_t kMaxVideoBacklog = 49;

    // Throws std::runtime_error "CNetworkThread observer" for a null observer and socket errors.
    CNetworkThread(const std::string& host, std::uint16_t port, IControl* observer);
    ~CNetworkThread() override;

    void OnStart(void* startParam) override;
    void OnThreadBegin() override {}
    void Process(std::uint64_t input, base::CSharedObj<MediaFrame>& frame, std::uint64_t queued) override;
    // An error that ends the sender is logged and reported as a send error.
    void OnThreadEnd(const std::exception* error) override;

    void SendVideo(const MediaEncodedVideo& frame, std::uint64_t queued);
    void SendAudio(const MediaEncodedAudio& frame, std::uint64_t queued);
    void SendAVCC(const AVCCMediaFrame& frame, std::uint64_t queued);
    void SendStopPacket(const MediaFrame& frame);
    void SendServicePacket(const SystemServiceNetworkFrame& frame);

private:
    // Sends one packet; false after logging a failure after the text `logPrefix`.
    bool SendPacket(const char* logPrefix, int type, std::uint64_t size, const void* payload, std::uint16_t value,
                    std::uint64_t timestamp);
    void OnSendFailed();

    base::CSharedObj<CSocket> m_Socket;
    IControl* m_Observer;
    SPipelineContext* m_Context = nullptr;
    bool m_Error = false;
    bool m_Dropping = false;
};

} // namespace vl_fieldcast
