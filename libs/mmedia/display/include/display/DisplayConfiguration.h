#pragma once

#include <utils/CRetainableBase.h>

#include <cstdint>
#include <string>
#include <vector>

// The list of the machine's displays.
class DisplayConfiguration : public utils::CRetainableBase {
public:
    struct DisplayConfig {
        int32_t reserved0 = 0;
        uint32_t displayId = 0;
        uint32_t captureDisplayId = 0; // the display the grabber captures
        int32_t reserved1 = 0;
        std::wstring name; // product name, or "Monitor"
        std::wstring id;   // displayId as a signed decimal number
        int32_t x = 0;     // left edge; origin at the main display's lower left
        int32_t y = 0;     // bottom edge, y upwards
        int32_t width = 0;
        int32_t height = 0;
        int32_t rateNumerator = 0; // refresh rate in Hz times 1000, 0 when unknown
        int32_t rateDenominator = 1000;

        bool operator==(const DisplayConfig& other) const;
        bool operator!=(const DisplayConfig& other) const { return !(*this == other); }
    };

    // The first display whose id is `id`; throws std::runtime_error "Device Not Found".
    virtual DisplayConfig GetDisplay(const std::wstring& id) = 0;
    // Reads the list again from the platform.
    virtual void Update() = 0;
    virtual std::vector<DisplayConfig> GetDisplays() = 0;
};
