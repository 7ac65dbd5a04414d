/*
 * Builds the simulated driver objects handed out by cards: strings, display modes and their
 * iterator, vertical ancillary data, video frames with an optional right eye, and audio packets.
 * COM-style objects start with one reference that the factory hands to the caller. Objects
 * carrying a CLiveToken add one to the shared live counter while they exist, so tests can see
 * objects that outlive their card. CSimBuffer backs frame bytes with either an installed allocator
 * or its own vector, and CJobThread runs posted jobs one at a time on its own thread.
 */
#include "SimObjects.h"

#include <chrono>
#include <cstring>

namespace decklink_sim {

HRESULT Answer(REFIID iid, void** object, IUnknown* self, std::initializer_list<REFIID> ids)
{
    // Linear scan; the first matching id wins and adds one reference for the caller.
    for (const REFIID& id : ids) {
        if (iid == id) {
            self->AddRef();
            *object = self;
            return S_OK;
        }
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

namespace {

class CSimString final : public DLString {
public:
    explicit CSimString(std::u16string text) : m_Text(std::move(text)) {}
    const char16_t* Units() const override { return m_Text.c_str(); }
    uint32_t Length() const override { return uint32_t(m_Text.size()); }
    // Not reference counted: a single owner releases it once.
    void Release() override { delete this; }

private:
    std::u16string m_Text;
};

class CSimDisplayMode final : public CComObject<IDeckLinkDisplayMode> {
public:
    CSimDisplayMode(const SDisplayModeSpec& spec, LiveCounter live) : m_Spec(spec), m_Live(std::move(live)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid, object, this, {decklink::IID_IUnknown, decklink::IID_IDeckLinkDisplayMode});
    }
    HRESULT GetName(DLString** name) override
    {
        *name = NewString(m_Spec.name);
        return S_OK;
    }
    BMDDisplayMode GetDisplayMode() override { return m_Spec.code; }
    long GetWidth() override { return m_Spec.width; }
    long GetHeight() override { return m_Spec.height; }
    HRESULT GetFrameRate(BMDTimeValue* duration, BMDTimeScale* scale) override
    {
        *duration = m_Spec.frameDuration;
        *scale = m_Spec.timeScale;
        return S_OK;
    }
    BMDFieldDominance GetFieldDominance() override { return m_Spec.fieldDominance; }
    BMDDisplayModeFlags GetFlags() override { return m_Spec.flags; }

private:
    SDisplayModeSpec m_Spec;
    CLiveToken m_Live;
};

class CSimDisplayModeIterator final : public CComObject<IDeckLinkDisplayModeIterator> {
public:
    // The counter is copied, not moved, so it can be handed to each mode Next creates while the
    // token counts this iterator itself.
    CSimDisplayModeIterator(std::vector<SDisplayModeSpec> modes, LiveCounter live)
        : m_Modes(std::move(modes)), m_Live(live), m_Token(live)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid, object, this, {decklink::IID_IUnknown, decklink::IID_IDeckLinkDisplayModeIterator});
    }
    HRESULT Next(IDeckLinkDisplayMode** mode) override
    {
        if (m_Next >= m_Modes.size()) {
            *mode = nullptr;
            return S_FALSE;
        }
        *mode = NewDisplayMode(m_Modes[m_Next++], m_Live);
        return S_OK;
    }

private:
    std::vector<SDisplayModeSpec> m_Modes;
    size_t m_Next = 0;
    LiveCounter m_Live;
    CLiveToken m_Token;
};

class CSimAncillary final : public CComObject<IDeckLinkVideoFrameAncillary> {
public:
    CSimAncillary(std::map<uint32_t, std::vector<uint8_t>> lines, BMDPixelFormat format)
        : m_Lines(std::move(lines)), m_Format(format)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid, object, this, {decklink::IID_IUnknown, decklink::IID_IDeckLinkVideoFrameAncillary});
    }
    HRESULT GetBufferForVerticalBlankingLine(uint32_t line, void** buffer) override
    {
        // Only lines present in the map are answered; the pointer stays valid while this object
        // lives.
        auto it = m_Lines.find(line);
        if (it == m_Lines.end()) {
            *buffer = nullptr;
            return E_INVALIDARG;
        }
        *buffer = it->second.data();
        return S_OK;
    }
    BMDPixelFormat GetPixelFormat() override { return m_Format; }
    BMDDisplayMode GetDisplayMode() override { return 0; }

