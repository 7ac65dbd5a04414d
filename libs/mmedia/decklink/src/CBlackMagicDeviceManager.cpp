/*
 * Finds the cards the card library reports, gives every sub-device a URI built from its model
 * name, a per-name number and its sub-device index, reports plugging and unplugging to the
 * observer, and creates capture and streaming devices by URI. The constructor checks the API
 * version: newer drivers get device discovery, and construction waits through CDeviceCounter until
 * the cards already present have been reported. Older drivers get one pass of the older iterator,
 * whose devices are wrapped in adapters. Arrivals run DeviceArrived, AddRecord and StoreDevice
 * under the table's write lock and report only after it is released; removals do the same in
 * reverse. The capture and output factory pointers are chosen once, at construction.
 */
#include "CBlackMagicDeviceManager.h"

#include "CBlackMagicCaptureDevice.h"
#include "CBlackMagicStreamingDevice.h"
#include "CLegacyDeckLinkWrapper.h"
#include "DeckLinkCalls.h"
#include "LogException.h"
#include "NullObjects.h"
#include "decklink/DeckLinkApiBinding.h"

#include <base/FmtTxt.h>
#include <base/TextConv.h>
#include <posix/Clock.h>
#include <utils/CThread.h>
#include <utils/CWLogManager.h>

#include <limits>

