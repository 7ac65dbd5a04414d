#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "StopGate.h"
#include "base/SharedObj.h"
#include "vl_fieldcast/CFieldcastPreviewVideoFrame.h"
#include "vl_fieldcast/SDeviceInfo.h"

namespace fieldcast_test {

// An owner of a core level (the session controller's or the facade's interface) that takes the
// capture frame source's notifications and keeps none; its gate can hold a stop.
template <class Interface>
class CQuietCoreOwner : public Interface {
public:
    void OnMonitoringDeviceChanged(const std::string&, int, int, const std::set<int>&) override {}
    void OnDeviceConfigurationChanged(std::shared_ptr<vl_fieldcast::SDeviceInfo>, bool) override {}
    void OnSessionStarted(const std::set<std::string>&) override {}
    void OnSessionStopped() override { stopGate.Pass(); }
    void OnDeviceCaptureSessionError(const std::string&) override {}
    void OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>&) override {}
    void OnCurrentDevicesChanged(const std::string&, const std::string&) override {}
    void OnAudioPreview(const std::string&, const std::int32_t*, std::uint32_t) override {}
    void OnDeviceIsAvailable(const std::string&) override {}
    void OnDeviceStopped(const std::string&, std::int64_t) override {}
    void OnClientConnected(const std::string&) override {}
    void OnClientDisconnected() override {}
    void OnCaptureFrameSourceStopped() override {}
    void OnSystemStopSent() override {}

    CStopGate stopGate;
};

} // namespace fieldcast_test
