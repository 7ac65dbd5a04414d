#pragma once

#include <mmedia/ICaptureDevice.h>
#include <mmedia/IDeviceManager.h>
#include <utils_test/CommandOutput.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace mac_test {

// Waits on a condition for a bounded time.
class CWaiter {
public:
    template <class P>
    bool WaitFor(P predicate, std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Changed.wait_for(lock, limit, predicate);
    }

protected:
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
};

struct SPlug {
    bool plugged;
    std::string uri;
    unsigned kind;
    std::wstring name;
};

class CManagerObserver : public mmedia::IDeviceManager::IObserver, public CWaiter {
public:
    void OnDevicePlugged(mmedia::IDeviceManager*, const char* uri, unsigned kind, const wchar_t* name) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        plugs.push_back({true, uri, kind, name});
        m_Changed.notify_all();
    }
    void OnDeviceUnplugged(const char* uri) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        plugs.push_back({false, uri, 0, L""});
        m_Changed.notify_all();
    }
    std::vector<SPlug> plugs;
};

// Records what a running capture device reports, in order.
class CCaptureObserver : public mmedia::ICaptureDevice::IObserver, public CWaiter {
public:
    struct SCall {
        char kind; // 'E' event, 'V' video, 'A' audio, 'F' failed
        int64_t time;
        int64_t host;
        uint32_t samples;
    };

    void OnEvent(int64_t deviceTime, int64_t hostTime) override { Add({'E', deviceTime, hostTime, 0}); }
    void OnFailed() override { Add({'F', 0, 0, 0}); }
    void OnStopped() override { Add({'S', 0, 0, 0}); }
    void OnVideo(int64_t time, mmedia::IVideoFrameInput& picture) override
    {
        const mmedia::SConstPlane plane = picture.GetPlane(0);
        mmedia::IVideoFrame* kept = picture.GetFrame();
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            firstBytes.assign(plane.data, plane.data + 8);
            pitch = plane.pitch;
            keptSameBytes = static_cast<const mmedia::IVideoFrame*>(kept)->GetPlane(0).data == plane.data;
        }
        kept->Release();
        Add({'V', time, 0, 0});
    }
    void OnAudio(int64_t time, mmedia::IDataInput& samples, uint32_t count) override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            const float* values = reinterpret_cast<const float*>(samples.GetData());
            // The first block delivered: later ones may arrive before the test stops the device.
            if (audioValues.empty())
                audioValues.assign(values, values + 2 * count);
        }
        Add({'A', time, 0, count});
    }
    void OnMetadata(unsigned, int64_t, mmedia::IMetadataInput&) override {}
    void OnInputMediaTypeDetected(const std::set<int>&) override {}

    std::vector<SCall> Calls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return calls;
    }
    // For WaitFor predicates, which run with the lock held.
    size_t CountOf(char kind) const
    {
        size_t n = 0;
        for (const SCall& call : calls)
            n += call.kind == kind;
        return n;
    }

    std::vector<uint8_t> firstBytes;
    int64_t pitch = 0;
    bool keptSameBytes = false;
    std::vector<float> audioValues; // of the first audio block

private:
    void Add(const SCall& call)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        calls.push_back(call);
        m_Changed.notify_all();
    }
    std::vector<SCall> calls;
};

// A device of what a new manager of this kind lists under the URI; the caller releases it.
template <class Manager>
mmedia::ICaptureDevice* CreateListedDevice(const char* uri)
{
    auto* manager = new Manager(nullptr);
    mmedia::ICaptureDevice* device = manager->CreateCaptureDevice(uri);
    manager->Release();
    return device;
}

// pactl's output for the arguments, without its final line end.
inline std::string Pactl(const std::string& arguments)
{
    return utils_test::CommandOutput("pactl " + arguments + " 2>/dev/null");
}

} // namespace mac_test
