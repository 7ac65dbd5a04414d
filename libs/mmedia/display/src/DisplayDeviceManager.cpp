/*
 * Keeps a URI-keyed table of the displays, announces them to an observer, and hands out capture
 * devices for them. The constructor fills the table and reports each display as plugged, then
 * subscribes to the source's reconfiguration reports. Each report that is not a
 * begin-configuration one queues a rescan on the pool, and a shared counter lets a burst of
 * reports run a single rescan. The rescan reloads the configuration, diffs it against the table,
 * and reports removals and then additions to the observer outside the table lock.
 */
#include "display/DisplayDeviceManager.h"

#include "display/DisplayCaptureDevice.h"
#include "display/DisplayConfigurationMac.h"

#include <base/FmtTxt.h>
#include <base/TextConv.h>
#include <utils/CWLogManager.h>

#include <stdexcept>
#include <vector>

namespace {

// The URI is the scheme constant, then ://, then the display's text id in narrow form, so id L"77"
// ends in ://77.
std::string UriOf(const DisplayConfiguration::DisplayConfig& display)
{
    return std::string(DisplayDeviceManager::kScheme) + "://" + base::WideToAnsi(display.id);
}

} // namespace

// m_Configuration is built from m_Source, so m_Source must be declared, and therefore initialized,
// before it.
DisplayDeviceManager::DisplayDeviceManager(IObserver* observer, int64_t, int64_t, bool configurationFlag,
                                           bool deviceFlag)
    : m_Observer(observer), m_Source(display_platform::DefaultDisplaySource()),
      m_Configuration(new DisplayConfigurationMac(configurationFlag, m_Source)), m_DeviceFlag(deviceFlag)
{
    ScanDisplays();
    RegisterCallbacks();
}

DisplayDeviceManager::~DisplayDeviceManager() { UnRegisterCallbacks(); }

void DisplayDeviceManager::Release()
{
    // fetch_sub returns the count before the decrement, so the call that takes the count from 1
    // deletes the object.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) <= 1)
        delete this;
}

void DisplayDeviceManager::AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

mmedia::ICaptureDevice* DisplayDeviceManager::CreateCaptureDevice(const char* uri)
{
    // A null URI becomes an empty key, which never matches because every key contains ://, so the
    // lookup throws.
    const std::string key = uri ? uri : "";
    DisplayConfiguration::DisplayConfig display;
    {
        utils::CAutoLock<utils::CMutex> lock(m_TableMutex);
        const auto found = m_Table.find(key);
        if (found == m_Table.end())
            throw std::runtime_error("DisplayDeviceManager: no device " + key);
        // The record is copied under the lock, and the device is built after the lock is released.
        display = found->second;
    }
    return new DisplayCaptureDevice(display, m_DeviceFlag, m_Source);
}

mmedia::IStreamingDevice* DisplayDeviceManager::CreateStreamingDevice(const char*)
{
    throw std::runtime_error("DisplayDeviceManager:: impossible to create IStreamingDevice");
}

void DisplayDeviceManager::Plugged(const std::string& uri, const DisplayConfiguration::DisplayConfig& display)
{
    if (m_Observer)
        m_Observer->OnDevicePlugged(this, uri.c_str(), mmedia::DEVICE_KIND_CAPTURE, display.name.c_str());
}

void DisplayDeviceManager::ScanDisplays()
{
    for (const DisplayConfiguration::DisplayConfig& display : m_Configuration->GetDisplays()) {
        const std::string uri = UriOf(display);
        {
            utils::CAutoLock<utils::CMutex> lock(m_TableMutex);
            m_Table[uri] = display;
        }
        Plugged(uri, display);
    }
}

void DisplayDeviceManager::RegisterCallbacks()
{
    try {
        // If subscribing throws, the error is logged and swallowed; the manager keeps the displays
        // from the first scan but gets no live updates.
        m_Watch =
            m_Source->Watch([this](uint32_t display, uint32_t flags) { ReconfigurationCallback(display, flags); });
    } catch (const std::exception& e) {
        const auto text =
            base::CFmtTxt<char>("[DisplayDeviceManager::RegisterCallbacks] CGDisplayRegisterReconfigurationCallback "
                                "returns error %0%")
                .Arg(e.what())
                .Str();
        utils::LogWrite(utils::LogInfo, text.data(), text.size());
    }
}

void DisplayDeviceManager::UnRegisterCallbacks() { m_Watch.reset(); }

void DisplayDeviceManager::ReconfigurationCallback(uint32_t, uint32_t flags)
{
    if ((flags & display_platform::kBeginConfigurationFlag) == 0)
        ScheduleRescan();
}

void DisplayDeviceManager::ScheduleRescan()
{
    // The counter rises before the task is queued. For example, three quick reports raise it to 3:
    // the first two tasks bring it to 2 and 1 and do nothing, and the third sees 1 and rescans.
    ++m_PendingRescans;
    m_Pool.AddTask(posix::CTimespec{0, 0}, Rescan, this);
}

void DisplayDeviceManager::Rescan(void* manager)
{
    auto* self = static_cast<DisplayDeviceManager*>(manager);
    // A burst of reports costs one rescan: only the task that empties the counter works.
    if (self->m_PendingRescans.fetch_sub(1) == 1)
        self->RunRescan();
}

void DisplayDeviceManager::RunRescan()
{
    // The report mutex is held through the notifications, so two rescans cannot interleave their
    // reports.
    utils::CAutoLock<utils::CMutex> reports(m_ReportMutex);
    std::vector<std::string> removed;
    Table added;
    {
        utils::CAutoLock<utils::CMutex> lock(m_TableMutex);
        // Update runs under the table lock, so CreateCaptureDevice waits rather than reading a
        // table that is mid-change.
        m_Configuration->Update();
        Table current;
        for (const DisplayConfiguration::DisplayConfig& display : m_Configuration->GetDisplays())
            current.emplace(UriOf(display), display);
        for (auto it = m_Table.begin(); it != m_Table.end();) {
            if (current.count(it->first) == 0) {
                removed.push_back(it->first);
                it = m_Table.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& entry : current) {
            const auto found = m_Table.find(entry.first);
            // A URI whose record changed, such as a display moved to another origin, is reported
            // as unplugged and then plugged again with the new record.
            if (found != m_Table.end() && found->second == entry.second)
                continue;
            if (found != m_Table.end())
                removed.push_back(entry.first);
            m_Table[entry.first] = entry.second;
            added.insert(entry);
        }
    }
    // The table lock is already released here, so an observer's call into CreateCaptureDevice does
    // not block on it.
    for (const std::string& uri : removed)
        if (m_Observer)
            m_Observer->OnDeviceUnplugged(uri.c_str());
    for (const auto& entry : added)
        Plugged(entry.first, entry.second);
}
