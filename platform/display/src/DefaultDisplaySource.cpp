/*
 * Picks the display source. A source installed by a test with CScopedDisplaySource comes first.
 * Otherwise each call creates a new X11 source, and when no X server answers, it logs a warning
 * and returns a source with no screens. g_Mutex guards g_Installed, which scoped installs swap in
 * and restore, so nested scopes must end in reverse order.
 */
#include "display_platform/DisplaySource.h"
#include "display_platform/DisplaySourceTesting.h"

#include <base/FmtTxt.h>
#include <utils/CWLogManager.h>

#include <stdexcept>

#include <mutex>
#include <utility>

namespace display_platform {

namespace {

std::mutex g_Mutex;
std::shared_ptr<IDisplaySource> g_Installed;

// The screens of a machine without a display server: none.
class CNoDisplaySource final : public IDisplaySource {
public:
    std::vector<SScreen> GetScreens() override { return {}; }
    std::unique_ptr<IScreenGrabber> OpenGrabber() override { throw std::runtime_error("no display server"); }
    std::unique_ptr<IReconfigurationWatch> Watch(ReconfigurationCallback) override
    {
        // Returns a watch that never reports; destroying it does nothing.
        return std::make_unique<IReconfigurationWatch>();
    }
};

} // namespace

std::shared_ptr<IDisplaySource> DefaultDisplaySource()
{
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        if (g_Installed)
            return g_Installed;
    }
    try {
        // The result is not cached, so each call without an installed source opens a new
        // connection.
        return CreateX11DisplaySource();
    } catch (const std::exception& e) {
        const auto text = base::CFmtTxt<char>("[DisplaySource] no displays: %0%").Arg(e.what()).Str();
        utils::LogWrite(utils::LogWarning, text.data(), text.size());
        return std::make_shared<CNoDisplaySource>();
    }
}

} // namespace display_platform

namespace display_testing {

CScopedDisplaySource::CScopedDisplaySource(std::shared_ptr<display_platform::IDisplaySource> source)
{
    std::lock_guard<std::mutex> lock(display_platform::g_Mutex);
    // The previous source is kept so the destructor can put it back.
    m_Previous = std::exchange(display_platform::g_Installed, std::move(source));
}

CScopedDisplaySource::~CScopedDisplaySource()
{
    std::lock_guard<std::mutex> lock(display_platform::g_Mutex);
    display_platform::g_Installed = std::move(m_Previous);
}

} // namespace display_testing
