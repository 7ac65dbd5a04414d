#pragma once

#include "v4e/v4e.h"

#include <cstddef>
#include <string>
#include <vector>

namespace v4e_detail {

// One named setting: a 32-bit field of the settings record.
struct SSettingName {
    std::string name;
    size_t offset;
    bool hex; // read and written as "0x%x"
};

// Every named setting, in the order in which a name prefix selects them.
const std::vector<SSettingName>& SettingNames();

int32_t& Field(v4e_settings_t& settings, const SSettingName& entry);
int32_t Field(const v4e_settings_t& settings, const SSettingName& entry);

} // namespace v4e_detail
