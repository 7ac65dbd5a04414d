/*
 * A test observer that records each delivered picture together with the last event seen before it,
 * and lets a test thread wait on the picture count. Capture callbacks store under a mutex and
 * signal a condition variable; WaitFor, Pictures and Count read under the same mutex. ThrowOnVideo
 * makes later OnVideo calls throw after the picture is recorded.
 */
#pragma once

#include <mmedia/ICaptureDevice.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

// Records what a capture device delivers: the events and pictures in arrival order.
class CaptureRecorder : public mmedia::ICaptureDevice::IObserver {
public:
    struct Picture {
        int64_t time = 0;
        int64_t eventDeviceTime = -1; // of the event just before, -1 when none came
        int64_t eventHostTime = -1;
        int64_t pitch = 0;
        std::vector<uint8_t> bytes;
    };

    // Bytes of a picture kept: rows x pitch.
    explicit CaptureRecorder(int64_t rows = 0) : m_Rows(rows) {}

    // Only the latest event is kept, so a second event arriving before a picture overwrites the
    // first.
    void OnEvent(int64_t deviceTime, int64_t hostTime) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_EventDevice = deviceTime;
        m_EventHost = hostTime;
    }
    void OnFailed() override {}
    void OnStopped() override {}
    void OnVideo(int64_t time, mmedia::IVideoFrameInput& input) override
    {
        Picture picture;
        picture.time = time;
        mmedia::IVideoFrame* frame = input.GetFrame();
        const mmedia::SConstPlane plane = static_cast<const mmedia::IVideoFrame*>(frame)->GetPlane(0);
        picture.pitch = plane.pitch;
        // Copies m_Rows rows of plane 0 at its pitch; with the default of 0 rows, nothing is kept.
        picture.bytes.assign(plane.data, plane.data + m_Rows * plane.pitch);
        frame->Release();
        std::lock_guard<std::mutex> lock(m_Mutex);
        picture.eventDeviceTime = m_EventDevice;
        picture.eventHostTime = m_EventHost;
        // The event is reset, so a picture that arrives with no new event records -1.
        m_EventDevice = m_EventHost = -1;
        m_Pictures.push_back(std::move(picture));
        m_Changed.notify_all();
        // The throw comes after the picture is stored and waiters are woken, so a test can still
        // wait for the refused picture.
        if (m_Throw)
            throw std::runtime_error("observer refuses the picture");
    }
    void OnAudio(int64_t, mmedia::IDataInput&, uint32_t) override {}
    void OnMetadata(unsigned, int64_t, mmedia::IMetadataInput&) override {}
    void OnInputMediaTypeDetected(const std::set<int>&) override {}

    // Waits up to `seconds` for `count` pictures.
    bool WaitFor(size_t count, int seconds = 10)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // Returns false when fewer than `count` pictures arrive within the time.
        return m_Changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return m_Pictures.size() >= count; });
    }
    std::vector<Picture> Pictures()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Pictures;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Pictures.size();
    }
    void ThrowOnVideo() { m_Throw = true; }

private:
    int64_t m_Rows;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    int64_t m_EventDevice = -1;
    int64_t m_EventHost = -1;
    std::vector<Picture> m_Pictures;
    // Atomic because ThrowOnVideo sets it without taking the mutex.
    std::atomic<bool> m_Throw{false};
};
