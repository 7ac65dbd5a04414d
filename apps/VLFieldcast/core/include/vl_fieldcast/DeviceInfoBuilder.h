#pragma once

#include <cstdint>

#include "mmedia/ICaptureDevice.h"
#include "mmedia/IDeviceManager.h"
#include "vl_fieldcast/SDeviceInfo.h"

namespace vl_fieldcast {

// The kind of the devices a manager reports, by its type: display, camera, audio input, and
// capture card for any other manager (a null one included).
int DeviceKindOf(const mmedia::IDeviceManager* manager);

// Fills `info` for an opened device of `kind`: inputs, audio sources and media types, then the
// default selection. Throws what the device throws.
void DescribeDevice(int kind, mmedia::ICaptureDevice& device, const char* uri, const wchar_t* name, SDeviceInfo& info);

// Opens the device through `manager` and describes it; false (and nothing reported) when the
// device cannot be opened or queried.
bool BuildDeviceInfo(mmedia::IDeviceManager* manager, const char* uri, const wchar_t* name, SDeviceInfo& info);

// Sets the three selection indices and the channel choice to the best media type for 1280 x 720
// at 16:9; leaves them when nothing scores.
void ChooseDefaultSelection(SDeviceInfo& info);

// The score of a media type against the targets; larger is better.
uint64_t ScoreMediaType(const MediaVideoFormat& video, const MediaAudioFormat& audio, const MediaVideoFormat& target,
                        const MediaAudioFormat& targetAudio, bool scoreAudio);

} // namespace vl_fieldcast
