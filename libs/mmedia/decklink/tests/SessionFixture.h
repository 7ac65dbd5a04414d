/*
 * Records a capture device's observer calls as short text entries and lets a test pause chosen
 * kinds of report on the calling thread, so that ordering and shutdown can be checked. Every
 * callback appends under the shared recorder mutex and then passes through Gate, which blocks
 * while its kind is held and counts it once it gets through. Tests call Hold and Free to pause and
 * resume, and WaitCount and WaitPassed to synchronise. The session fixture plugs a simulated card,
 * builds a capture device over it, starts it with this observer and delivers frames. In tear-down
 * it frees every hold before stopping and releasing the device.
 */
#pragma once

#include "SimFixture.h"

#include "CBlackMagicCaptureDevice.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace decklink_test {

// Records every observer call as text ("E0", "V1000", "A0:1920", "D{0,1}", "M0", "S", "F") and
// can hold the reports of one kind until released.
class CCaptureObserver : public mmedia::ICaptureDevice::IObserver, public CRecorder {
public:
    // Drops any frame references kept through keepFrames.
    ~CCaptureObserver() { ReleaseFrames(); }

    void OnEvent(int64_t deviceTime, int64_t hostTime) override
    {
        Record([&] {
            // Only the device time goes into the text; host times go to their own list, which
            // HostTimes reads.
            m_Log.push_back("E" + std::to_string(deviceTime));
            m_HostTimes.push_back(hostTime);
        });
        // Gate runs after Record, so a held report is already in the log while its thread waits.
        Gate('E');
    }
    void OnFailed() override
    {
        Record([&] { m_Log.push_back("F"); });
    }
    void OnStopped() override
    {
        Record([&] { m_Log.push_back("S"); });
    }
    void OnVideo(int64_t time, mmedia::IVideoFrameInput& picture) override
    {
        // The hooks run first, on the calling thread and without the lock.
        if (onVideo)
            onVideo(picture);
        // The frame reference is taken outside the lock; ReleaseFrames or the destructor gives it
        // back.
        mmedia::IVideoFrame* frame = keepFrames ? picture.GetFrame() : nullptr;
        Record([&] {
            if (frame)
                m_Frames.push_back(frame);
            m_Log.push_back("V" + std::to_string(time));
        });
        Gate('V');
        // exchange(false) makes the refusal happen for one picture only, after that picture has
        // been logged and gated.
        if (throwOnVideo.exchange(false))
            throw std::runtime_error("observer refuses the picture");
    }
    void OnAudio(int64_t time, mmedia::IDataInput& samples, uint32_t count) override
    {
        if (onAudio)
            onAudio(samples, count);
        Record([&] { m_Log.push_back("A" + std::to_string(time) + ":" + std::to_string(count)); });
        Gate('A');
    }
    void OnMetadata(unsigned channel, int64_t, mmedia::IMetadataInput& data) override
    {
        // Only the channel goes into the entry; the time is ignored, and metadata reports are
        // never gated.
        if (onMetadata)
            onMetadata(data);
        Record([&] { m_Log.push_back("M" + std::to_string(channel)); });
    }
    void OnInputMediaTypeDetected(const std::set<int>& types) override
    {
        std::string text = "D{";
        // A comma goes before every type but the first, since text is longer than "D{" only once
        // something has been added. The types {0,1} give "D{0,1}".
        for (int type : types)
            text += (text.size() > 2 ? "," : "") + std::to_string(type);
        Record([&] { m_Log.push_back(text + "}"); });
        Gate('D');
    }

    // Reports of `kind` wait in the observer until released.
    void Hold(char kind)
    {
        // Any later report of a held kind blocks its own calling thread in Gate.
        Record([&] { m_Held.insert(kind); });
    }
    void Free(char kind)
    {
        // Record notifies, which wakes threads waiting in Gate so they re-check their kind.
        Record([&] { m_Held.erase(kind); });
    }

