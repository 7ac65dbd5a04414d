/*
 * Gives tests a CFieldcast::IControl whose sixteen overrides all have empty bodies, so a test
 * derives from CQuietShell and overrides only the callbacks it checks. No body keeps state or
 * calls back into the core, so each notification is dropped as it arrives.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "vl_fieldcast/CFieldcast.h"

namespace fieldcast_test {

// A shell that takes every notification of the core and does nothing with it; tests override
// the ones they look at.
class CQuietShell : public vl_fieldcast::CFieldcast::IControl {
public:
    void OnClientConnected(const std::string&) override {}
    void OnClientDisconnected() override {}
    void OnCaptureFrameSourceStopped() override {}
    void OnStreamingError() override {}
    void OnMonitoringDeviceChanged(const std::string&, int, int, const std::set<int>&) override {}
    void OnDeviceIsAvailable(const std::string&) override {}
    void OnDeviceConfigurationChanged(const std::shared_ptr<vl_fieldcast::SDeviceInfo>&, bool) override {}
    void OnSessionStarted(const std::set<std::string>&) override {}
    void OnSessionStopped() override {}
    void OnDeviceCaptureSessionError(const std::string&) override {}
    void OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>&) override {}
    void OnCurrentDevicesChanged(const std::string&, const std::string&) override {}
    // The sample pointer and count are ignored, so no audio buffer is read here.
    void OnAudioPreview(const std::string&, const std::int32_t*, std::uint32_t) override {}
    void OnMonitorSettingsAreaChanged(const vl_fieldcast::SPreviewArea&) override {}
    void OnDeviceStopped(const std::string&, std::int64_t) override {}
    void OnSystemStopSent() override {}
};

} // namespace fieldcast_test
