/*
 * Lists the X server's screens over one shared connection. Grabbers and reconfiguration watches
 * each open their own connection by the stored display name, where an empty name means the
 * process's display.
 */
#include "CX11DisplaySource.h"

#include "CX11ReconfigurationWatch.h"
#include "CX11ScreenGrabber.h"
#include "X11Monitors.h"

namespace display_platform {

CX11DisplaySource::CX11DisplaySource(const char* displayName)
    : m_Name(displayName ? displayName : ""), m_Display(OpenDisplay(displayName))
{
}

std::vector<SScreen> CX11DisplaySource::GetScreens()
{
    // The shared connection is used by one caller at a time. Passing true makes ReadScreens fetch
    // names and refresh rates.
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<SScreen> screens;
    for (const SX11Screen& s : ReadScreens(m_Display.get(), true))
        screens.push_back(s.screen);
    return screens;
}

std::unique_ptr<IScreenGrabber> CX11DisplaySource::OpenGrabber() { return std::make_unique<CX11ScreenGrabber>(m_Name); }

std::unique_ptr<IReconfigurationWatch> CX11DisplaySource::Watch(ReconfigurationCallback callback)
{
    return std::make_unique<CX11ReconfigurationWatch>(m_Name, std::move(callback));
}

std::shared_ptr<IDisplaySource> CreateX11DisplaySource(const char* displayName)
{
    return std::make_shared<CX11DisplaySource>(displayName);
}

} // namespace display_platform
