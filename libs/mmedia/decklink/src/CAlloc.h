#pragma once

#include "CBlackMagicCaptureDevice.h"
#include "utils_CSharedBuffer.h"

#include <base/SharedObj.h>
#include <utils/CMutex.h>
#include <utils/CWaitableCondition.h>

#include <functional>

namespace mmedia {

// Told once, just before a picture goes away, so that its buffers can return to a pool.
class CBlackMagicCaptureDevice::IBufferManager {
public:
    virtual void ReleaseHolder(CBufferHolderBase* holder) = 0;

protected:
    ~IBufferManager() = default;
};

// The manager of pictures that outlived their pool: their buffers simply go.
class CBlackMagicCaptureDevice::CFreeBufferManager final : public IBufferManager {
public:
    static CFreeBufferManager& Instance();
    void ReleaseHolder(CBufferHolderBase*) override {}
};

class CBlackMagicCaptureDevice::CBufferHolderBase {
public:
    struct SHeldBuffer {
        base::CSharedObj<utils::CSharedBuffer> buffer;
        uint64_t capacity;
    };

    explicit CBufferHolderBase(IBufferManager* manager) : m_pManager(manager) {}
    virtual ~CBufferHolderBase() = default;
    CBufferHolderBase(const CBufferHolderBase&) = delete;
    CBufferHolderBase& operator=(const CBufferHolderBase&) = delete;

    IBufferManager* ExchangeManager(IBufferManager* manager) { return m_pManager.exchange(manager); }
    // Hands the buffers over, so that the holder no longer keeps them.
    std::map<utils::CSharedBuffer*, SHeldBuffer> TakeBuffers()
    {
        std::map<utils::CSharedBuffer*, SHeldBuffer> taken;
        taken.swap(m_Buffers);
        return taken;
    }

protected:
    std::atomic<int64_t> m_Count{1};
    std::atomic<IBufferManager*> m_pManager;
    std::map<utils::CSharedBuffer*, SHeldBuffer> m_Buffers;
};

// A picture over pooled buffers: one plane, or two (left eye, right eye).
class CBlackMagicCaptureDevice::CVideoFrame final : public IVideoFrame, public CBufferHolderBase {
public:
    explicit CVideoFrame(IBufferManager* manager) : CBufferHolderBase(manager) {}

    void AddRef() override { ++m_Count; }
    void Release() override;
    SConstPlane GetPlane(int plane) const override
    {
        return {m_Planes[size_t(plane)].data, m_Planes[size_t(plane)].pitch};
    }
    SPlane GetPlane(int plane) override { return m_Planes[size_t(plane)]; }

    void AddPlane(const base::CSharedObj<utils::CSharedBuffer>& buffer, uint64_t capacity, void* data, uint64_t pitch);

private:
    std::vector<SPlane> m_Planes;
};

// The frame memory allocator lent to the card: at most 8 buffers lent and not yet wrapped into
// pictures, at most 8 free buffers kept for reuse.
class CBlackMagicCaptureDevice::CAlloc final : public IDeckLinkMemoryAllocator, public IBufferManager {
public:
    class CVideoFrameInput;
    class CVideoFrameInputStereo;

    static constexpr uint64_t kFreeLimit = 8;

    CAlloc() = default;
    // Waits for pictures being released right now; later releases no longer reach the pool.
    ~CAlloc() override;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override { return ULONG(++m_Count); }
    ULONG Release() override { return ULONG(--m_Count); }
    HRESULT AllocateBuffer(uint32_t size, void** buffer) override;
    HRESULT ReleaseBuffer(void* buffer) override;
    HRESULT Commit() override { return S_OK; }
    HRESULT Decommit() override { return S_OK; }

    void ReleaseHolder(CBufferHolderBase* holder) override;

    // Pictures over the card's frame, one reference for the caller.
    CVideoFrame* CreateFrame(IDeckLinkVideoFrame* frame);
    CVideoFrame* CreateStereoFrame(IDeckLinkVideoFrame* frame);

    uint64_t FreeCount();
    uint64_t Outstanding();

private:
    struct SAllocBuffer {
        base::CSharedObj<utils::CSharedBuffer> buffer;
        uint64_t capacity;
        bool counted;
    };
    using Allocations = std::map<const uint8_t*, SAllocBuffer, std::greater<const uint8_t*>>;

    CVideoFrame* MakeFrame(const std::vector<IDeckLinkVideoFrame*>& eyes);
    // The allocation holding `p`; end() when none does. Called under the mutex.
    Allocations::iterator Find(const uint8_t* p);
    void AddFree(const base::CSharedObj<utils::CSharedBuffer>& buffer, uint64_t capacity);

    std::atomic<int64_t> m_Count{0};
    utils::CMutex m_Mutex;
    std::multimap<uint64_t, base::CSharedObj<utils::CSharedBuffer>> m_Free;
    uint64_t m_FreeLimit = kFreeLimit;
    Allocations m_Allocations;
    uint64_t m_Outstanding = 0;
    std::set<CBufferHolderBase*> m_Holders;
    utils::CWaitableCondition m_AllReleased{true};
};

// The card's picture handed to an observer; GetFrame wraps its pooled buffer without a copy.
class CBlackMagicCaptureDevice::CAlloc::CVideoFrameInput : public IVideoFrameInput, private base::CNoCopy {
public:
    CVideoFrameInput(CAlloc& alloc, IDeckLinkVideoFrame* frame) : m_Alloc(alloc), m_pFrame(frame) {}
    virtual ~CVideoFrameInput();

    SConstPlane GetPlane(int plane) const override;
    IVideoFrame* GetFrame() override;

protected:
    CAlloc& m_Alloc;
    IDeckLinkVideoFrame* m_pFrame;
    CVideoFrame* m_pKept = nullptr;
};

// Both eyes of a 3D picture: plane 0 the left eye, plane 1 the right eye.
class CBlackMagicCaptureDevice::CAlloc::CVideoFrameInputStereo final : public CVideoFrameInput {
public:
    using CVideoFrameInput::CVideoFrameInput;

    SConstPlane GetPlane(int plane) const override;
    IVideoFrame* GetFrame() override;

private:
    mutable base::CSharedComObj<IDeckLinkVideoFrame> m_RightEye;
};

// The bytes and row bytes of a card picture; throws std::runtime_error
// "IDeckLinkVideoFrame::GetBytes failed".
SConstPlane FramePlane(IDeckLinkVideoFrame* frame);

} // namespace mmedia
