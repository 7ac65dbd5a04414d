#pragma once

#include "X11Connection.h"
#include "display_platform/DisplaySource.h"

#include <mutex>
#include <string>

namespace display_platform {

// The screens of one X server: enumeration over a connection of its own (one caller at a
// time), a new connection per grabber and per reconfiguration watch.
class CX11DisplaySource final : public IDisplaySource {
public:
    explicit CX11DisplaySource(const char* displayName);

    std::vector<SScreen> GetScreens() override;
    std::unique_ptr<IScreenGrabber> OpenGrabber() override;
    std::unique_ptr<IReconfigurationWatch> Watch(ReconfigurationCallback callback) override;

private:
    std::string m_Name;
    std::mutex m_Mutex;
    CDisplayPtr m_Display;
};

} // namespace display_platform
