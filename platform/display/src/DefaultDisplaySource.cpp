#include "display_platform/DisplaySource.h"
#include "display_platform/DisplaySourceTesting.h"

#include <mutex>
#include <utility>

namespace display_platform {

namespace {

std::mutex g_Mutex;
std::shared_ptr<IDisplaySource> g_Installed;

} // namespace

std::shared_ptr<IDisplaySource> DefaultDisplaySource()
{
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        if (g_Installed)
            return g_Installed;
    }
    return CreateX11DisplaySource();
}

} // namespace display_platform

namespace display_testing {

CScopedDisplaySource::CScopedDisplaySource(std::shared_ptr<display_platform::IDisplaySource> source)
{
    std::lock_guard<std::mutex> lock(display_platform::g_Mutex);
    m_Previous = std::exchange(display_platform::g_Installed, std::move(source));
}

CScopedDisplaySource::~CScopedDisplaySource()
{
    std::lock_guard<std::mutex> lock(display_platform::g_Mutex);
    display_platform::g_Installed = std::move(m_Previous);
}

} // namespace display_testing
