/*
 * Simulates a camera system in memory. AddCamera, RemoveCamera, SetBusy and PostEvent edit a
 * camera list held under one mutex and post hot-plug notifications to every registered watch. Open
 * starts a session that generates moving test pictures on its own thread. Each watch queues its
 * notifications and calls its observer from its own thread, outside the system's mutex. Watches
 * register in Watch and detach in their destructor. Open raises the open-session count, and a
 * session's destructor lowers it through SessionEnded.
 */
#include "camera/CSimulatedCameraSystem.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <thread>

namespace camera {

namespace {

// One queued notification, holding the arguments that are later passed to OnDeviceEvent.
struct SEvent {
    bool connected;
    std::wstring uid;
    std::wstring name;
    EMediaKind kind;
};

} // namespace

// Delivers notifications on a thread of its own, in the order they were posted.
class CSimulatedWatch final : public IWatch {
public:
    // The thread starts in the initializer list, and member order makes it the last member built,
    // so Run sees a complete object.
    CSimulatedWatch(CSimulatedCameraSystem& system, IHotplugObserver& observer)
        : m_System(system), m_Observer(observer), m_Thread([this] { Run(); })
    {
    }

    // Detaching first stops the system from posting into a watch that is shutting down. Run
    // returns on m_Stop without delivering events still queued.
    ~CSimulatedWatch() override
    {
        m_System.Detach(this);
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
    }

    // Called with the system's mutex held, so it only queues the event and wakes Run.
    void Post(SEvent event)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Events.push_back(std::move(event));
        }
        m_Wake.notify_all();
    }

private:
    // Events are delivered first in, first out. The lock is released around the observer call, so
    // Post and the destructor never wait for the observer.
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;) {
            m_Wake.wait(lock, [this] { return m_Stop || !m_Events.empty(); });
            if (m_Stop)
                return;
            SEvent event = std::move(m_Events.front());
            m_Events.pop_front();
            lock.unlock();
            m_Observer.OnDeviceEvent(event.connected, event.uid, event.name, event.kind);
            lock.lock();
        }
    }

    CSimulatedCameraSystem& m_System;
    IHotplugObserver& m_Observer;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::deque<SEvent> m_Events;
    bool m_Stop = false;
    std::thread m_Thread; // last: started once the rest exists
};

// Generates YUYV pictures at the format's top rate and hands them over as UYVY.
class CSimulatedSession final : public ICaptureSession {
public:
    // Open has already counted this session and checked the size, so the width is even and
    // positive here.
    CSimulatedSession(CSimulatedCameraSystem& system, const SCameraFormat& format, IPictureSink& sink)
        : m_System(system), m_Format(format), m_Sink(sink), m_Thread([this] { Run(); })
    {
    }

    // The thread is joined before SessionEnded, so OpenSessionCount drops only after pictures have
    // stopped.
    ~CSimulatedSession() override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stop = true;
        }
        m_Wake.notify_all();
        m_Thread.join();
        m_System.SessionEnded();
    }

private:
    // The first picture is due at once. Each next deadline is added to the previous one rather
    // than to now, so lateness does not accumulate. At 30 fps the period is about 33.3 ms and the
    // duration passed is 240000 / 30 = 8000. The lock is released while the picture is built and
    // delivered, so the destructor can set m_Stop meanwhile.
    void Run()
    {
        const double rate = m_Format.maxFrameRates.empty() ? 30.0 : m_Format.maxFrameRates.front();
        const auto period = std::chrono::duration<double>(1.0 / rate);
        const int64_t bytesPerRow = int64_t(m_Format.width) * 2;
        std::vector<uint8_t> yuyv(size_t(bytesPerRow * m_Format.height));
        std::vector<uint8_t> uyvy(yuyv.size());
        auto due = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (uint64_t n = 0;; ++n) {
            if (m_Wake.wait_until(lock, due, [this] { return m_Stop; }))
                return;
            lock.unlock();
            for (int64_t y = 0; y < m_Format.height; ++y)
                for (int64_t i = 0; i < bytesPerRow; ++i)
                    yuyv[size_t(y * bytesPerRow + i)] = CSimulatedCameraSystem::GeneratedYuyvByte(n, y, i);
            YuyvToUyvy(uyvy.data(), yuyv.data(), uyvy.size());
            m_Sink.OnPicture({uyvy.data(), bytesPerRow, m_Format.height, int64_t(240000 / rate)});
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            lock.lock();
        }
    }

    CSimulatedCameraSystem& m_System;
    SCameraFormat m_Format;
    IPictureSink& m_Sink;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Stop = false;
    // Last member, so the thread starts only after the mutex, condition variable and flag exist.
    std::thread m_Thread;
};

