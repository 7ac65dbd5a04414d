#pragma once

#include "X11Connection.h"
#include "display_platform/DisplaySource.h"

#include <utils/CThread.h>

#include <string>

namespace display_platform {

// Waits for RandR screen changes on a connection and thread of its own and reports each.
class CX11ReconfigurationWatch final : public IReconfigurationWatch {
public:
    // Throws std::runtime_error when the server lacks RandR or the thread cannot start.
    CX11ReconfigurationWatch(const std::string& displayName, ReconfigurationCallback callback);
    ~CX11ReconfigurationWatch() override;

private:
    static void Loop(void* watch);
    // Reports the screen changes that have arrived.
    void Drain();

    CDisplayPtr m_Display;
    ReconfigurationCallback m_Callback;
    int m_EventBase = 0;
    int m_Wake[2] = {-1, -1}; // a byte written to [1] ends the loop
    utils::CThread m_Thread;  // last member: joined first
};

} // namespace display_platform
