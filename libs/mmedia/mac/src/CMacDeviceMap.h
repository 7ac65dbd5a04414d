#pragma once

#include <mmedia/IDeviceManager.h>
#include <utils/CMutex.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The device table of a Mac device manager, keyed by URI: the scan at construction, the
// hot-plug reports and the lookups, each under the table's lock; the observer is called with no
// lock held.
class CMacDeviceMap {
public:
    struct SRecord {
        std::wstring name;
        std::wstring uid;
    };

    // `uriPrefix` is the scheme and "://"; `managerName` names the manager in log records.
    CMacDeviceMap(mmedia::IDeviceManager& owner, mmedia::IDeviceManager::IObserver* observer, const char* uriPrefix,
                  const wchar_t* managerName);

    // Enters and reports the devices listed as {uid, name}, in unique-id order.
    void Scan(const std::vector<std::pair<std::wstring, std::wstring>>& devices);
    void OnConnected(const std::wstring& uid, const std::wstring& name);
    void OnDisconnected(const std::wstring& uid, const std::wstring& name);

    // The record of a URI; std::runtime_error naming the URI when it is not in the table.
    SRecord Find(const char* uri) const;
    // Whether the URI is in the table and its record satisfies the test.
    bool Test(const char* uri, const std::function<bool(const SRecord&)>& test) const;
    std::string UriOf(const std::wstring& uid) const;

private:
    void Log(const wchar_t* event, const SRecord& record) const;

    mmedia::IDeviceManager& m_Owner;
    mmedia::IDeviceManager::IObserver* const m_Observer;
    const char* const m_UriPrefix;
    const wchar_t* const m_ManagerName;
    std::map<std::string, SRecord> m_Devices;
    mutable utils::CMutex m_Lock;
};
