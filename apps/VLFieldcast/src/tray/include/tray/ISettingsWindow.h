#pragma once

#include <base/SharedObj.h>
#include <vl_fieldcast/CCaptureFrameSource.h>
#include <vl_fieldcast/CFieldcastPreviewVideoFrame.h>
#include <vl_fieldcast/ControlProtocol.h>
#include <vl_fieldcast/SDeviceInfo.h>
#include <vl_fieldcast_settings/SFieldcastSettings.h>
#include <windows/QVLSettingsWnd.h>

#include <QtCore/QString>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

// Device records by id, as the core hands out copies of its table.
using vl_fieldcast::DeviceMap;

// What the tray object asks of its settings window (the program's QVLSettingsWnd, a stand-in in
// tests); the window reports back through IOwner.
class ISettingsWindow {
public:
    // The tray object, which the window reports to.
    using IOwner = QVLSettingsWnd::IControl;

    virtual ~ISettingsWindow() = default;

    // Main thread.
    virtual void SetSettings(const vl_fieldcast_settings::SFieldcastSettings& settings) = 0;
    virtual void SetDevices(const DeviceMap& devices) = 0;
    virtual void SetCurrentDevices(const std::string& videoId, const std::string& audioId) = 0;
    virtual void SetMonitorSettingsArea(const vl_fieldcast::SPreviewArea& area) = 0;
    virtual void OnMonitoringDeviceChanged(const std::string& id, int input, int audioInput,
                                           const std::set<int>& detectedFormats) = 0;
    virtual void OnSessionStarted(const std::set<std::string>& ids) = 0;
    virtual void OnSessionStopped() = 0;
    virtual void OnDeviceCaptureSessionError(const std::string& id) = 0;
    virtual void OnDeviceStopped(const std::string& id, std::int64_t time) = 0;
    virtual void SetTitle(const QString& title) = 0;
    virtual bool IsVisible() const = 0;
    // Runs the window modally until it closes.
    virtual int Exec() = 0;

    // Core threads; the window keeps what it needs under its own lock.
    virtual void OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>& frame) = 0;
    virtual void OnAudioPreview(const std::string& id, const std::int32_t* samples, std::uint32_t frames) = 0;
};
