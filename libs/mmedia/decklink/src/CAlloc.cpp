/*
 * Pools the frame memory lent to the capture card and wraps captured card frames into
 * reference-counted pictures without copying. The card calls AllocateBuffer and ReleaseBuffer, and
 * each lent buffer is registered under its data address. MakeFrame finds a frame's bytes inside
 * such a buffer, so the picture shares that buffer. When a picture's last reference goes,
 * ReleaseHolder returns its buffers to the free list if nothing else holds them. One mutex guards
 * the free list, the allocations, the outstanding count and the set of live pictures, and the
 * destructor detaches or waits for every picture still registered.
 */
#include "CAlloc.h"

#include "InputGuards.h"

#include <new>
#include <stdexcept>

namespace mmedia {

using CDevice = CBlackMagicCaptureDevice;

// Row bytes become the plane pitch; a GetBytes failure throws rather than yielding a null plane.
SConstPlane FramePlane(IDeckLinkVideoFrame* frame)
{
    void* bytes = nullptr;
    if (FAILED(frame->GetBytes(&bytes)))
        throw std::runtime_error("IDeckLinkVideoFrame::GetBytes failed");
    return {static_cast<const uint8_t*>(bytes), frame->GetRowBytes()};
}

CDevice::CFreeBufferManager& CDevice::CFreeBufferManager::Instance()
{
    // Created on the heap and never deleted, so pictures released after their pool is gone, even
    // late in program exit, still find a live manager.
    static CFreeBufferManager* instance = new CFreeBufferManager;
    return *instance;
}

void CDevice::CVideoFrame::Release()
{
    // Only the last reference goes on. Swapping the manager to null first settles the race with
    // ~CAlloc: whichever side exchanges first decides whether the pool or the detached manager
    // sees this picture.
    if (--m_Count != 0)
        return;
    IBufferManager* manager = ExchangeManager(nullptr);
    if (manager)
        manager->ReleaseHolder(this);
    delete this;
}

void CDevice::CVideoFrame::AddPlane(const base::CSharedObj<utils::CSharedBuffer>& buffer, uint64_t capacity, void* data,
                                    uint64_t pitch)
{
    // Keyed by buffer, so two planes inside the same buffer hold it only once.
    m_Buffers.emplace(buffer.Get(), SHeldBuffer{buffer, capacity});
    m_Planes.push_back({static_cast<uint8_t*>(data), int64_t(pitch)});
}

CDevice::CAlloc::~CAlloc()
{
    bool wait;
    {
        utils::CAutoLock<utils::CMutex> lock(m_Mutex);
        // Each picture still registered is switched to the detached manager. A null result means
        // its last Release already took the pool as manager and will call ReleaseHolder, so it
        // stays in the set to be waited for.
        for (auto it = m_Holders.begin(); it != m_Holders.end();) {
            if ((*it)->ExchangeManager(&CFreeBufferManager::Instance()) != nullptr)
                it = m_Holders.erase(it);
            else
                ++it; // released right now on another thread
        }
        wait = !m_Holders.empty();
        // A zero limit keeps those pending releases from refilling the free list that is about to
        // be destroyed.
        if (wait)
            m_FreeLimit = 0;
    }
    if (!wait)
        return;
    m_AllReleased.Wait();
    // The last release signals under the lock: take it once, so that it has let the lock go
    // before the lock is destroyed.
    utils::CAutoLock<utils::CMutex> lock(m_Mutex);
}

HRESULT CDevice::CAlloc::QueryInterface(REFIID iid, void** object)
{
    if (iid == decklink::IID_IUnknown || iid == decklink::IID_IDeckLinkMemoryAllocator) {
        AddRef();
        *object = static_cast<IDeckLinkMemoryAllocator*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CDevice::CAlloc::AllocateBuffer(uint32_t size, void** buffer)
{
    *buffer = nullptr;
    utils::CAutoLock<utils::CMutex> lock(m_Mutex);
    // Only buffers lent and not yet wrapped into pictures count here; MakeFrame uncounts the ones
    // it wraps.
    if (m_Outstanding >= 8)
        return E_OUTOFMEMORY;
    try {
        SAllocBuffer allocation;
        // Picks the smallest free buffer at least `size` long: with free capacities 4096 and 8192,
        // a request for 5000 reuses the 8192 one and keeps capacity 8192.
        auto free = m_Free.lower_bound(size);
        if (free != m_Free.end()) {
            allocation = {free->second, free->first, true};
            m_Free.erase(free);
        } else {
            allocation = {base::CSharedObj<utils::CSharedBuffer>(new utils::CSharedBuffer(size)), size, true};
        }
        uint8_t* data = allocation.buffer->Data();
        // Keyed by data address, so ReleaseBuffer can match the exact pointer and Find can locate
        // the enclosing range.
        m_Allocations.emplace(data, std::move(allocation));
        ++m_Outstanding;
        *buffer = data;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CDevice::CAlloc::ReleaseBuffer(void* buffer)
{
    utils::CAutoLock<utils::CMutex> lock(m_Mutex);
    auto it = m_Allocations.find(static_cast<const uint8_t*>(buffer));
    if (it == m_Allocations.end())
        return E_INVALIDARG;
    // The copy keeps the buffer alive past erase. A count of 1 then means no picture holds it;
    // otherwise the last picture's ReleaseHolder pools it.
    base::CSharedObj<utils::CSharedBuffer> held = it->second.buffer;
    const uint64_t capacity = it->second.capacity;
    if (it->second.counted)
        --m_Outstanding;
    m_Allocations.erase(it);
    if (held->RefCount() == 1)
        AddFree(held, capacity);
    return S_OK;
}

void CDevice::CAlloc::AddFree(const base::CSharedObj<utils::CSharedBuffer>& buffer, uint64_t capacity)
{
    if (m_Free.size() < m_FreeLimit)
        m_Free.emplace(capacity, buffer);
}

void CDevice::CAlloc::ReleaseHolder(CBufferHolderBase* holder)
{
    utils::CAutoLock<utils::CMutex> lock(m_Mutex);
    m_Holders.erase(holder);
    const auto buffers = holder->TakeBuffers();
    for (const auto& held : buffers) {
        if (m_Free.size() >= m_FreeLimit)
            break;
        // A count above 1 means the card still holds the buffer through its allocation entry;
        // ReleaseBuffer pools it once the card returns it.
        if (held.second.buffer->RefCount() == 1)
            AddFree(held.second.buffer, held.second.capacity);
    }
    // Wakes the destructor waiting in ~CAlloc.
    if (m_Holders.empty())
        m_AllReleased.SetTrue();
}

CDevice::CAlloc::Allocations::iterator CDevice::CAlloc::Find(const uint8_t* p)
{
    auto it = m_Allocations.lower_bound(p); // the greatest address not above p
    // Example: an allocation at 0x1000 with capacity 0x100 holds 0x10FF but not 0x1100.
    if (it == m_Allocations.end() || p >= it->first + it->second.capacity)
        return m_Allocations.end();
    return it;
}

CDevice::CVideoFrame* CDevice::CAlloc::CreateFrame(IDeckLinkVideoFrame* frame) { return MakeFrame({frame}); }

CDevice::CVideoFrame* CDevice::CAlloc::CreateStereoFrame(IDeckLinkVideoFrame* frame)
{
    auto right = decklink::GetFrameForRightEye(frame);
    return MakeFrame({frame, right.Get()});
}

CDevice::CVideoFrame* CDevice::CAlloc::MakeFrame(const std::vector<IDeckLinkVideoFrame*>& eyes)
{
    // Planes are read before the lock and before the picture exists, so a GetBytes failure leaves
    // nothing to undo.
    std::vector<SConstPlane> planes;
    for (auto* eye : eyes)
        planes.push_back(FramePlane(eye));
    auto* picture = new CVideoFrame(this);
    utils::CAutoLock<utils::CMutex> lock(m_Mutex);
    for (const SConstPlane& plane : planes) {
        auto it = Find(plane.data);
        if (it == m_Allocations.end()) {
            // The picture never entered m_Holders, so it is deleted directly rather than through
            // Release.
            picture->ExchangeManager(nullptr);
            delete picture;
            throw std::runtime_error("picture bytes lie outside the frame buffer pool");
        }
        picture->AddPlane(it->second.buffer, it->second.capacity, const_cast<uint8_t*>(plane.data),
                          uint64_t(plane.pitch));
        // Once wrapped, a buffer no longer counts toward the limit of 8 in AllocateBuffer; a
        // second plane in the same buffer finds it already uncounted.
        if (it->second.counted) {
            it->second.counted = false;
            --m_Outstanding;
        }
    }
    m_Holders.insert(picture);
    // Makes the destructor wait until this picture is released.
    m_AllReleased.SetFalse();
    return picture;
}

uint64_t CDevice::CAlloc::FreeCount()
{
    utils::CAutoLock<utils::CMutex> lock(m_Mutex);
    return m_Free.size();
}

uint64_t CDevice::CAlloc::Outstanding()
{
    utils::CAutoLock<utils::CMutex> lock(m_Mutex);
    return m_Outstanding;
}

CDevice::CAlloc::CVideoFrameInput::~CVideoFrameInput()
{
    if (m_pKept)
        m_pKept->Release();
}

SConstPlane CDevice::CAlloc::CVideoFrameInput::GetPlane(int) const { return FramePlane(m_pFrame); }

IVideoFrame* CDevice::CAlloc::CVideoFrameInput::GetFrame()
{
    // There is one picture per input, created on the first request. The input keeps the initial
    // reference and drops it in its destructor, and each call adds one for the caller.
    if (!m_pKept)
        m_pKept = m_Alloc.CreateFrame(m_pFrame);
    m_pKept->AddRef();
    return m_pKept;
}

SConstPlane CDevice::CAlloc::CVideoFrameInputStereo::GetPlane(int plane) const
{
    if (plane == 0)
        return FramePlane(m_pFrame);
    // The right eye is fetched on first use and cached for later calls.
    if (!m_RightEye)
        m_RightEye = decklink::GetFrameForRightEye(m_pFrame);
    return FramePlane(m_RightEye.Get());
}

IVideoFrame* CDevice::CAlloc::CVideoFrameInputStereo::GetFrame()
{
    if (!m_pKept)
        m_pKept = m_Alloc.CreateStereoFrame(m_pFrame);
    m_pKept->AddRef();
    return m_pKept;
}

} // namespace mmedia
