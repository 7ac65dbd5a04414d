#pragma once

#include "tray/ISettingsWindow.h"

// The stored choices of the devices (the settings record's device entries) and the running device
// records, kept in step. Audio inputs (kind 1) never have stored choices.

// Copies a running device's choices into its stored entry, made when new; stored inputs, audio
// sources and formats that the device lacks stay. Nothing for a device without name or id.
void StoreDeviceSettings(vl_fieldcast_settings::SFieldcastSettings& settings, const vl_fieldcast::SDeviceInfo& device);

// The reverse, into the records of the map: a device seen for the first time is stored as it is;
// a capture card takes stored inputs, sources and formats only where it has them.
void ApplyStoredDeviceSettings(vl_fieldcast_settings::SFieldcastSettings& settings, DeviceMap& devices);

// After a device was plugged or unplugged: the current selections become the defaults, the stored
// choices are applied, and the selections are taken from the defaults again.
void RefreshStoredSelection(vl_fieldcast_settings::SFieldcastSettings& settings, DeviceMap& devices);
