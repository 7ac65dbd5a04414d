#include "mac/MacAudioDeviceManager.h"

#include "AVFCaptureDevice.h"
#include "CMacDeviceMap.h"
#include "MacAudioCaptureDevice.h"
#include "MacDeviceNotifier.h"

#include <stdexcept>

namespace {

std::vector<CMacDeviceMap::SRecord> ListInputs() {
    std::vector<CMacDeviceMap::SRecord> inputs;
    for (const audio::SAudioInput& input : audio::System().ListInputs())
        inputs.push_back({input.name, input.uid});
    return inputs;
}

} // namespace

MacAudioDeviceManager::MacAudioDeviceManager(mmedia::IDeviceManager::IObserver* observer)
    : m_Devices(new CMacDeviceMap(*this, observer, {"was://", L"MacAudioDeviceManager", ListInputs,
                                                    LocalizedNameOfAudioDevice})) {
    m_Notifier.reset(new MacDeviceNotifier(this, 0));
    m_Devices->Scan();
}

MacAudioDeviceManager::~MacAudioDeviceManager() {
    // No hot-plug report runs once the notifier is gone.
    m_Notifier.reset();
}

void MacAudioDeviceManager::Release() {
    if (m_RefCount.fetch_sub(1) <= 1)
        delete this;
}

void MacAudioDeviceManager::AddRef() { m_RefCount.fetch_add(1); }

mmedia::ICaptureDevice* MacAudioDeviceManager::CreateCaptureDevice(const char* uri) {
    return new MacAudioCaptureDevice(m_Devices->Find(uri).uid);
}

mmedia::IStreamingDevice* MacAudioDeviceManager::CreateStreamingDevice(const char*) {
    throw std::runtime_error("MacAudioDeviceManager: audio inputs have no outputs");
}

bool MacAudioDeviceManager::IsBlackmagicDevice(const char* uri) const {
    return m_Devices->Test(uri, [](const CMacDeviceMap::SRecord& record) {
        return record.uid.find(L"com_blackmagic") != std::wstring::npos;
    });
}

void MacAudioDeviceManager::OnDeviceDisconnected(const std::wstring& uid) { m_Devices->OnDisconnected(uid); }

void MacAudioDeviceManager::OnDeviceConnected(const std::wstring& uid) { m_Devices->OnConnected(uid); }
