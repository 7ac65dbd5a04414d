#pragma once

#include <vl_fieldcast/SDeviceInfo.h>

#include <map>
#include <memory>
#include <string>

// The core's device records by device id.
using FieldcastDeviceMap = std::map<std::string, std::shared_ptr<vl_fieldcast::SDeviceInfo>>;

// Each input keeps the audio choice last made with it. Store copies the device's flat selection
// into the tree along its chosen input; Apply copies the tree back into the flat selection. Both
// stop at the first missing entry, keeping what they wrote before it.
void StoreDefaultSelection(const std::string& id, FieldcastDeviceMap& devices);
void ApplyDefaultSelection(const std::string& id, FieldcastDeviceMap& devices);
