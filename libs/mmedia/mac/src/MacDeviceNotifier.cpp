/*
 * Relays connect and disconnect reports by uid to the observer, for audio devices when mediaKind
 * is 0 and video devices otherwise.
 */
#include "MacDeviceNotifier.h"

MacDeviceNotifier::MacDeviceNotifier(BaseDeviceNotifier::IObserver* observer, int mediaKind)
    : m_Observer(observer), m_Notifier(*this, mediaKind == 0 ? camera::EMediaKind::Audio : camera::EMediaKind::Video)
{
}

// Observing stops before any member is destroyed, so no Report runs during destruction.
MacDeviceNotifier::~MacDeviceNotifier() { m_Notifier.StopObserving(); }

void MacDeviceNotifier::Report(bool connected, const std::wstring& uid)
{
    if (!m_Observer)
        return;
    if (connected)
        m_Observer->OnDeviceConnected(uid);
    else
        m_Observer->OnDeviceDisconnected(uid);
}
