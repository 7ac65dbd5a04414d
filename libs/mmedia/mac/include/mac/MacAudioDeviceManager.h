#pragma once

#include "mac/MacDeviceManagerBase.h"

// The manager of the "was" scheme: lists the audio inputs when it is built, reports inputs that
// appear and disappear, and creates their capture devices.
class MacAudioDeviceManager final : public MacDeviceManagerBase {
public:
    struct AudioCaptureDevice {
        std::wstring name;
        std::wstring uid;
    };

    // Reports every input to the observer (which may be null) before it returns.
    explicit MacAudioDeviceManager(mmedia::IDeviceManager::IObserver* observer);

    // Whether the input of a known URI belongs to a capture card.
    bool IsBlackmagicDevice(const char* uri) const;

private:
    ~MacAudioDeviceManager() override = default;
};
