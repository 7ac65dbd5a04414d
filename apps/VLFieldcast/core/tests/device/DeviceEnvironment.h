/*
 * Sets up the simulated hardware the device tests run against, plus small synchronisation helpers
 * they share. CDeviceEnvironment installs a fake display source with one screen, points the card
 * API at the simulator library and plugs one simulated card on request. The simulator is reset on
 * entry and exit so that cards do not carry over between environments. CPlugRecorder collects plug
 * reports under a mutex, and CWaiter lets a test block until state written by callback threads
 * satisfies a predicate.
 */
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "decklink/DeckLinkApiBindingTesting.h"
#include "decklink_sim/SimDeckLink.h"
#include "display_platform/CFakeDisplaySource.h"
#include "display_platform/DisplaySourceTesting.h"
#include "mac/SimulatedDevicesTesting.h"
#include "mmedia/IDeviceManager.h"

namespace fieldcast_test {

constexpr uint32_t kWaitMs = 10000;

// A picture mode of the simulated card: 64 x 4 pixels, 25 frames a second.
inline decklink_sim::SDisplayModeSpec CardMode()
{
    decklink_sim::SDisplayModeSpec mode;
    mode.code = decklink::kModeHD1080p25;
    mode.name = u"1080p25";
    mode.width = 64;
    mode.height = 4;
    // 1000 / 25000 gives 40 ms a frame, the 25 frames a second of the name; 64 x 4 keeps each
    // simulated frame at 256 pixels.
    mode.frameDuration = 1000;
    mode.timeScale = 25000;
    mode.pixelFormats = {decklink::kFormat8BitYUV};
    return mode;
}

// Every kind of device, simulated: one screen, the simulated camera and audio inputs, and one
// capture card when asked.
class CDeviceEnvironment {
public:
    // m_Screens is declared before m_Installed, so it is built first and m_Installed receives the
    // finished source; swapping the two fields would hand it an empty pointer.
    explicit CDeviceEnvironment(bool card = true)
        : m_Screens(std::make_shared<display_platform::CFakeDisplaySource>()), m_Installed(m_Screens)
    {
        display_platform::SScreen screen;
        screen.id = 7;
        screen.name = "Main";
        screen.width = 64;
        screen.height = 48;
        screen.refreshHz = 60.0;
        m_Screens->SetScreens({screen});
        // The id 7 matches the SScreen above, and 64 * 4 = 256 fits a row of 64 pixels at four
        // bytes each.
        m_Screens->SetPicture(7, 64, 48, 64 * 4, 0x00336699);
        // The library path is set before the simulator is used, and Reset clears any cards left
        // from an earlier environment before this one plugs its own.
        decklink_testing::SetApiLibraryPath(VL_DECKLINK_SIM_PATH);
        decklink_sim::CSimDeckLink::Instance().Reset();
        if (card) {
            decklink_sim::SCardSpec spec;
            spec.modelName = "DeckLink Sim";
            spec.displayModes = {CardMode()};
            m_Card = decklink_sim::CSimDeckLink::Instance().Plug(spec);
        }
    }
    ~CDeviceEnvironment() { decklink_sim::CSimDeckLink::Instance().Reset(); }

    display_platform::CFakeDisplaySource& Screens() { return *m_Screens; }
    // Null when the environment was built with card set to false.
    decklink_sim::CSimCard* Card() { return m_Card; }
    mac_testing::CSimulatedDevices& Simulated() { return m_Devices; }

private:
    std::shared_ptr<display_platform::CFakeDisplaySource> m_Screens;
    display_testing::CScopedDisplaySource m_Installed;
    mac_testing::CSimulatedDevices m_Devices;
    decklink_sim::CSimCard* m_Card = nullptr;
};

// Records the plug reports.
class CPlugRecorder : public mmedia::IDeviceManager::IObserver {
public:
    struct SPlug {
        mmedia::IDeviceManager* manager;
        std::string uri;
        std::wstring name;
    };
    // The manager may call this off the test thread, so appends happen under m_Mutex; the unsigned
    // argument is ignored.
    void OnDevicePlugged(mmedia::IDeviceManager* manager, const char* uri, unsigned, const wchar_t* name) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        plugged.push_back({manager, uri, name});
    }
    void OnDeviceUnplugged(const char*) override {}

    // Returns the first report in plug order whose uri begins with prefix. A uri shorter than the
    // prefix never matches, and an empty prefix matches the first report. The pointer refers into
    // plugged.
    const SPlug* Find(const std::string& prefix)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        for (const SPlug& plug : plugged)
            if (plug.uri.compare(0, prefix.size(), prefix) == 0)
                return &plug;
        return nullptr;
    }

    std::vector<SPlug> plugged;

private:
    std::mutex m_Mutex;
};

// Waits on a predicate over state the caller guards with Lock, with a bounded time; the
// predicate is also checked every few milliseconds for state that changes without Change.
class CWaiter {
public:
    // pred runs with m_Mutex held, so it must not call Change or Lock, which would lock the
    // non-recursive mutex twice. The 5 ms wait bounds how late a change made without Change is
    // noticed. Returns false once ms have passed, 10000 by default.
    template <class Pred>
    bool WaitFor(Pred pred, uint32_t ms = kWaitMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::unique_lock<std::mutex> lock(m_Mutex);
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            m_Cond.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }
    // The notify follows the unlock, so woken waiters can take the mutex at once.
    template <class F>
    void Change(F change)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            change();
        }
        m_Cond.notify_all();
    }
    // Lets a test read recorded state while callbacks may still be writing it.
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_Mutex); }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Cond;
};

} // namespace fieldcast_test
