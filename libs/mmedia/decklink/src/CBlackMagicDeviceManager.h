#pragma once

#include "CRwLock.h"
#include "decklink/DeckLinkAPI.h"
#include "mmedia/IDeviceManager.h"

#include <base/NoCopy.h>
#include <base/NumberPool.h>
#include <base/SharedComObj.h>
#include <posix/CTimerTaskPool.h>
#include <utils/CMutex.h>
#include <utils/CWaitableCondition.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

namespace mmedia {

// The manager of the scheme "decklink": finds the cards, names every sub-device by a URI that
// stays the same while the program runs, reports plugging and unplugging, and creates devices by
// URI. With device discovery it watches hot-plug for its whole life (waiting a bounded time at
// construction for the cards present); with older drivers it enumerates the cards once.
class CBlackMagicDeviceManager final : public ISharedDeviceManager, private base::CNoCopy {
public:
    // A card's identity: (sub-device index, topological id or card counter).
    using DeviceId = std::pair<int64_t, int64_t>;

    class IDeviceCounter;
    class CNullDeviceCounter;
    class CDeviceCounter;
    class CCallback;

    CBlackMagicDeviceManager(IObserver* observer, const char* uriPrefix);

    void Release() override;
    ICaptureDevice* CreateCaptureDevice(const char* uri) override;
    IStreamingDevice* CreateStreamingDevice(const char* uri) override;
    void AddRef() override;

    // Called by the discovery callback on the card library's thread; they throw nothing.
    void OnDeviceArrived(IDeckLink* device) noexcept;
    void OnDeviceRemoved(IDeckLink* device) noexcept;

private:
    using DeviceTable = std::map<std::string, base::CSharedComObj<IDeckLink>>;
    using CaptureFactory = ICaptureDevice* (CBlackMagicDeviceManager::*)(const DeviceTable::value_type& entry);
    using OutputFactory = IStreamingDevice* (CBlackMagicDeviceManager::*)(const DeviceTable::value_type& entry);

    struct CIndexPool {
        base::CNumberPool<unsigned> numbers;
        std::map<DeviceId, unsigned> indexes;
    };

    struct CDeviceRef {
        DeviceTable::iterator entry;
        std::map<std::string, CIndexPool>::iterator pool;
        unsigned index;
        bool hasId;
    };

    ~CBlackMagicDeviceManager();

    void DiscoverDevices(int64_t version);
    void QueryLegacyDevices();
    void DeviceArrived(IDeckLink* device);
    void AddDevice(IDeckLink* device, const std::string& name, uint32_t kind);
    void AddDevice(IDeckLink* device, const std::string& name, const DeviceId& id, int64_t subDevice, uint32_t kind);
    void AddRecord(IDeckLink* device, const std::string& name, const DeviceId* id, int64_t subDevice, uint32_t kind);
    DeviceTable::iterator StoreDevice(const std::string& uri, IDeckLink* device);
    void RemoveDevice(IDeckLink* device);
    void ReportDevicePlugged(const std::string& uri, uint32_t kind, const std::string& name);
    void ReportDeviceUnplugged(const std::string& uri);
    void UninstallNotifications() noexcept;
    template <class F>
    void OnNotification(F&& handle, const char* format, const char* unknownText) noexcept;
    // The entry of `uri`; throws CDeviceNotExist. Called with the table lock held.
    const DeviceTable::value_type& Entry(const char* uri) const;

    ICaptureDevice* CreateCurrentCapture(const DeviceTable::value_type& entry);
    ICaptureDevice* CreateAdaptedCapture(const DeviceTable::value_type& entry);
    ICaptureDevice* CreateStoredCapture(const DeviceTable::value_type& entry);
    IStreamingDevice* CreateCurrentOutput(const DeviceTable::value_type& entry);
    IStreamingDevice* CreateAdaptedOutput(const DeviceTable::value_type& entry);

    std::atomic<int64_t> m_Count{1};
    std::string m_UriPrefix;
    IObserver* m_pObserver;
    CRwLock m_TableLock;
    DeviceTable m_Devices;
    std::map<std::string, CIndexPool> m_Pools;
    std::map<IDeckLink*, CDeviceRef> m_Records;
    std::unique_ptr<CCallback> m_Callback;
    std::unique_ptr<CDeviceCounter> m_Counter;
    std::atomic<IDeviceCounter*> m_pCurrentCounter;
    CaptureFactory m_CaptureFactory = &CBlackMagicDeviceManager::CreateCurrentCapture;
    OutputFactory m_OutputFactory = &CBlackMagicDeviceManager::CreateCurrentOutput;
    base::CSharedComObj<IDeckLinkDiscovery> m_Discovery;
};

class CBlackMagicDeviceManager::IDeviceCounter {
public:
    virtual void Enter() = 0;
    virtual void Leave(const DeviceId& id) = 0;
    virtual void Leave(const std::string& name) = 0;

protected:
    ~IDeviceCounter() = default;
};

class CBlackMagicDeviceManager::CNullDeviceCounter final : public IDeviceCounter {
public:
    static CNullDeviceCounter& Instance();
    void Enter() override {}
    void Leave(const DeviceId&) override {}
    void Leave(const std::string&) override {}
};

// Counts the cards present at start-up until each is reported, or until a time-out: 2 s after
// the wait began while no report runs, 0.5 s after the last report ended.
class CBlackMagicDeviceManager::CDeviceCounter final : public IDeviceCounter, private base::CNoCopy {
public:
    static constexpr uint32_t kFirstTimeoutMs = 2000;
    static constexpr uint32_t kNextTimeoutMs = 500;

    // The counter itself, or the null counter when no card is present.
    IDeviceCounter* Acquire();
    void Wait();

    void Enter() override;
    void Leave(const DeviceId& id) override;
    void Leave(const std::string& name) override;

private:
    static void TimeOut(void* counter);
    // Under the mutex.
    void LeaveOne();
    void ScheduleTimeOut(uint32_t ms);

    utils::CMutex m_Mutex;
    int64_t m_Hold = 1;
    std::set<DeviceId> m_Ids;
    std::map<std::string, int64_t> m_Names;
    utils::CWaitableCondition m_Done{false};
    posix::CTimerTaskPool m_Pool;
};

class CBlackMagicDeviceManager::CCallback final : public IDeckLinkDeviceNotificationCallback {
public:
    explicit CCallback(CBlackMagicDeviceManager& manager) : m_Manager(manager) {}
    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT DeckLinkDeviceArrived(IDeckLink* device) override;
    HRESULT DeckLinkDeviceRemoved(IDeckLink* device) override;

private:
    CBlackMagicDeviceManager& m_Manager;
};

} // namespace mmedia
