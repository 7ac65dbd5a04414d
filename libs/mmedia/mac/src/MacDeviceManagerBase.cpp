/*
 * Shared core of the Mac device managers. The kind record supplies the URI prefix, manager name,
 * media kind, list function, name lookup and device factory. CMacDeviceMap tracks the known
 * devices and reports to the observer. MacDeviceNotifier reports hot-plug events, which the base
 * forwards to the map by uid.
 */
#include "mac/MacDeviceManagerBase.h"

#include "CMacDeviceMap.h"
#include "MacDeviceNotifier.h"

#include <base/TextConv.h>

#include <stdexcept>

MacDeviceManagerBase::MacDeviceManagerBase(mmedia::IDeviceManager::IObserver* observer, SDeviceKind kind)
    : m_Kind(std::move(kind)), m_Devices(new CMacDeviceMap(*this, observer, m_Kind.uriPrefix, m_Kind.managerName))
{
    m_Notifier.reset(new MacDeviceNotifier(this, m_Kind.mediaKind));
    // The scan runs last, once both the map and the notifier exist.
    m_Devices->Scan(m_Kind.list());
}

// The notifier goes first, so no connect or disconnect report reaches the map while members are
// destroyed.
MacDeviceManagerBase::~MacDeviceManagerBase() { m_Notifier.reset(); }

void MacDeviceManagerBase::Release()
{
    if (m_RefCount.fetch_sub(1) <= 1)
        delete this;
}

void MacDeviceManagerBase::AddRef() { m_RefCount.fetch_add(1); }

mmedia::ICaptureDevice* MacDeviceManagerBase::CreateCaptureDevice(const char* uri)
{
    // The map turns the URI into a uid, and the kind's factory builds the device for it.
    return m_Kind.create(m_Devices->Find(uri).uid);
}

mmedia::IStreamingDevice* MacDeviceManagerBase::CreateStreamingDevice(const char*)
{
    // Mac managers offer inputs only, so this always throws.
    throw std::runtime_error(base::WideToUtf8(m_Kind.managerName) + ": no output devices");
}

void MacDeviceManagerBase::OnDeviceDisconnected(const std::wstring& uid)
{
    m_Devices->OnDisconnected(uid, m_Kind.nameOf(uid));
}

void MacDeviceManagerBase::OnDeviceConnected(const std::wstring& uid)
{
    m_Devices->OnConnected(uid, m_Kind.nameOf(uid));
}
