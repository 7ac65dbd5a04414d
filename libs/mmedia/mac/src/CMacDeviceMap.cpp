/*
 * Keeps the table from URI to {name, uid}. Scan and the hot-plug handlers fill and empty it and
 * tell the observer, while Find and Test read it for the managers. Each URI is the manager's
 * prefix followed by the UTF-8 unique id.
 */
#include "CMacDeviceMap.h"

#include "LogText.h"

#include <base/FmtTxt.h>
#include <base/TextConv.h>
#include <mmedia/DeviceFormats.h>
#include <utils/CWLogManager.h>

#include <stdexcept>

CMacDeviceMap::CMacDeviceMap(mmedia::IDeviceManager& owner, mmedia::IDeviceManager::IObserver* observer,
                             const char* uriPrefix, const wchar_t* managerName)
    : m_Owner(owner), m_Observer(observer), m_UriPrefix(uriPrefix), m_ManagerName(managerName)
{
}

std::string CMacDeviceMap::UriOf(const std::wstring& uid) const { return m_UriPrefix + base::WideToUtf8(uid); }

// The manager name and the event go into the format text itself; the name and uid are escaped and
// passed as arguments.
void CMacDeviceMap::Log(const wchar_t* event, const SRecord& record) const
{
    const std::wstring format = std::wstring(m_ManagerName) + L": device " + event + L" %0% %1%";
    base::CFmtTxt<wchar_t> text(format.c_str());
    text.Arg(EscapeForLog(record.name)).Arg(EscapeForLog(record.uid));
    base::LogRecord(text, utils::LogInfo);
}

void CMacDeviceMap::Scan(const std::vector<std::pair<std::wstring, std::wstring>>& devices)
{
    // Collecting into a map drops duplicate uids, keeping the last name given, and orders the
    // entries by uid.
    std::map<std::wstring, std::wstring> found;
    for (const auto& device : devices)
        found[device.first] = device.second;
    for (const auto& device : found) {
        const SRecord record{device.second, device.first};
        const std::string uri = UriOf(record.uid);
        {
            utils::CAutoLock<utils::CMutex> lock(m_Lock);
            // emplace keeps any record already stored under this URI, and the log and report
            // follow either way; OnConnected below behaves the same.
            m_Devices.emplace(uri, record);
            Log(L"fount", record);
        }
        if (m_Observer)
            m_Observer->OnDevicePlugged(&m_Owner, uri.c_str(), mmedia::DEVICE_KIND_CAPTURE, record.name.c_str());
    }
}

void CMacDeviceMap::OnConnected(const std::wstring& uid, const std::wstring& name)
{
    const SRecord record{name, uid};
    const std::string uri = UriOf(uid);
    {
        utils::CAutoLock<utils::CMutex> lock(m_Lock);
        m_Devices.emplace(uri, record);
        Log(L"Appear", record);
    }
    if (m_Observer)
        m_Observer->OnDevicePlugged(&m_Owner, uri.c_str(), mmedia::DEVICE_KIND_CAPTURE, record.name.c_str());
}

void CMacDeviceMap::OnDisconnected(const std::wstring& uid, const std::wstring& name)
{
    const SRecord record{name, uid};
    const std::string uri = UriOf(uid);
    bool found = false;
    {
        utils::CAutoLock<utils::CMutex> lock(m_Lock);
        auto entry = m_Devices.find(uri);
        if (entry != m_Devices.end()) {
            m_Devices.erase(entry);
            Log(L"Lost", record);
            found = true;
        }
    }
    // Only a URI that was in the table is reported, so an unknown or repeated disconnect stays
    // silent.
    if (found && m_Observer)
        m_Observer->OnDeviceUnplugged(uri.c_str());
}

CMacDeviceMap::SRecord CMacDeviceMap::Find(const char* uri) const
{
    // A null URI is looked up as empty only to build the message; it always throws.
    const std::string key = uri ? uri : "";
    utils::CAutoLock<utils::CMutex> lock(m_Lock);
    auto entry = m_Devices.find(key);
    if (!uri || entry == m_Devices.end())
        throw std::runtime_error(base::WideToUtf8(std::wstring(m_ManagerName)) + ": unknown device URI \"" +
                                 base::WideToUtf8(EscapeForLog(key)) + "\"");
    // A copy is returned, so the caller keeps it after the lock is released.
    return entry->second;
}

bool CMacDeviceMap::Test(const char* uri, const std::function<bool(const SRecord&)>& test) const
{
    if (!uri)
        return false;
    // The test runs with the table's lock held.
    utils::CAutoLock<utils::CMutex> lock(m_Lock);
    auto entry = m_Devices.find(uri);
    return entry != m_Devices.end() && test(entry->second);
}
