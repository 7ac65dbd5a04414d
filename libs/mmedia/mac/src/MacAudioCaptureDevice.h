/*
 * Declares the capture device for one audio input. It answers the fixed input, source and media
 * type queries inline. It is reference counted: the destructor is private, so only Release deletes
 * it. It receives sample and failure callbacks privately from the AVFCaptureDevice it owns.
 */
#pragma once

#include "AVFCaptureDevice.h"

#include <media/MediaAudioFormat.h>
#include <mmedia/ICaptureDevice.h>
#include <utils/CMutex.h>

#include <atomic>
#include <memory>

// The capture device of one audio input: one input, one audio source "Default", one media type;
// interleaved float stereo at 48000 Hz stamped in 1/240000 s.
class MacAudioCaptureDevice final : public mmedia::ICaptureDevice, private AVFCaptureDevice::Observer {
public:
    explicit MacAudioCaptureDevice(const std::wstring& uid);

    void AddRef() override;
    void Release() override;
    int GetInputCount() override { return 1; }
    void GetInputName(int, std::wstring& name) override { name.clear(); }
    int GetCurrentInput() override { return 0; }
    void SetCurrentInput(int) override {}
    int GetAudioSourceCount() override { return 1; }
    void GetAudioSourceName(int, std::wstring& name) override { name = L"Default"; }
    int GetCurrentAudioSource() override { return m_CurrentAudioSource; }
    // Any index is stored: Start starts the input only for 0, and GetAudioFormat reports no audio
    // for a negative index.
    void SetCurrentAudioSource(int index) override { m_CurrentAudioSource = index; }
    int GetInputMediaTypeCount() override { return 1; }
    // Throws std::out_of_range for an index other than 0.
    void GetInputMediaTypeDescription(int index, std::wstring& name, std::wstring& text, std::wstring& extra) override;
    int GetCurrentInputMediaType() override { return 0; }
    // Throws std::runtime_error for an index other than 0.
    void SetCurrentInputMediaType(int index) override;
    void GetTimescale(mmedia::STimescale& out) override;
    void GetVideoChannelParams(mmedia::SVideoChannelParams& out) override;
    void GetAudioFormat(mmedia::SAudioFormat& out) override;
    void GetMetadataFormat(unsigned, mmedia::SMetadataFormat&) override {}
    void Start(IObserver* observer, const std::set<int>& metadataChannels, base::ETaskImportance videoImportance,
               base::ETaskImportance audioImportance, base::ETaskImportance metadataImportance) override;
    void Stop() override;

    // Passed to AVFCaptureDevice as the requested sample-format code, together with
    // kRequestedRate.
    static constexpr uint32_t kRequestedFormat = 0x44200002;
    static constexpr int kRequestedRate = 48000;

private:
    // Private, so the object is deleted only through Release.
    ~MacAudioCaptureDevice() override;
    void OnAudioSamples(const MediaBufferRef& block, size_t length, int64_t endTime, int64_t hostTime) override;
    void OnCaptureFailed() override;

    // Starts at 1 for the creator's reference.
    std::atomic<int64_t> m_RefCount{1};
    utils::CMutex m_ObserverLock;
    // Atomic, so it is read and written without m_ObserverLock.
    std::atomic<int> m_CurrentAudioSource{0};
    // Declared before both formats because their initializers read from it.
    std::unique_ptr<AVFCaptureDevice> m_Input;
    // The rate and sample type the input actually delivers; OnAudioSamples converts byte lengths
    // to samples with it.
    MediaAudioFormat m_ActualFormat;
    // Same channel count as the actual format, at the requested rate as float32.
    MediaAudioFormat m_TargetFormat;
    IObserver* m_Observer = nullptr; // under m_ObserverLock
};