private:
    std::map<uint32_t, std::vector<uint8_t>> m_Lines;
    BMDPixelFormat m_Format;
};

bool Fails(const char* call) { return CSimDeckLink::Instance().Fails(call); }

class CSimVideoFrame final : public CComObject<IDeckLinkVideoInputFrame>, public IDeckLinkVideoFrame3DExtensions {
public:
    CSimVideoFrame(const SPictureSpec& picture, const SFrameSpec& spec, IDeckLinkMemoryAllocator* allocator,
                   LiveCounter live)
        : m_Picture(picture), m_NullBytes(spec.nullBytes),
          m_Buffer(allocator, size_t(picture.rowBytes) * size_t(picture.height)), m_Live(std::move(live))
    {
        if (m_Buffer.Data())
            std::memset(m_Buffer.Data(), spec.fill, size_t(picture.rowBytes) * size_t(picture.height));
        if (!spec.vancLines.empty())
            m_Ancillary = new CSimAncillary(spec.vancLines, spec.vancPixelFormat);
    }
    ~CSimVideoFrame() override
    {
        // Both the ancillary object and the right eye are owned with one reference each.
        if (m_Ancillary)
            m_Ancillary->Release();
        if (m_RightEye)
            m_RightEye->Release();
    }

    bool HasBytes() const { return m_Buffer.Data() != nullptr; }
    void SetRightEye(IDeckLinkVideoFrame* frame) { m_RightEye = frame; }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        // The 3D face is offered only when a right eye was attached.
        if (m_RightEye && iid == decklink::IID_IDeckLinkVideoFrame3DExtensions) {
            AddRef();
            *object = static_cast<IDeckLinkVideoFrame3DExtensions*>(this);
            return S_OK;
        }
        return Answer(
            iid, object, static_cast<IDeckLinkVideoInputFrame*>(this),
            {decklink::IID_IUnknown, decklink::IID_IDeckLinkVideoFrame, decklink::IID_IDeckLinkVideoInputFrame});
    }
    // Both bases reach the single counter in CComObject, so a reference taken through either face
    // counts once.
    ULONG AddRef() override { return CComObject<IDeckLinkVideoInputFrame>::AddRef(); }
    ULONG Release() override { return CComObject<IDeckLinkVideoInputFrame>::Release(); }

    long GetWidth() override { return m_Picture.width; }
    long GetHeight() override { return m_Picture.height; }
    long GetRowBytes() override { return m_Picture.rowBytes; }
    BMDPixelFormat GetPixelFormat() override { return m_Picture.pixelFormat; }
    BMDFrameFlags GetFlags() override { return m_Picture.flags; }
    HRESULT GetBytes(void** buffer) override
    {
        if (Fails("IDeckLinkVideoFrame::GetBytes")) {
            *buffer = nullptr;
            return E_FAIL;
        }
        *buffer = m_NullBytes ? nullptr : m_Buffer.Data();
        return S_OK;
    }
    HRESULT GetTimecode(BMDTimecodeFormat, IDeckLinkTimecode** timecode) override
    {
        *timecode = nullptr;
        return S_FALSE;
    }
    HRESULT GetAncillaryData(IDeckLinkVideoFrameAncillary** ancillary) override
    {
        if (!m_Ancillary || Fails("IDeckLinkVideoFrame::GetAncillaryData")) {
            *ancillary = nullptr;
            return E_FAIL;
        }
        m_Ancillary->AddRef();
        *ancillary = m_Ancillary;
        return S_OK;
    }
    HRESULT GetStreamTime(BMDTimeValue* time, BMDTimeValue* duration, BMDTimeScale scale) override
    {
        if (Fails("IDeckLinkVideoInputFrame::GetStreamTime"))
            return E_FAIL;
        *time = m_Picture.streamTime * scale / m_Picture.timeScale;
        *duration = m_Picture.duration * scale / m_Picture.timeScale;
        return S_OK;
    }
    HRESULT GetHardwareReferenceTimestamp(BMDTimeScale, BMDTimeValue*, BMDTimeValue*) override { return E_NOTIMPL; }

    BMDVideo3DPackingFormat Get3DPackingFormat() override { return 0; }
    HRESULT GetFrameForRightEye(IDeckLinkVideoFrame** frame) override
    {
        if (!m_RightEye || Fails("IDeckLinkVideoFrame3DExtensions::GetFrameForRightEye")) {
            *frame = nullptr;
            return E_FAIL;
        }
        m_RightEye->AddRef();
        *frame = m_RightEye;
        return S_OK;
    }

