#pragma once

#include "mac/BaseDeviceNotifier.h"

#include "AVFDeviceNotifierMac.h"

// The notifier a Mac device manager owns: reports connected and disconnected devices of one
// media kind (0 audio, 1 video) by unique id.
class MacDeviceNotifier final : public BaseDeviceNotifier {
public:
    MacDeviceNotifier(BaseDeviceNotifier::IObserver* observer, int mediaKind);
    ~MacDeviceNotifier() override;

    std::wstring GetText() const override { return std::wstring(); }
    void Report(bool connected, const std::wstring& uid);

private:
    BaseDeviceNotifier::IObserver* const m_Observer;
    AVFDeviceNotifierMac m_Notifier;
};
