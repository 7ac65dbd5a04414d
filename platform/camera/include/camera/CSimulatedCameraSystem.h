#pragma once

#include "camera/CameraSystem.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace camera {

class CSimulatedWatch;

// Cameras that exist only in memory: a picture generator per session, plug and unplug, and raw
// device notifications of either media kind. Thread-safe.
class CSimulatedCameraSystem final : public ICameraSystem {
public:
    CSimulatedCameraSystem();
    ~CSimulatedCameraSystem() override;

    // Adds (or replaces) a camera and reports it connected to every watch.
    void AddCamera(const std::wstring& uid, const std::wstring& name, std::vector<SCameraFormat> formats,
                   const std::string& busPath = std::string());
    // Removes a camera and reports it disconnected.
    void RemoveCamera(const std::wstring& uid);
    // Reports a notification without changing the camera list.
    void PostEvent(bool connected, const std::wstring& uid, const std::wstring& name, EMediaKind kind);
    void SetBusy(const std::wstring& uid, bool busy);
    // Sessions open now.
    int OpenSessionCount() const;

    std::vector<SCameraInfo> ListCameras() override;
    std::vector<SCameraFormat> ListFormats(const std::wstring& uid) override;
    std::string BusPath(const std::wstring& uid) override;
    std::unique_ptr<ICaptureSession> Open(const std::wstring& uid, const SCameraFormat& format,
                                          IPictureSink& sink) override;
    std::unique_ptr<IWatch> Watch(IHotplugObserver& observer) override;

    // Byte i of row y of picture n as generated before the YUYV to UYVY swap.
    static uint8_t GeneratedYuyvByte(uint64_t n, int64_t y, int64_t i);

private:
    struct SCamera {
        std::wstring name;
        std::vector<SCameraFormat> formats;
        std::string busPath;
        bool busy = false;
    };
    friend class CSimulatedWatch;
    friend class CSimulatedSession;

    void Detach(CSimulatedWatch* watch);
    void SessionEnded();

    mutable std::mutex m_Mutex;
    std::vector<std::pair<std::wstring, SCamera>> m_Cameras; // system order
    std::set<CSimulatedWatch*> m_Watches;
    int m_OpenSessions = 0;
};

} // namespace camera
