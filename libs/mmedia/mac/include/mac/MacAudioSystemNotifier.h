#pragma once

#include <memory>

namespace audio {
class IWatch;
}

// Listens for changes of the system's default audio input from Create until destruction;
// destruction returns once no report runs.
class MacAudioSystemNotifier {
public:
    class IObserver {
    public:
        // Runs on the audio layer's notification thread.
        virtual void OnDefaultInputDeviceChanged() = 0;

    protected:
        ~IObserver() = default;
    };

    static std::unique_ptr<MacAudioSystemNotifier> Create(IObserver* observer);
    virtual ~MacAudioSystemNotifier();

private:
    class CListener;
    explicit MacAudioSystemNotifier(IObserver* observer);

    std::unique_ptr<CListener> m_Listener;
};
