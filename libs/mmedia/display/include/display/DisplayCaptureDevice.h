#pragma once

#include "display/DisplayCapture.h"
#include "display/DisplayConfiguration.h"

#include <base/SharedObj.h>
#include <display_platform/DisplaySource.h>
#include <media/VideoFrameConvertor.h>
#include <mmedia/ICaptureDevice.h>

#include <atomic>
#include <memory>

// The capture device of one display: its grabber's pictures, stamped in 240000 ticks a second.
class DisplayCaptureDevice final : public mmedia::ICaptureDevice,
                                   public DisplayCapture::Observer,
                                   public VideoFrameConvertorThread::Observer {
public:
    // Made with one reference for the caller. `flag` has no effect.
    DisplayCaptureDevice(const DisplayConfiguration::DisplayConfig& config, bool flag,
                         std::shared_ptr<display_platform::IDisplaySource> source);

    void AddRef() override;
    void Release() override;

    int GetInputCount() override { return 1; }
    void GetInputName(int index, std::wstring& name) override;
    int GetCurrentInput() override { return 0; }
    void SetCurrentInput(int index) override;

    int GetAudioSourceCount() override { return 0; }
    void GetAudioSourceName(int index, std::wstring& name) override;
    int GetCurrentAudioSource() override { return m_AudioSource; }
    void SetCurrentAudioSource(int index) override { m_AudioSource = index; }

    int GetInputMediaTypeCount() override { return 1; }
    // Throws std::out_of_range for an index outside the media types.
    void GetInputMediaTypeDescription(int index, std::wstring& name, std::wstring& text, std::wstring& extra) override;
    int GetCurrentInputMediaType() override { return m_MediaType; }
    // Throws std::out_of_range for an index outside the media types.
    void SetCurrentInputMediaType(int index) override;

    void GetTimescale(mmedia::STimescale& out) override;
    void GetVideoChannelParams(mmedia::SVideoChannelParams& out) override;
    void GetAudioFormat(mmedia::SAudioFormat& out) override;
    void GetMetadataFormat(unsigned channel, mmedia::SMetadataFormat& out) override;

    void Start(IObserver* observer, const std::set<int>& metadataChannels, base::ETaskImportance videoImportance,
               base::ETaskImportance audioImportance, base::ETaskImportance metadataImportance) override;
    // Returns once no picture is being delivered; none reaches the observer after it.
    void Stop() override;

    void OnFrame(const base::CSharedObj<MediaFrame>& frame, int64_t hostTime) override;
    // Always throws std::runtime_error: a display has no converter thread.
    void OnVideoConvert(const base::CSharedObj<MediaFrame>& converted,
                        const base::CSharedObj<MediaFrame>& source) override;

    void SetCaptureMouseCursor(bool capture);
    // The frame period numerator / denominator seconds; at most one grab per refresh.
    void SetRate(int64_t numerator, int64_t denominator);
    void SetGrabOption(bool option);
    // The display at the origin of the screen coordinates.
    bool IsMainDisplay() const;

private:
    ~DisplayCaptureDevice() override;
    void CheckMediaType(int index) const;

    std::atomic<int64_t> m_RefCount{1};
    const DisplayConfiguration::DisplayConfig m_Config;
    int m_AudioSource = -1;
    IObserver* m_Observer = nullptr;
    int m_MediaType = 0;
    base::CSharedObj<DisplayCapture> m_Grabber;
    MediaVideoFormat m_Format;
};