    std::vector<std::string> Log()
    {
        // Returns a copy taken under the lock.
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Log;
    }
    // The entries of one kind, in order.
    std::vector<std::string> Of(char kind)
    {
        std::vector<std::string> entries;
        // Entries are matched on their first character, so 'E' picks up every event entry.
        for (const auto& entry : Log())
            if (entry[0] == kind)
                entries.push_back(entry);
        return entries;
    }
    size_t Count(char kind) { return Of(kind).size(); }
    bool WaitCount(char kind, size_t count)
    {
        // Counts m_Log directly because WaitFor runs the predicate with the mutex already held;
        // calling Log or Count here would lock it twice. It is false if the count is not reached
        // within kWaitMs.
        return WaitFor([&] {
            size_t n = 0;
            for (const auto& entry : m_Log)
                n += entry[0] == kind;
            return n >= count;
        });
    }
    std::vector<int64_t> HostTimes()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_HostTimes;
    }
    std::vector<mmedia::IVideoFrame*> Frames()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Frames;
    }
    void ReleaseFrames()
    {
        // Releases a copy of the list outside the lock, then clears the list.
        for (auto* frame : Frames())
            frame->Release();
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Frames.clear();
    }

    bool keepFrames = false;
    std::atomic<bool> throwOnVideo{false};
    std::function<void(mmedia::IVideoFrameInput&)> onVideo;
    std::function<void(mmedia::IDataInput&, uint32_t)> onAudio;
    std::function<void(mmedia::IMetadataInput&)> onMetadata;

private:
    void Gate(char kind)
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // Waits under the mutex until kind is no longer held. Each pass bumps m_Passed and
            // wakes any WaitPassed waiters.
            m_Cond.wait(lock, [&] { return !m_Held.count(kind); });
            ++m_Passed[kind];
        }
        m_Cond.notify_all();
    }

public:
    // Waits until `count` reports of `kind` went past their hold.
    bool WaitPassed(char kind, size_t count)
    {
        // Reads m_Passed under the mutex that WaitFor holds; operator[] adds a zero count for a
        // kind not yet seen.
        return WaitFor([&] { return m_Passed[kind] >= count; });
    }

private:
    std::map<char, size_t> m_Passed;

    std::vector<std::string> m_Log;
    std::vector<int64_t> m_HostTimes;
    std::vector<mmedia::IVideoFrame*> m_Frames;
    std::set<char> m_Held;
};

// A card, a capture device on it and a recording observer.
class CSessionTest : public CSimTest {
protected:
    void TearDown() override
    {
        // Holds are freed first so that no callback stays blocked in Gate while the device stops.
        // 'M' is absent because metadata is never gated.
        for (char kind : {'E', 'V', 'A', 'D'})
            observer.Free(kind);
        if (m_Device) {
            m_Device->Stop();
            m_Device->Release();
        }
        // Kept frames are released only after the device has been stopped and released.
        observer.ReleaseFrames();
        CSimTest::TearDown();
    }

    void Open(const SCardSpec& spec, bool useAllocator = true)
    {
        card = Sim().Plug(spec);
        // The device gets the card's IDeckLink as a shared reference; useAllocator is passed on
        // unchanged.
        m_Device = new mmedia::CBlackMagicCaptureDevice(
            "decklink://{Card}[0]/0", base::CSharedComObj<IDeckLink>::Share(card->Device()), useAllocator);
    }

    void Start(int mediaType = 0, int audioSource = -1, std::set<int> metadata = {})
    {
        // Media type and audio source are set before Start; all three task importances are
        // critical.
        m_Device->SetCurrentInputMediaType(mediaType);
        m_Device->SetCurrentAudioSource(audioSource);
        m_Device->Start(&observer, metadata, base::eTaskImportanceCritical, base::eTaskImportanceCritical,
                        base::eTaskImportanceCritical);
    }

    void Stop() { m_Device->Stop(); }

    // Delivers `count` callbacks like `frame` and waits until the card has made them.
    void Deliver(int count = 1, const SFrameSpec& frame = SFrameSpec())
    {
        // A failed ASSERT here returns only from Deliver. WaitIdle then waits up to kWaitMs for
        // the card to finish.
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(card->Deliver(frame));
        ASSERT_TRUE(card->WaitIdle(kWaitMs));
    }

    static SFrameSpec NoPicture(long samples = 0)
    {
        // A callback with no picture, carrying `samples` audio samples (none by default).
        SFrameSpec frame;
        frame.picture = false;
        frame.audioSamples = samples;
        return frame;
    }

    static SFrameSpec WithAudio(long samples = 1920)
    {
        // A callback with a picture and `samples` audio samples.
        SFrameSpec frame;
        frame.audioSamples = samples;
        return frame;
    }

    mmedia::CBlackMagicCaptureDevice* Device() { return m_Device; }

    CCaptureObserver observer;
    CSimCard* card = nullptr;

private:
    mmedia::CBlackMagicCaptureDevice* m_Device = nullptr;
};

} // namespace decklink_test
