#pragma once

#include "display/DisplayConfiguration.h"

#include <base/SharedObj.h>
#include <display_platform/DisplaySource.h>
#include <mmedia/IDeviceManager.h>
#include <posix/CTimerTaskPool.h>
#include <utils/CMutex.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

// The devices of the scheme "display": one per display, reported plugged at construction; every
// later change of a display is reported as an unplug and a plug of its URI.
class DisplayDeviceManager final : public mmedia::ISharedDeviceManager {
public:
    static constexpr const char* kScheme = "display";

    // Reports every display to `observer` before it returns. The two numbers and the first flag
    // have no effect; `deviceFlag` is handed to every device made.
    DisplayDeviceManager(IObserver* observer, int64_t first, int64_t second, bool configurationFlag, bool deviceFlag);

    void Release() override;
    // A new device for a URI in the table; throws std::runtime_error for any other.
    mmedia::ICaptureDevice* CreateCaptureDevice(const char* uri) override;
    // Always throws std::runtime_error: displays are capture devices only.
    mmedia::IStreamingDevice* CreateStreamingDevice(const char* uri) override;
    void AddRef() override;

    // The platform's reconfiguration report: anything but a begin-configuration report schedules
    // one rescan.
    void ReconfigurationCallback(uint32_t display, uint32_t flags);

private:
    using Table = std::map<std::string, DisplayConfiguration::DisplayConfig>;

    virtual ~DisplayDeviceManager();
    void ScanDisplays();
    void RegisterCallbacks();
    void UnRegisterCallbacks();
    void ScheduleRescan();
    static void Rescan(void* manager);
    void RunRescan();
    void Plugged(const std::string& uri, const DisplayConfiguration::DisplayConfig& display);

    IObserver* m_Observer;
    std::atomic<int64_t> m_RefCount{1};
    std::shared_ptr<display_platform::IDisplaySource> m_Source;
    base::CSharedObj<DisplayConfiguration> m_Configuration;
    Table m_Table;
    bool m_DeviceFlag;
    std::atomic<int64_t> m_PendingRescans{0};
    utils::CMutex m_TableMutex;
    utils::CMutex m_ReportMutex; // one rescan with its reports at a time, in the order they ran
    std::unique_ptr<display_platform::IReconfigurationWatch> m_Watch;
    posix::CTimerTaskPool m_Pool; // last member: waits for a running rescan before the rest goes
};
