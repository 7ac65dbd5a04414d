#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/CTimescaleModel.h"
#include "base/NoCopy.h"
#include "base/SharedComObj.h"
#include "base/SharedObj.h"
#include "media/CChannelMappingAudioInputConverter.h"
#include "media/ISourceAudioPacker.h"
#include "media/ISourceAudioPackerNode.h"
#include "media/MediaFrame.h"
#include "mmedia/ICaptureDevice.h"
#include "mmedia/IDeviceManager.h"
#include "utils/CMutex.h"
#include "vl_fieldcast/SCaptureDeviceParams.h"

namespace vl_fieldcast {

// One opened device for the session (capture), the preview (monitoring), both or neither: maps
// its clock to session time through a timescale model, wraps its pictures, packs its audio into
// 1024-sample float frames at 48000 Hz, applies the gains to capture-card audio and tracks the
// media types that match the detected signal.
class CCaptureDevice final : public mmedia::ICaptureDevice::IObserver,
                             public vl::ISourceAudioPackerNode,
                             private base::CNoCopy {
public:
    // Every call is made with the wrapper's observer mutex held.
    class IObserver {
    public:
        virtual void OnVideo(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId) = 0;
        virtual void OnPreviewVideo(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId) = 0;
        virtual void OnAudio(const base::CSharedObj<MediaFrame>& frame, const std::string& deviceId) = 0;
        virtual bool OnInputMediaTypeDetected(const std::string& deviceId, int input, int audioSource,
                                              const std::set<int>& detected) = 0;
        virtual void OnMonitoringDeviceChanged(const std::string& deviceId, int input, int audioSource,
                                               const std::set<int>& detected) = 0;
        virtual void OnPreviewRestartRequired(const std::string& deviceId, const std::set<int>& detected) = 0;
        virtual void OnRestartRequired(const std::string& deviceId, int64_t stopTime) = 0;
        virtual void OnAudioPreview(const std::string& deviceId, const int32_t* samples, uint32_t frames) = 0;

    protected:
        ~IObserver() = default;
    };

    static constexpr int64_t kFrameSamples = 1024;
    static constexpr int64_t kOutputRate = 48000;

    // Opens the device, selects the record's input, audio source and media type and starts it;
    // throws what opening, selecting or starting throws.
    CCaptureDevice(mmedia::IDeviceManager* manager, IObserver* observer, const SCaptureDeviceParams& params,
                   bool capture, bool monitoring);
    ~CCaptureDevice();

    void StartCapture();
    void StopCapture();
    void RestartCapture();
    void RestartCapture(int mediaType);

    void Detach();
    void SetCapture(bool capture) { m_Capture = capture; }
    void SetMonitoring(bool monitoring) { m_Monitoring = monitoring; }
    bool IsCapture() const { return m_Capture; }
    bool IsMonitoring() const { return m_Monitoring; }
    std::set<int> GetDetectedFormats();
    // Takes the channel choice and the gains of `info`.
    void UpdateAudioSettings(const SDeviceInfo& info);
    void SetCaptureMouseCursor(bool capture);
    bool IsCameraOrDeckLink() const;
    bool IsDisplay() const { return m_Params.device->kind == DeviceKindDisplay; }
    // Whether the device's sound reaches the observer: it was started, runs for capture, has audio
    // and its packer, built by each start, could be set up.
    bool PacksAudio();
    // The selected input and audio source of the record.
    int Input() const { return m_Params.device->default_input_index; }
    int AudioSource() const { return m_Params.device->default_audio_input_index; }

    // The device's observer.
    void OnEvent(int64_t deviceTime, int64_t hostTime) override;
    void OnFailed() override;
    void OnStopped() override;
    void OnVideo(int64_t deviceTime, mmedia::IVideoFrameInput& picture) override;
    void OnAudio(int64_t deviceTime, mmedia::IDataInput& samples, uint32_t frames) override;
    void OnMetadata(unsigned, int64_t, mmedia::IMetadataInput&) override {}
    void OnInputMediaTypeDetected(const std::set<int>& matching) override;

    // The packer's node.
    int64_t TimeToSamplePosition(int64_t time) override;
    int64_t QueryFrameSamples() override { return kFrameSamples; }
    int64_t GetFrameSamples() override { return kFrameSamples; }
    int64_t FramesToSamples(int64_t frame, int64_t& firstSample) override;
    int64_t OnPackedFrame(int64_t frame, const MediaBufferRef& block) override;
    int64_t SetNextFrame(int64_t frame) override;

private:
    bool IsCard() const { return m_Params.device->kind == DeviceKindDeckLink; }
    void Select();
    void ResetModel(int64_t commonTime, int64_t hostTime);
    int64_t SessionTime(int64_t commonTime);
    base::CSharedObj<MediaFrame> MakeFrame(int64_t time, mmedia::IVideoFrameInput& input, int64_t now);
    void Deliver(const base::CSharedObj<MediaFrame>& frame, bool capture, bool preview);
    void ReadCardAudio(const uint8_t* samples, uint32_t frames, std::vector<int32_t>& out);
    void ApplyGains(std::vector<int32_t>& samples, uint32_t frames, uint32_t channels);
    void PackAudio(int64_t time, const void* samples, uint32_t frames);
    void SetUpPacker();
    void MakePacker();
    std::set<int> MatchDetected(const std::set<int>& matching);

    IObserver* m_Observer;
    std::string m_DeviceId;
    mmedia::IDeviceManager* m_DeviceManager;
    base::CSharedComObj<mmedia::ICaptureDevice> m_Device;
    SCaptureDeviceParams m_Params;
    vl::CChannelMappingAudioInputConverter m_Converter;
    vl::SourceAudioPackerPtr m_Packer;
    base::CTimescaleModel m_Model;
    std::atomic<bool> m_ModelReady{false};
    std::atomic<int64_t> m_LastVideoTime{0};
    std::atomic<int64_t> m_LastAudioTime{0};
    utils::CMutex m_ObserverMutex;
    utils::CMutex m_ModelMutex;
    utils::CMutex m_DetectedMutex;
    utils::CMutex m_AudioMutex;
    utils::CMutex m_PackerMutex;
    std::atomic<int64_t> m_NextAudioFrame{0};
    std::atomic<bool> m_Capture;
    std::atomic<bool> m_Monitoring;
    std::set<int> m_DetectedFormats;
    std::array<double, SDeviceInfo::kChannels> m_AppliedGains;
    int64_t m_ToCommon = 1;
    int64_t m_DeviceRatio = 1;
    mmedia::SVideoChannelParams m_VideoParams;
    mmedia::SAudioFormat m_AudioFormat;
    std::atomic<bool> m_Started{false};
    mmedia::STimescale m_DeviceTimescale;
};

} // namespace vl_fieldcast