CSimulatedCameraSystem::CSimulatedCameraSystem() = default;
CSimulatedCameraSystem::~CSimulatedCameraSystem() = default;

// The luma ramp moves by one per picture and per row and stays within 16..215. For example, n=0,
// y=0, i=4 gives 16 + 2 = 18. The chroma bytes are constant.
uint8_t CSimulatedCameraSystem::GeneratedYuyvByte(uint64_t n, int64_t y, int64_t i)
{
    // Y at even bytes, U at 4k+1, V at 4k+3.
    if (i % 2 == 0)
        return uint8_t(16 + (n + uint64_t(y) + uint64_t(i / 2)) % 200);
    return i % 4 == 1 ? uint8_t(0x40) : uint8_t(0xC0);
}

// Re-adding a known uid replaces its name, formats and bus path, and clears busy. A connected
// event is posted either way.
void CSimulatedCameraSystem::AddCamera(const std::wstring& uid, const std::wstring& name,
                                       std::vector<SCameraFormat> formats, const std::string& busPath)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    SCamera camera{name, std::move(formats), busPath, false};
    auto found = std::find_if(m_Cameras.begin(), m_Cameras.end(), [&](const auto& c) { return c.first == uid; });
    if (found != m_Cameras.end())
        found->second = std::move(camera);
    else
        m_Cameras.emplace_back(uid, std::move(camera));
    for (CSimulatedWatch* watch : m_Watches)
        watch->Post({true, uid, name, EMediaKind::Video});
}

// An unknown uid is ignored and posts nothing. The name is copied before erase so the event can
// still carry it.
void CSimulatedCameraSystem::RemoveCamera(const std::wstring& uid)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto found = std::find_if(m_Cameras.begin(), m_Cameras.end(), [&](const auto& c) { return c.first == uid; });
    if (found == m_Cameras.end())
        return;
    const std::wstring name = found->second.name;
    m_Cameras.erase(found);
    for (CSimulatedWatch* watch : m_Watches)
        watch->Post({false, uid, name, EMediaKind::Video});
}

// Posts to the watches only; the camera list is left unchanged.
void CSimulatedCameraSystem::PostEvent(bool connected, const std::wstring& uid, const std::wstring& name,
                                       EMediaKind kind)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (CSimulatedWatch* watch : m_Watches)
        watch->Post({connected, uid, name, kind});
}

// An unknown uid is ignored.
void CSimulatedCameraSystem::SetBusy(const std::wstring& uid, bool busy)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto& camera : m_Cameras)
        if (camera.first == uid)
            camera.second.busy = busy;
}

int CSimulatedCameraSystem::OpenSessionCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_OpenSessions;
}

// Cameras are listed in the order they were first added.
std::vector<SCameraInfo> CSimulatedCameraSystem::ListCameras()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<SCameraInfo> cameras;
    for (const auto& camera : m_Cameras)
        cameras.push_back({camera.first, camera.second.name});
    return cameras;
}

std::vector<SCameraFormat> CSimulatedCameraSystem::ListFormats(const std::wstring& uid)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& camera : m_Cameras)
        if (camera.first == uid)
            return camera.second.formats;
    return {};
}

std::string CSimulatedCameraSystem::BusPath(const std::wstring& uid)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& camera : m_Cameras)
        if (camera.first == uid)
            return camera.second.busPath;
    return {};
}

// The checks and the count run under the mutex. The session is built after the mutex is released,
// because its destructor takes the same mutex through SessionEnded.
std::unique_ptr<ICaptureSession> CSimulatedCameraSystem::Open(const std::wstring& uid, const SCameraFormat& format,
                                                              IPictureSink& sink)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto found = std::find_if(m_Cameras.begin(), m_Cameras.end(), [&](const auto& c) { return c.first == uid; });
        if (found == m_Cameras.end())
            throw std::runtime_error("simulated camera not found");
        if (found->second.busy)
            throw CCameraBusy("simulated camera busy");
        if (format.width <= 0 || format.height <= 0 || format.width % 2 != 0)
            throw std::runtime_error("simulated camera: unsupported picture size");
        ++m_OpenSessions;
    }
    return std::make_unique<CSimulatedSession>(*this, format, sink);
}

// The watch is built before it is registered, so events posted before insert are not seen by it.
std::unique_ptr<IWatch> CSimulatedCameraSystem::Watch(IHotplugObserver& observer)
{
    auto watch = std::make_unique<CSimulatedWatch>(*this, observer);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Watches.insert(watch.get());
    return watch;
}

void CSimulatedCameraSystem::Detach(CSimulatedWatch* watch)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Watches.erase(watch);
}

void CSimulatedCameraSystem::SessionEnded()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    --m_OpenSessions;
}

} // namespace camera