private:
    SPictureSpec m_Picture;
    bool m_NullBytes;
    CSimBuffer m_Buffer;
    CSimAncillary* m_Ancillary = nullptr;
    IDeckLinkVideoFrame* m_RightEye = nullptr;
    CLiveToken m_Live;
};

class CSimAudioPacket final : public CComObject<IDeckLinkAudioInputPacket> {
public:
    CSimAudioPacket(long samples, uint32_t bytesPerFrame, int64_t position, LiveCounter live)
        : m_Samples(samples), m_Bytes(size_t(samples) * bytesPerFrame), m_Position(position), m_Live(std::move(live))
    {
        // Each byte is the low eight bits of position plus its index, so position 254 gives 254,
        // 255, 0, 1 and the content depends only on the position.
        for (size_t i = 0; i < m_Bytes.size(); ++i)
            m_Bytes[i] = uint8_t(position + int64_t(i));
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        return Answer(iid, object, this, {decklink::IID_IUnknown, decklink::IID_IDeckLinkAudioInputPacket});
    }
    long GetSampleFrameCount() override { return m_Samples; }
    HRESULT GetBytes(void** buffer) override
    {
        if (Fails("IDeckLinkAudioInputPacket::GetBytes"))
            return E_FAIL;
        *buffer = m_Bytes.data();
        return S_OK;
    }
    HRESULT GetPacketTime(BMDTimeValue* time, BMDTimeScale scale) override
    {
        if (Fails("IDeckLinkAudioInputPacket::GetPacketTime"))
            return E_FAIL;
        *time = m_Position * scale / 48000;
        return S_OK;
    }

private:
    long m_Samples;
    std::vector<uint8_t> m_Bytes;
    int64_t m_Position;
    CLiveToken m_Live;
};

} // namespace

DLString* NewString(const std::u16string& text) { return new CSimString(text); }

IDeckLinkDisplayMode* NewDisplayMode(const SDisplayModeSpec& spec, LiveCounter live)
{
    return new CSimDisplayMode(spec, std::move(live));
}

IDeckLinkDisplayModeIterator* NewDisplayModeIterator(const std::vector<SDisplayModeSpec>& modes, LiveCounter live)
{
    return new CSimDisplayModeIterator(modes, std::move(live));
}

CSimBuffer::CSimBuffer(IDeckLinkMemoryAllocator* allocator, size_t size) : m_Allocator(allocator)
{
    if (m_Allocator) {
        void* data = nullptr;
        // The size is narrowed to 32 bits for the allocator call; a refusal or null pointer clears
        // the allocator so the destructor does nothing and Data stays null.
        if (m_Allocator->AllocateBuffer(uint32_t(size), &data) != S_OK || !data) {
            m_Allocator = nullptr;
            return;
        }
        m_Allocator->AddRef();
        m_Data = static_cast<uint8_t*>(data);
    } else {
        // Without an allocator the bytes live in the owned vector, which is zero-sized when size
        // is zero.
        m_Own.resize(size);
        m_Data = m_Own.data();
    }
}

