#pragma once

#include "display/DisplayConfiguration.h"

#include <display_platform/DisplaySource.h>
#include <utils/CMutex.h>

#include <memory>

// The display list read from the platform's screens, the main display first.
class DisplayConfigurationMac final : public DisplayConfiguration {
public:
    // Reads the list at once. `flag` has no effect.
    explicit DisplayConfigurationMac(
        bool flag, std::shared_ptr<display_platform::IDisplaySource> source = display_platform::DefaultDisplaySource());

    DisplayConfig GetDisplay(const std::wstring& id) override;
    void Update() override;
    std::vector<DisplayConfig> GetDisplays() override;

    const std::shared_ptr<display_platform::IDisplaySource>& Source() const { return m_Source; }

private:
    std::shared_ptr<display_platform::IDisplaySource> m_Source;
    utils::CMutex m_Mutex;
    std::vector<DisplayConfig> m_Displays;
};