namespace mmedia {

using CManager = CBlackMagicDeviceManager;
using Lock = utils::CAutoLock<utils::CMutex>;

namespace {

constexpr int64_t kDiscoveryVersion = 0x0A0100FF;  // above: discovery (10.1.1 and later)
constexpr int64_t kAdaptedVersionEnd = 0x0A0400FF; // up to: older interfaces behind adapters

// Returns the kind bit mask, and 0 when the card has neither inputs nor outputs; callers skip such
// cards. Both connection counts must be readable, but the full-duplex flag is optional: a failed
// query counts as no duplex. Example: 2 inputs, 0 outputs and the flag unset give
// DEVICE_KIND_CAPTURE alone.
uint32_t DeviceKind(IDeckLinkAttributes* attributes)
{
    int64_t inputs = 0;
    int64_t outputs = 0;
    decklink::CheckResult(attributes->GetInt(decklink::kAttrVideoInputConnections, &inputs),
                          "query DeckLink attribute BMDDeckLinkVideoInputConnections failed");
    decklink::CheckResult(attributes->GetInt(decklink::kAttrVideoOutputConnections, &outputs),
                          "query DeckLink attribute BMDDeckLinkVideoOutputConnections failed");
    bool fullDuplex = false;
    const bool duplex = SUCCEEDED(attributes->GetFlag(decklink::kAttrSupportsFullDuplex, &fullDuplex)) && fullDuplex;
    return (inputs ? DEVICE_KIND_CAPTURE : 0u) | (outputs ? DEVICE_KIND_OUTPUT : 0u) |
           (duplex ? DEVICE_KIND_FULL_DUPLEX : 0u);
}

int64_t SubDeviceCount(IDeckLinkAttributes* attributes)
{
    int64_t count = 0;
    decklink::CheckResult(attributes->GetInt(decklink::kAttrNumberOfSubDevices, &count),
                          "query DeckLink attribute BMDDeckLinkNumberOfSubDevices failed");
    return count;
}

int64_t SubDeviceIndex(IDeckLinkAttributes* attributes)
{
    int64_t index = 0;
    decklink::CheckResult(attributes->GetInt(decklink::kAttrSubDeviceIndex, &index),
                          "query DeckLink attribute BMDDeckLinkSubDeviceIndex failed");
    return index;
}

// Reports a missing attribute as false instead of throwing, so callers can fall back to counting
// cards by model name.
bool TopologicalId(IDeckLinkAttributes* attributes, int64_t& id)
{
    return SUCCEEDED(attributes->GetInt(decklink::kAttrTopologicalId, &id));
}

// The model name and a suffix by the number of sub-devices.
template <class Device>
std::string DevName(Device* device, IDeckLinkAttributes* attributes)
{
    decklink::CStringHolder model;
    // A failed call and an empty name both throw, so no URI is ever built from an empty model
    // name.
    if (FAILED(device->GetModelName(model.Receive())) || !model)
        throw std::runtime_error("IDeckLink::GetModelName failed");
    std::string name;
    model.AppendTo(name);
    const int64_t count = SubDeviceCount(attributes);
    // Example: model "M" with 2 sub-devices gives "M Duo", and with 3 gives "M x3". Negative
    // counts reach the default branch and give " x0".
    switch (count) {
    case 0:
        return name + " (?)";
    case 1:
        return name;
    case 2:
        return name + " Duo";
    case 4:
        return name + " Quad";
    default:
        return name + " x" + std::to_string(count < 1 ? 0 : count);
    }
}

// Clamps values below 1 to 0, so the sub-device indexes -1, 0 and 1 give "0", "0" and "1".
std::string Decimal(int64_t value) { return std::to_string(value < 1 ? 0 : value); }

base::CSharedComObj<IDeckLinkAttributes> Attributes(IUnknown* device)
{
    return decklink::Query<IDeckLinkAttributes>(device, decklink::IID_IDeckLinkAttributes,
                                                "failed to query interface IDeckLinkAttributes");
}

int64_t ApiVersion(IDeckLinkAPIInformation* information)
{
    int64_t version = 0;
    decklink::CheckResult(information->GetInt(decklink::kInfoApiVersion, &version),
                          "failed to get DeckLink API version");
    return version;
}

} // namespace

// Counter.

CManager::CNullDeviceCounter& CManager::CNullDeviceCounter::Instance()
{
    // Allocated once and never deleted, so m_pCurrentCounter and the catch in the constructor can
    // point at it for the whole run.
    static CNullDeviceCounter* instance = new CNullDeviceCounter;
    return *instance;
}

CManager::IDeviceCounter* CManager::CDeviceCounter::Acquire()
{
    // Records each card present right now, either by (sub-device index, topological id) or as one
    // more count under its model name. These are the reports Wait blocks for. If the iterator
    // yields nothing, the wait is already over and arrivals go to the null counter. Cards of kind
    // 0 set `any` but are not recorded, so Wait returns at once if they are the only ones.
    base::CSharedComObj<IDeckLinkIterator> iterator(decklink::CreateDeckLinkIteratorInstance());
    if (!iterator)
        throw decklink::CNotSupported("creating IDeckLinkIterator failed");
    bool any = false;
    base::CSharedComObj<IDeckLink> device;
    while (iterator->Next(device.Receive()) == S_OK && device) {
        any = true;
        auto attributes = Attributes(device.Get());
        if (DeviceKind(attributes.Get()) == 0)
            continue;
        int64_t id = 0;
        Lock lock(m_Mutex);
        if (TopologicalId(attributes.Get(), id))
            m_Ids.insert({SubDeviceIndex(attributes.Get()), id});
        else
            ++m_Names[DevName(device.Get(), attributes.Get())];
    }
    if (!any) {
        m_Done.SetTrue();
        return &CNullDeviceCounter::Instance();
    }
    return this;
}

// m_Hold starts at 1, the wait's own hold. Dropping it to zero here means no report is running, so
// the 2 s time-out starts. Example: if one arrival is still between Enter and Leave, the hold goes
// 2 to 1 and the time-out starts only from that Leave.
void CManager::CDeviceCounter::Wait()
{
    {
        Lock lock(m_Mutex);
        if (m_Ids.empty() && m_Names.empty())
            return;
        if (--m_Hold == 0)
            ScheduleTimeOut(kFirstTimeoutMs);
    }
    m_Done.Wait();
}

void CManager::CDeviceCounter::ScheduleTimeOut(uint32_t ms)
{
    m_Pool.AddTask(posix::AddMilliseconds(GetWallClock(), ms), &CDeviceCounter::TimeOut, this);
}

// The first Enter while the hold is zero means a time-out is pending, and it is cancelled so the
// report can finish. The cancel runs after the mutex is released, because TimeOut takes the same
// mutex.
void CManager::CDeviceCounter::Enter()
{
    bool cancel;
    {
        Lock lock(m_Mutex);
        cancel = m_Hold++ == 0;
    }
    if (cancel)
        m_Pool.CancelTasks();
}

// Erasing an identity that was never recorded, such as a card plugged after start-up, only gives
// back the hold.
void CManager::CDeviceCounter::Leave(const DeviceId& id)
{
    Lock lock(m_Mutex);
    m_Ids.erase(id);
    LeaveOne();
}

void CManager::CDeviceCounter::Leave(const std::string& name)
{
    Lock lock(m_Mutex);
    auto it = m_Names.find(name);
    // A model name shared by two cards needs two reports before its entry goes.
    if (it != m_Names.end() && --it->second <= 0)
        m_Names.erase(it);
    LeaveOne();
}

// Once every recorded card has been reported, the wait ends. Otherwise the hold is given back, and
// when it reaches zero the shorter 0.5 s time-out starts. Example: two cards reported one after
// the other give the holds 2, 1, then 2, 1 again, with Wait's own drop to 0 in between.
void CManager::CDeviceCounter::LeaveOne()
{
    if (m_Ids.empty() && m_Names.empty()) {
        m_Done.SetTrue();
        return;
    }
    if (--m_Hold == 0)
        ScheduleTimeOut(kNextTimeoutMs);
}

// Gives up on the cards not yet reported. The sets are cleared, so any later LeaveOne ends at
// once. The hold is raised from zero, so a later Enter does not take the counter for one waiting
// on a time-out.
void CManager::CDeviceCounter::TimeOut(void* argument)
{
    auto* counter = static_cast<CDeviceCounter*>(argument);
    Lock lock(counter->m_Mutex);
    ++counter->m_Hold;
    counter->m_Ids.clear();
    counter->m_Names.clear();
    counter->m_Done.SetTrue();
}

// Notification callback.

HRESULT CManager::CCallback::QueryInterface(REFIID iid, void** object)
{
    // Answers only the notification interface. CCallback's AddRef and Release do not count, so its
    // lifetime is that of the manager's unique_ptr.
    return decklink::AnswerStatic(iid, object, static_cast<IDeckLinkDeviceNotificationCallback*>(this),
                                  decklink::IID_IDeckLinkDeviceNotificationCallback);
}

// Always S_OK; any failure has already been logged inside OnDeviceArrived.
HRESULT CManager::CCallback::DeckLinkDeviceArrived(IDeckLink* device)
{
    m_Manager.OnDeviceArrived(device);
    return S_OK;
}

HRESULT CManager::CCallback::DeckLinkDeviceRemoved(IDeckLink* device)
{
    m_Manager.OnDeviceRemoved(device);
    return S_OK;
}

// Manager.

CManager::CBlackMagicDeviceManager(IObserver* observer, const char* uriPrefix)
    : m_UriPrefix(uriPrefix), m_pObserver(observer), m_Callback(std::make_unique<CCallback>(*this)),
      m_Counter(std::make_unique<CDeviceCounter>()), m_pCurrentCounter(&CNullDeviceCounter::Instance()),
      m_Discovery(base::CSharedComObj<IDeckLinkDiscovery>::Share(&decklink::CNullDeckLinkDiscovery::Instance()))
{
    // The outer catch uninstalls notifications on any failure, because the callback refers to a
    // manager that will not exist. The inner catch turns a missing API-information or discovery
    // interface into the legacy path and resets the counter that DiscoverDevices may have set.
    try {
        try {
            base::CSharedComObj<IDeckLinkAPIInformation> information(decklink::CreateDeckLinkAPIInformationInstance());
            if (!information)
                throw decklink::CNotSupported("creating IDeckLinkAPIInformation failed");
            const int64_t version = ApiVersion(information.Get());
            // The return skips the legacy enumeration and keeps the factories that DiscoverDevices
            // chose.
            if (version > kDiscoveryVersion) {
                DiscoverDevices(version);
                return;
            }
        } catch (const decklink::CNotSupported&) {
            m_pCurrentCounter.exchange(&CNullDeviceCounter::Instance());
        }
        // Legacy devices are stored already wrapped, so captures use them as stored and without
        // our allocator; the output factory stays CreateCurrentOutput.
        m_CaptureFactory = &CManager::CreateStoredCapture;
        try {
            QueryLegacyDevices();
        } catch (const decklink::CNotSupported&) {
            // With no legacy iterator either, the manager is still built, with an empty device
            // table.
            utils::LogText(utils::LogInfo, "BlackMagic DeckLink devices not supported: driver version >= 7.8 required");
        }
    } catch (...) {
        UninstallNotifications();
        throw;
    }
}

// Order matters. Acquire records the cards present before notifications can report them. Wait runs
// after the install, because the arrivals come through the callback. Afterwards the null counter
// takes over, so later hot-plugs skip the counting.
void CManager::DiscoverDevices(int64_t version)
{
    m_pCurrentCounter.exchange(m_Counter->Acquire());
    base::CSharedComObj<IDeckLinkDiscovery> discovery(decklink::CreateDeckLinkDiscoveryInstance());
    if (!discovery)
        throw decklink::CNotSupported("creating IDeckLinkDiscovery failed");
    m_Discovery = discovery;
    std::string text;
    decklink::AppendVersionString(text, version);
    base::LogRecord(base::CFmtTxt<char>("BlackMagic DeckLink Driver v%0% available.").Arg(text), utils::LogInfo);
    // For these versions every device is wrapped anew in an adapter each time one is created, and
    // captures do not use our allocator.
    if (version <= kAdaptedVersionEnd) {
        m_CaptureFactory = &CManager::CreateAdaptedCapture;
        m_OutputFactory = &CManager::CreateAdaptedOutput;
    }
    // A runtime_error here is not CNotSupported, so it passes the inner catch and fails the
    // constructor.
    if (FAILED(m_Discovery->InstallDeviceNotifications(m_Callback.get())))
        throw std::runtime_error("IDeckLinkDiscovery::InstallDeviceNotifications failed");
    m_Counter->Wait();
    m_pCurrentCounter.exchange(&CNullDeviceCounter::Instance());
}

// This path has no topological id, so a card counter stands in for it and the sub-device part of
// the identity is 0.
void CManager::QueryLegacyDevices()
{
    base::CSharedComObj<IDeckLinkIterator_v8_0> iterator(decklink::CreateDeckLinkIteratorInstance_v8_0());
    if (!iterator)
        throw decklink::CNotSupported("creating IDeckLinkIterator_v8_0 failed");
    {
        auto information = decklink::Query<IDeckLinkAPIInformation>(
            iterator.Get(), decklink::IID_IDeckLinkAPIInformation, "failed to query interface IDeckLinkAPIInformation");
        std::wstring text;
        decklink::AppendVersionString(text, ApiVersion(information.Get()));
        base::LogRecord(base::CFmtTxt<wchar_t>(L"BlackMagic DeckLink Driver v%0% available (Legacy). BlackMagic "
                                               L"Device (un)plugging detection is not available.")
                            .Arg(text),
                        utils::LogInfo);
    }
    int64_t card = 0;
    std::string previousName;
    int64_t previousSubDevice = std::numeric_limits<int64_t>::max();
    base::CSharedComObj<IDeckLink_v8_0> device;
    while (iterator->Next(device.Receive()) == S_OK && device) {
        try {
            auto attributes = Attributes(device.Get());
            const uint32_t kind = DeviceKind(attributes.Get());
            if (kind == 0)
                continue;
            const std::string name = DevName(device.Get(), attributes.Get());
            const int64_t subDevice = SubDeviceIndex(attributes.Get());
            // A new card begins when the model name changes or the sub-device index does not grow.
            // Example: A/0, A/1, B/0 give cards 1, 1, 2; the first device always counts because
            // previousSubDevice starts at the maximum.
            if (name != previousName || subDevice <= previousSubDevice)
                ++card;
            base::CSharedComObj<IDeckLink> wrapper(new CLegacyDeckLinkWrapper<IDeckLink_v8_0>(device.Get()));
            // Sub-devices of one card share its index.
            AddDevice(wrapper.Get(), name, DeviceId{0, card}, subDevice, kind);
            previousName = name;
            previousSubDevice = subDevice;
        } catch (const std::exception& e) {
            base::LogRecord(base::CFmtTxt<char>("[CBlackMagicDeviceManager] device skipped: %0%").Arg(e.what()),
                            utils::LogWarning);
        }
    }
}

// Private: reached only through Release.
CManager::~CBlackMagicDeviceManager() { UninstallNotifications(); }

// Swapping in the null discovery object makes any later uninstall a no-op on it.
void CManager::UninstallNotifications() noexcept
{
    m_Discovery->UninstallDeviceNotifications();
    m_Discovery = base::CSharedComObj<IDeckLinkDiscovery>::Share(&decklink::CNullDeckLinkDiscovery::Instance());
}

void CManager::AddRef() { ++m_Count; }

// m_Count starts at 1 for the creator's reference.
void CManager::Release()
{
    if (--m_Count == 0)
        delete this;
}

void CManager::OnDeviceArrived(IDeckLink* device) noexcept
{
    OnNotification([&] { DeviceArrived(device); }, "[CBlackMagicDeviceManager] device arrival dropped: %0%",
                   "[CBlackMagicDeviceManager] device arrival dropped: unknown exception");
}

void CManager::OnDeviceRemoved(IDeckLink* device) noexcept
{
    OnNotification([&] { RemoveDevice(device); }, "[CBlackMagicDeviceManager] device removal failed: %0%",
                   "[CBlackMagicDeviceManager] device removal failed: unknown exception");
}

// Nothing the notification throws reaches the card library's thread.
template <class F>
void CManager::OnNotification(F&& handle, const char* format, const char* unknownText) noexcept
{
    utils::OnCallbackThread(3);
    try {
        handle();
    } catch (...) {
        decklink::LogCurrentException(format, unknownText);
    }
}

// Enter and Leave bracket the addition, also when it throws.
void CManager::DeviceArrived(IDeckLink* device)
{
    auto attributes = Attributes(device);
    const uint32_t kind = DeviceKind(attributes.Get());
    if (kind == 0)
        return;
    const std::string name = DevName(device, attributes.Get());
    int64_t topologicalId = 0;
    IDeviceCounter* counter;
    if (TopologicalId(attributes.Get(), topologicalId)) {
        const int64_t subDevice = SubDeviceIndex(attributes.Get());
        const DeviceId id{subDevice, topologicalId};
        counter = m_pCurrentCounter.load();
        counter->Enter();
        try {
            AddDevice(device, name, id, subDevice, kind);
        } catch (...) {
            counter->Leave(id);
            throw;
        }
        counter->Leave(id);
    } else {
        counter = m_pCurrentCounter.load();
        counter->Enter();
        try {
            AddDevice(device, name, kind);
        } catch (...) {
            counter->Leave(name);
            throw;
        }
        counter->Leave(name);
    }
}

void CManager::AddDevice(IDeckLink* device, const std::string& name, uint32_t kind)
{
    AddRecord(device, name, nullptr, 0, kind);
}

void CManager::AddDevice(IDeckLink* device, const std::string& name, const DeviceId& id, int64_t subDevice,
                         uint32_t kind)
{
    AddRecord(device, name, &id, subDevice, kind);
}

// A second arrival of the same object is ignored. With an identity, the number given to it is kept
// in the name's pool, so a card that is unplugged and plugged again gets the same URI. Without
// one, it takes the lowest free number. Example: name "M Duo", index 2, sub-device 1 give prefix +
// "{M Duo}[2]/1".
void CManager::AddRecord(IDeckLink* device, const std::string& name, const DeviceId* id, int64_t subDevice,
                         uint32_t kind)
{
    std::string uri;
    {
        CRwLock::CWrite lock(m_TableLock);
        if (m_Records.count(device))
            return;
        auto pool = m_Pools.emplace(name, CIndexPool()).first;
        unsigned index;
        if (id) {
            auto known = pool->second.indexes.find(*id);
            if (known != pool->second.indexes.end()) {
                index = known->second;
            } else {
                index = pool->second.numbers.AcquireUpper();
                pool->second.indexes.emplace(*id, index);
            }
        } else {
            index = pool->second.numbers.AcquireLowest();
        }
        uri = m_UriPrefix + "{" + name + "}[" + std::to_string(index) + "]/" + Decimal(subDevice);
        m_Records.emplace(device, CDeviceRef{StoreDevice(uri, device), pool, index, id != nullptr});
    }
    // Reported after the write lock is released, so an observer that calls CreateCaptureDevice,
    // which takes the read lock, is not blocked.
    ReportDevicePlugged(uri, kind, name);
}

// A card already known by another object (a driver may report a re-plugged card's new object
// before it removes the old one) is taken over by the newer object: the old object's record goes,
// so its removal later finds nothing. Called with the table lock held.
CManager::DeviceTable::iterator CManager::StoreDevice(const std::string& uri, IDeckLink* device)
{
    auto entry = m_Devices.find(uri);
    if (entry == m_Devices.end())
        return m_Devices.emplace(uri, base::CSharedComObj<IDeckLink>::Share(device)).first;
    m_Records.erase(entry->second.Get());
    entry->second = base::CSharedComObj<IDeckLink>::Share(device);
    return entry;
}

// Objects unknown here, such as one replaced in StoreDevice, are ignored silently. Numbers are
// given back only when there is no identity; numbers tied to an identity stay reserved, so their
// pool is kept.
void CManager::RemoveDevice(IDeckLink* device)
{
    std::string uri;
    {
        CRwLock::CWrite lock(m_TableLock);
        auto record = m_Records.find(device);
        if (record == m_Records.end())
            return;
        // Copied before the erase, which invalidates `record`.
        const CDeviceRef ref = record->second;
        uri = ref.entry->first;
        m_Records.erase(record);
        m_Devices.erase(ref.entry);
        if (!ref.hasId) {
            ref.pool->second.numbers.Release(ref.index);
            if (ref.pool->second.numbers.Ranges().empty() && ref.pool->second.indexes.empty())
                m_Pools.erase(ref.pool);
        }
    }
    ReportDeviceUnplugged(uri);
}

// Observer exceptions are logged and go no further, neither to the callback thread nor to
// construction.
void CManager::ReportDevicePlugged(const std::string& uri, uint32_t kind, const std::string& name)
{
    try {
        const std::wstring wide = base::Utf8ToWide(name);
        m_pObserver->OnDevicePlugged(this, uri.c_str(), kind, wide.c_str());
    } catch (...) {
        decklink::LogCurrentException("mmedia::IDeviceManager::IObserver::OnDevicePlugged failed - %0%",
                                      "mmedia::IDeviceManager::IObserver::OnDevicePlugged failed");
    }
}

void CManager::ReportDeviceUnplugged(const std::string& uri)
{
    try {
        m_pObserver->OnDeviceUnplugged(uri.c_str());
    } catch (...) {
        decklink::LogCurrentException("mmedia::IDeviceManager::IObserver::OnDeviceUnplugged failed - %0%",
                                      "mmedia::IDeviceManager::IObserver::OnDeviceUnplugged failed");
    }
}

const CManager::DeviceTable::value_type& CManager::Entry(const char* uri) const
{
    // A null URI is looked up as the empty string; no stored URI is empty, as each one contains
    // "{".
    auto entry = m_Devices.find(uri ? uri : "");
    if (entry == m_Devices.end())
        throw CDeviceNotExist();
    return *entry;
}

ICaptureDevice* CManager::CreateCaptureDevice(const char* uri)
{
    // The read lock is held while the device is created, so RemoveDevice cannot erase the entry
    // being used.
    CRwLock::CRead lock(m_TableLock);
    return (this->*m_CaptureFactory)(Entry(uri));
}

IStreamingDevice* CManager::CreateStreamingDevice(const char* uri)
{
    CRwLock::CRead lock(m_TableLock);
    return (this->*m_OutputFactory)(Entry(uri));
}

ICaptureDevice* CManager::CreateCurrentCapture(const DeviceTable::value_type& entry)
{
    // Only this factory passes true, asking for our frame allocator.
    return new CBlackMagicCaptureDevice(entry.first, entry.second, true);
}

ICaptureDevice* CManager::CreateAdaptedCapture(const DeviceTable::value_type& entry)
{
    // Each capture gets its own adapter around the stored object; the table keeps the bare object.
    base::CSharedComObj<IDeckLink> adapter(new CLegacyDeckLinkWrapper<IDeckLink>(entry.second.Get()));
    return new CBlackMagicCaptureDevice(entry.first, adapter, false);
}

ICaptureDevice* CManager::CreateStoredCapture(const DeviceTable::value_type& entry)
{
    return new CBlackMagicCaptureDevice(entry.first, entry.second, false);
}

IStreamingDevice* CManager::CreateCurrentOutput(const DeviceTable::value_type& entry)
{
    return new CBlackMagicStreamingDevice(entry.first, entry.second);
}

IStreamingDevice* CManager::CreateAdaptedOutput(const DeviceTable::value_type& entry)
{
    base::CSharedComObj<IDeckLink> adapter(new CLegacyDeckLinkWrapper<IDeckLink>(entry.second.Get()));
    return new CBlackMagicStreamingDevice(entry.first, adapter);
}

} // namespace mmedia