CSimBuffer::~CSimBuffer()
{
    if (m_Allocator) {
        m_Allocator->ReleaseBuffer(m_Data);
        m_Allocator->Release();
    }
}

IDeckLinkVideoInputFrame* NewVideoFrame(const SPictureSpec& picture, const SFrameSpec& spec,
                                        IDeckLinkMemoryAllocator* allocator, LiveCounter live)
{
    auto* frame = new CSimVideoFrame(picture, spec, allocator, live);
    if (!frame->HasBytes()) {
        frame->Release();
        return nullptr;
    }
    if (spec.rightEye) {
        SFrameSpec right = spec;
        right.rightEye = false;
        right.vancLines.clear();
        // Copy of the left-eye spec with no further eye, no ancillary lines and a fill one higher,
        // wrapping 255 to 0, so the eyes differ.
        right.fill = uint8_t(spec.fill + 1);
        auto* eye = new CSimVideoFrame(picture, right, allocator, live);
        if (!eye->HasBytes()) {
            eye->Release();
            frame->Release();
            return nullptr;
        }
        // The frame takes over the eye's initial reference.
        frame->SetRightEye(eye);
    }
    return frame;
}

IDeckLinkAudioInputPacket* NewAudioPacket(long samples, uint32_t bytesPerFrame, int64_t position, LiveCounter live)
{
    return new CSimAudioPacket(samples, bytesPerFrame, position, std::move(live));
}

uint32_t RowBytes(BMDPixelFormat format, long width)
{
    switch (format) {
    case decklink::kFormat8BitYUV:
        return uint32_t(width * 2);
    case decklink::kFormat10BitYUV:
        // Ten-bit YUV packs 48 pixels into 128 bytes, rounded up to whole groups: width 1920 gives
        // 40 groups or 5120 bytes, width 1280 gives 27 groups or 3456 bytes.
        return uint32_t((width + 47) / 48 * 128);
    default:
        // Other formats count four bytes per pixel.
        return uint32_t(width * 4);
    }
}

// The thread member is declared last, so the mutex, queue and flags exist before Run starts.
CJobThread::CJobThread() : m_Thread([this] { Run(); }) {}

CJobThread::~CJobThread() { Stop(); }

void CJobThread::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = true;
        // Clearing the hold keeps a held thread from ignoring the stop.
        m_Held = false;
    }
    m_Cond.notify_all();
    // The joinable check keeps a second call, such as the destructor after an explicit Stop, from
    // joining twice.
    if (m_Thread.joinable())
        m_Thread.join();
}

void CJobThread::Post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Jobs.push_back(std::move(job));
    }
    // notify_all because Run and WaitIdle callers share this condition variable.
    m_Cond.notify_all();
}

bool CJobThread::WaitIdle(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Idle means an empty queue and no job in progress; while held with jobs queued this only
    // times out and returns false.
    return m_Cond.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_Jobs.empty() && !m_Busy; });
}

void CJobThread::Hold(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Held = hold;
    }
    m_Cond.notify_all();
}

void CJobThread::Run()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    for (;;) {
        m_Cond.wait(lock, [this] { return m_Stop || (!m_Held && !m_Jobs.empty()); });
        if (m_Stop)
            return;
        auto job = std::move(m_Jobs.front());
        m_Jobs.pop_front();
        // Set before unlocking so WaitIdle does not read the now-empty queue as idle while the job
        // runs.
        m_Busy = true;
        // The job runs unlocked so it can post more jobs or call Hold and WaitIdle without
        // blocking on this mutex.
        lock.unlock();
        job();
        lock.lock();
        m_Busy = false;
        // Wakes WaitIdle callers after each job, and Run itself if more jobs are queued.
        m_Cond.notify_all();
    }
}

} // namespace decklink_sim
