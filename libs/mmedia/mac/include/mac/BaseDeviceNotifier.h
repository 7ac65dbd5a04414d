#pragma once

#include <string>

// The platform-neutral base of device notifiers: observing runs from construction until
// destruction, and destruction returns once no report runs.
class BaseDeviceNotifier {
public:
    class IObserver {
    public:
        virtual void OnDeviceDisconnected(const std::wstring& uid) = 0;
        virtual void OnDeviceConnected(const std::wstring& uid) = 0;

    protected:
        ~IObserver() = default;
    };

    virtual ~BaseDeviceNotifier() = default;
    virtual std::wstring GetText() const = 0;
};
