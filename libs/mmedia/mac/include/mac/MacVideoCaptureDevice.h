#pragma once

#include "mac/AVFVideoCaptureDevice.h"

#include <mmedia/ICaptureDevice.h>
#include <utils/CMutex.h>

#include <atomic>
#include <memory>
#include <string>

// The capture device of one camera: its usable formats as UYVY media types, pictures stamped
// with their arrival time in 1/240000 s.
class MacVideoCaptureDevice final : public mmedia::ICaptureDevice, private AVFVideoCaptureDevice::Observer {
public:
    explicit MacVideoCaptureDevice(const std::wstring& uid);

    void AddRef() override;
    void Release() override;
    int GetInputCount() override { return 1; }
    void GetInputName(int index, std::wstring& name) override;
    int GetCurrentInput() override { return 0; }
    void SetCurrentInput(int) override {}
    int GetAudioSourceCount() override { return 0; }
    void GetAudioSourceName(int index, std::wstring& name) override;
    int GetCurrentAudioSource() override { return -1; }
    void SetCurrentAudioSource(int index) override { m_CurrentAudioSource = index; }
    int GetInputMediaTypeCount() override;
    void GetInputMediaTypeDescription(int index, std::wstring& name, std::wstring& text, std::wstring& extra) override;
    int GetCurrentInputMediaType() override;
    // Throws std::out_of_range "Media Type index out of range" for an index that names no type.
    void SetCurrentInputMediaType(int index) override;
    void GetTimescale(mmedia::STimescale& out) override;
    void GetVideoChannelParams(mmedia::SVideoChannelParams& out) override;
    void GetAudioFormat(mmedia::SAudioFormat& out) override;
    void GetMetadataFormat(unsigned, mmedia::SMetadataFormat&) override {}
    // Throws mmedia::CDeviceBusy when another process holds the camera, std::runtime_error when
    // it cannot be opened or has no usable format.
    void Start(IObserver* observer, const std::set<int>& metadataChannels, base::ETaskImportance videoImportance,
               base::ETaskImportance audioImportance, base::ETaskImportance metadataImportance) override;
    void Stop() override;

    // "was://" and the linked audio input's unique id; empty when the camera has none.
    std::string GetLinkedDeviceUri() const;

    static constexpr int64_t kTicksPerSecond = 240000;
    static constexpr int64_t kUyvyPixelCode = 0x20500011;

private:
    ~MacVideoCaptureDevice() override;
    void OnVideoFrame(const base::CSharedObj<MediaVideoRawFrame>& frame, int64_t hostTime) override;
    void OnCaptureEnded() override;
    void LogFirstPicture(const MediaVideoRawFrame& frame, int64_t hostTime);

    std::atomic<int64_t> m_RefCount{1};
    const std::wstring m_LinkedUid;
    utils::CMutex m_DeviceLock;
    int m_CurrentAudioSource = -1;
    std::unique_ptr<AVFVideoCaptureDevice> m_Camera;
    std::atomic<int> m_CurrentMediaType{0};
    IObserver* m_Observer = nullptr; // under m_DeviceLock
    bool m_FirstPicture = true;      // on the delivery thread, set by Start
};
