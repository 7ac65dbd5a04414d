#pragma once

#include <string>

// The loopback driver: a system audio device of this name whose unique ids begin with the prefix.
constexpr const wchar_t* kSoundtapDeviceName = L"VelmoraSoundtap";
constexpr const char* kSoundtapUidPrefix = "com_VelmoraMixdesk_driver_";

// "was://" and the unique id of the system's default audio input; "was://" alone when there is
// none.
std::string GetDefaultAudioDeviceUri();
// Whether an audio input is named as the loopback driver.
bool IsSoundtapDevicePresent();
// The UTF-8 unique id of the first such input; empty when there is none.
std::string GetSoundtapDeviceUid();
