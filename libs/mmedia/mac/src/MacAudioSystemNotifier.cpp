/*
 * Forwards default input changes from the audio system to an observer through a private listener;
 * Create is the only way to build the notifier.
 */
#include "mac/MacAudioSystemNotifier.h"

#include <audio/AudioSystem.h>
#include <utils/CWLogManager.h>

#include <stdexcept>
#include <string>

class MacAudioSystemNotifier::CListener final : private audio::IDefaultInputObserver {
public:
    explicit CListener(IObserver* observer) : m_Observer(observer)
    {
        // A failed watch is logged as a warning instead of thrown, so the notifier is still built
        // but never reports.
        try {
            m_Watch = audio::System().WatchDefaultInput(*this);
        } catch (const std::exception& error) {
            const std::string text = std::string("[MacAudioSystemNotifier] no default input reports: ") + error.what();
            utils::LogWrite(utils::LogWarning, text.data(), text.size());
        }
    }

private:
    void OnDefaultInputChanged() override
    {
        // A null observer is accepted and the change is ignored.
        if (m_Observer)
            m_Observer->OnDefaultInputDeviceChanged();
    }

    IObserver* const m_Observer;
    std::unique_ptr<audio::IWatch> m_Watch; // last: ends before the rest goes
};

std::unique_ptr<MacAudioSystemNotifier> MacAudioSystemNotifier::Create(IObserver* observer)
{
    return std::unique_ptr<MacAudioSystemNotifier>(new MacAudioSystemNotifier(observer));
}

MacAudioSystemNotifier::MacAudioSystemNotifier(IObserver* observer) : m_Listener(new CListener(observer)) {}

MacAudioSystemNotifier::~MacAudioSystemNotifier() = default;
