#pragma once

#include <media/MediaBufferBlock.h>

#include <cstdint>
#include <memory>
#include <string>

class CaptureDeviceController;

// The holder of one audio input's controller; its capture stream is built with it.
class AVFCaptureDevice {
public:
    class Observer {
    public:
        // Both run on the capture's delivery thread.
        virtual void OnAudioSamples(const MediaBufferRef& block, size_t length, int64_t endTime, int64_t hostTime) = 0;
        virtual void OnCaptureFailed() = 0;

    protected:
        ~Observer() = default;
    };

    // Throws std::runtime_error for a code without settings or an input that cannot deliver them.
    AVFCaptureDevice(const std::wstring& uid, uint32_t sampleFormat, int sampleRate, Observer* observer);
    ~AVFCaptureDevice();
    AVFCaptureDevice(const AVFCaptureDevice&) = delete;
    AVFCaptureDevice& operator=(const AVFCaptureDevice&) = delete;

    uint32_t GetOutputFormat() const;
    int GetOutputRate() const;
    bool IsLoopbackDevice() const;
    void InstallLoopbackRouting();
    void UninstallLoopbackRouting();
    void Start();
    // Returns once no sample block is being delivered.
    void Stop();

    // From the controller, on the delivery thread.
    void ReportFailure();
    void DeliverSamples(const MediaBufferRef& block, size_t length, int64_t endTime, int64_t hostTime);

private:
    Observer* const m_Observer;
    const std::wstring m_Uid;
    std::unique_ptr<CaptureDeviceController> m_Controller;
};

// Routines of the audio unit: an input's name (empty when unknown) and the default input's
// unique id.
std::wstring LocalizedNameOfAudioDevice(const std::wstring& uid);
std::wstring DefaultAudioDeviceUid();
