#include "mac/MacAudioDeviceManager.h"

#include "AVFCaptureDevice.h"
#include "CMacDeviceMap.h"
#include "MacAudioCaptureDevice.h"

#include <audio/AudioSystem.h>

namespace {

std::vector<std::pair<std::wstring, std::wstring>> ListInputs()
{
    std::vector<std::pair<std::wstring, std::wstring>> inputs;
    for (const audio::SAudioInput& input : audio::System().ListInputs())
        inputs.emplace_back(input.uid, input.name);
    return inputs;
}

} // namespace

MacAudioDeviceManager::MacAudioDeviceManager(mmedia::IDeviceManager::IObserver* observer)
    : MacDeviceManagerBase(observer, {"was://", L"MacAudioDeviceManager", 0, ListInputs, LocalizedNameOfAudioDevice,
                                      [](const std::wstring& uid) { return new MacAudioCaptureDevice(uid); }})
{
}

bool MacAudioDeviceManager::IsBlackmagicDevice(const char* uri) const
{
    // True when the device at uri has a uid containing "com_blackmagic".
    return Devices().Test(uri, [](const CMacDeviceMap::SRecord& record) {
        return record.uid.find(L"com_blackmagic") != std::wstring::npos;
    });
}
