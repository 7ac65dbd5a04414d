/*
 * Declares the concrete settings window. It holds a QVLSettingsWnd by value, so the widget lives
 * and dies with this object, and the widget receives every ISettingsWindow call.
 */
#pragma once

#include "tray/ISettingsWindow.h"

// The program's settings window behind the tray object's view of it.
class CSettingsWindow : public ISettingsWindow {
public:
    CSettingsWindow(IOwner& owner, RenderThread* renderThread);

    void SetSettings(const vl_fieldcast_settings::SFieldcastSettings& settings) override;
    void SetDevices(const DeviceMap& devices) override;
    void SetCurrentDevices(const std::string& videoId, const std::string& audioId) override;
    void SetMonitorSettingsArea(const vl_fieldcast::SPreviewArea& area) override;
    void OnMonitoringDeviceChanged(const std::string& id, int input, int audioInput,
                                   const std::set<int>& detectedFormats) override;
    void OnSessionStarted(const std::set<std::string>& ids) override;
    void OnSessionStopped() override;
    void OnDeviceCaptureSessionError(const std::string& id) override;
    void OnDeviceStopped(const std::string& id, std::int64_t time) override;
    void SetTitle(const QString& title) override;
    bool IsVisible() const override;
    int Exec() override;
    void OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>& frame) override;
    void OnAudioPreview(const std::string& id, const std::int32_t* samples, std::uint32_t frames) override;

    // Gives direct access to the wrapped widget for callers that need more than the interface
    // offers.
    QVLSettingsWnd& Window() { return m_Window; }

private:
    // Built in the constructor from the owner and the render thread.
    QVLSettingsWnd m_Window;
};
