#pragma once

#include "mac/BaseDeviceNotifier.h"

#include <mmedia/IDeviceManager.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CMacDeviceMap;

// What the camera and audio-input managers share: the device table keyed by URI, filled by a
// scan at construction and kept by the hot-plug notifier, and the device creation.
class MacDeviceManagerBase : public mmedia::ISharedDeviceManager, private BaseDeviceNotifier::IObserver {
public:
    void Release() override;
    // A new device on every call; std::runtime_error naming the URI when it is not listed.
    mmedia::ICaptureDevice* CreateCaptureDevice(const char* uri) override;
    // Always std::runtime_error: these devices have no outputs.
    mmedia::IStreamingDevice* CreateStreamingDevice(const char* uri) override;
    void AddRef() override;

    // 1 for cameras, 0 for audio inputs; answered also while a derived manager is being built
    // and reports its first devices.
    int MediaKind() const { return m_Kind.mediaKind; }

protected:
    struct SDeviceKind {
        const char* uriPrefix;                                                    // scheme and "://"
        const wchar_t* managerName;                                               // for log records and errors
        int mediaKind;                                                            // of the notifier: 0 audio, 1 video
        std::function<std::vector<std::pair<std::wstring, std::wstring>>()> list; // {uid, name}
        std::function<std::wstring(const std::wstring& uid)> nameOf;
        std::function<mmedia::ICaptureDevice*(const std::wstring& uid)> create;
    };

    // Reports every device to the observer (which may be null) before it returns.
    MacDeviceManagerBase(mmedia::IDeviceManager::IObserver* observer, SDeviceKind kind);
    // No hot-plug report runs once the notifier is gone, which goes first.
    virtual ~MacDeviceManagerBase();

    const CMacDeviceMap& Devices() const { return *m_Devices; }

private:
    void OnDeviceDisconnected(const std::wstring& uid) override;
    void OnDeviceConnected(const std::wstring& uid) override;

    std::atomic<int64_t> m_RefCount{1};
    const SDeviceKind m_Kind;
    std::unique_ptr<CMacDeviceMap> m_Devices;
    std::unique_ptr<BaseDeviceNotifier> m_Notifier;
};
