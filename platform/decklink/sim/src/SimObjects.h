#pragma once

#include "decklink_sim/SimDeckLink.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace decklink_sim {

// Counts references from 1; the last Release deletes the object.
template <class Base>
class CComObject : public Base {
public:
    ULONG AddRef() override { return ++m_Count; }
    ULONG Release() override
    {
        const ULONG count = --m_Count;
        if (count == 0)
            delete this;
        return count;
    }

private:
    std::atomic<ULONG> m_Count{1};
};

// Answers `iid` with `object` (one more reference) when it is one of `ids`, else E_NOINTERFACE.
HRESULT Answer(REFIID iid, void** object, IUnknown* self, std::initializer_list<REFIID> ids);

DLString* NewString(const std::u16string& text);

// Counts the card objects alive, shared with objects that may outlive the card.
using LiveCounter = std::shared_ptr<std::atomic<int64_t>>;

class CLiveToken {
public:
    explicit CLiveToken(LiveCounter counter) : m_Counter(std::move(counter)) { ++*m_Counter; }
    ~CLiveToken() { --*m_Counter; }
    CLiveToken(const CLiveToken&) = delete;
    CLiveToken& operator=(const CLiveToken&) = delete;

private:
    LiveCounter m_Counter;
};

IDeckLinkDisplayMode* NewDisplayMode(const SDisplayModeSpec& spec, LiveCounter live);
IDeckLinkDisplayModeIterator* NewDisplayModeIterator(const std::vector<SDisplayModeSpec>& modes, LiveCounter live);

// Bytes of one picture or packet: lent by the installed allocator, or owned.
class CSimBuffer {
public:
    CSimBuffer(IDeckLinkMemoryAllocator* allocator, size_t size);
    ~CSimBuffer();
    CSimBuffer(const CSimBuffer&) = delete;
    CSimBuffer& operator=(const CSimBuffer&) = delete;
    uint8_t* Data() const { return m_Data; }

private:
    IDeckLinkMemoryAllocator* m_Allocator;
    std::vector<uint8_t> m_Own;
    uint8_t* m_Data = nullptr;
};

struct SPictureSpec {
    long width = 0;
    long height = 0;
    long rowBytes = 0;
    BMDPixelFormat pixelFormat = 0;
    BMDFrameFlags flags = 0;
    BMDTimeValue streamTime = 0; // in the mode's time scale
    BMDTimeValue duration = 1;
    BMDTimeScale timeScale = 1;
};

// Null when the allocator refuses the bytes.
IDeckLinkVideoInputFrame* NewVideoFrame(const SPictureSpec& picture, const SFrameSpec& spec,
                                        IDeckLinkMemoryAllocator* allocator, LiveCounter live);
IDeckLinkAudioInputPacket* NewAudioPacket(long samples, uint32_t bytesPerFrame, int64_t position, LiveCounter live);

// A thread that runs posted jobs in order.
class CJobThread {
public:
    CJobThread();
    ~CJobThread();
    void Post(std::function<void()> job);
    bool WaitIdle(uint32_t ms);
    void Hold(bool hold);
    // Drops the jobs not started and joins the thread.
    void Stop();
    bool OnThread() const { return std::this_thread::get_id() == m_Thread.get_id(); }

private:
    void Run();

    std::mutex m_Mutex;
    std::condition_variable m_Cond;
    std::deque<std::function<void()>> m_Jobs;
    bool m_Busy = false;
    bool m_Held = false;
    bool m_Stop = false;
    std::thread m_Thread;
};

uint32_t RowBytes(BMDPixelFormat format, long width);

// The driver version the simulator answers.
int64_t CSimDeckLinkVersion();

} // namespace decklink_sim
