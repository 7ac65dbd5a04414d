#pragma once

#include "tray/ISettingsWindow.h"

// A device's audio selection moves between its flat form (the selected audio source, format,
// automatic-format flag and channels the core reads) and the input it was made with.

// Flat form into the tree along the selected input; stops where the tree lacks a key.
void StoreDefaultSelection(const std::string& id, DeviceMap& devices);

// Tree into the flat form along the selected input; stops where the tree lacks a key.
void ApplyDefaultSelection(const std::string& id, DeviceMap& devices);
