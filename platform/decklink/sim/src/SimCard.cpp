/*
 * Implements the simulated card's faces. Attributes read the card spec. Configuration validates
 * connection choices and stores settings. The input checks modes, formats and audio against the
 * spec and records what is enabled under the card's mutex. All faces forward reference counting to
 * the card's single count, and QueryInterface picks current or older interface ids by the
 * simulated API version. Deliver and ChangeFormat post jobs to the card's job thread. Those jobs
 * snapshot state under the mutex, take references, and then call the input callback outside the
 * lock. Most operations first consult the simulator's failure list, so a test can make a named
 * call fail.
 */
#include "SimCard.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace decklink_sim {

namespace {

// Looks the call name up in the process-wide list that CSimDeckLink::FailCall fills.
bool Fails(const char* call) { return CSimDeckLink::Instance().Fails(call); }

// The older configuration names an audio input by one of these codes instead of by a connection
// bit.
bool IsLegacyAudioCode(int64_t value)
{
    return value == decklink::kLegacyAudioEmbedded || value == decklink::kLegacyAudioAESEBU ||
           value == decklink::kLegacyAudioAnalog || value == decklink::kLegacyAudioAnalogXLR ||
           value == decklink::kLegacyAudioAnalogRCA;
}

// Maps a legacy code to the bit used in the spec's audioConnections. SetInt calls it only after
// IsLegacyAudioCode accepted the value, so the default case stands for the RCA code.
uint32_t LegacyAudioBit(int64_t value)
{
    switch (value) {
    case decklink::kLegacyAudioEmbedded:
        return decklink::kAudioConnectionEmbedded;
    case decklink::kLegacyAudioAESEBU:
        return decklink::kAudioConnectionAESEBU;
    case decklink::kLegacyAudioAnalog:
        return decklink::kAudioConnectionAnalog;
    case decklink::kLegacyAudioAnalogXLR:
        return decklink::kAudioConnectionAnalogXLR;
    default:
        return decklink::kAudioConnectionAnalogRCA;
    }
}

} // namespace

// Attributes.

HRESULT CSimAttributes::QueryInterface(REFIID iid, void** object) { return m_Card.QueryInterface(iid, object); }
// Every face shares the card's one count, so a reference taken through any face keeps the whole
// card alive.
ULONG CSimAttributes::AddRef() { return m_Card.AddRef(); }
ULONG CSimAttributes::Release() { return m_Card.Release(); }

// A missing attribute and an injected failure both give E_INVALIDARG, unlike the E_FAIL of other
// injected failures; `value` is left untouched then.
HRESULT CSimAttributes::GetFlag(BMDDeckLinkAttributeID id, bool* value)
{
    auto it = m_Card.m_Spec.flagAttributes.find(id);
    if (it == m_Card.m_Spec.flagAttributes.end() || Fails("IDeckLinkAttributes::GetFlag"))
        return E_INVALIDARG;
    *value = it->second;
    return S_OK;
}

// Same lookup as GetFlag, over the spec's integer attributes.
HRESULT CSimAttributes::GetInt(BMDDeckLinkAttributeID id, int64_t* value)
{
    auto it = m_Card.m_Spec.intAttributes.find(id);
    if (it == m_Card.m_Spec.intAttributes.end() || Fails("IDeckLinkAttributes::GetInt"))
        return E_INVALIDARG;
    *value = it->second;
    return S_OK;
}

// Configuration.

HRESULT CSimConfiguration::QueryInterface(REFIID iid, void** object) { return m_Card.QueryInterface(iid, object); }
ULONG CSimConfiguration::AddRef() { return m_Card.AddRef(); }
ULONG CSimConfiguration::Release() { return m_Card.Release(); }

// Any id is accepted and stored. Flag configuration starts empty, so GetFlag answers E_INVALIDARG
// for an id until it has been set here.
HRESULT CSimConfiguration::SetFlag(BMDDeckLinkConfigurationID id, bool value)
{
    if (Fails("IDeckLinkConfiguration::SetFlag"))
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    m_Card.m_FlagConfiguration[id] = value;
    return S_OK;
}

// No injected failure applies to this read.
HRESULT CSimConfiguration::GetFlag(BMDDeckLinkConfigurationID id, bool* value)
{
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    auto it = m_Card.m_FlagConfiguration.find(id);
    if (it == m_Card.m_FlagConfiguration.end())
        return E_INVALIDARG;
    *value = it->second;
    return S_OK;
}

// Connection ids are checked before storing; any other id is stored as given.
HRESULT CSimConfiguration::SetInt(BMDDeckLinkConfigurationID id, int64_t value)
{
    if (Fails("IDeckLinkConfiguration::SetInt"))
        return E_FAIL;
    const auto& spec = m_Card.m_Spec;
    if (id == decklink::kConfigVideoInputConnection) {
        auto connections = spec.intAttributes.find(decklink::kAttrVideoInputConnections);
        // A value must be a single bit listed by the attribute. For example, 6 fails because 6 & 5
        // = 4, and 0 passes the bit test but fails because 0 & connections is 0.
        if (connections == spec.intAttributes.end() || (value & (value - 1)) != 0 || (value & connections->second) == 0)
            return E_INVALIDARG;
    }
    // The default spec lists no output connections (0), so every output choice is rejected unless
    // the spec adds some.
    if (id == decklink::kConfigVideoOutputConnection) {
        auto connections = spec.intAttributes.find(decklink::kAttrVideoOutputConnections);
        if (connections == spec.intAttributes.end() || (value & (value - 1)) != 0 || (value & connections->second) == 0)
            return E_INVALIDARG;
    }
    if (id == decklink::kConfigAudioInputConnection) {
        uint32_t bit = uint32_t(value);
        // Under the older interface the value is a legacy code that is first mapped to its bit;
        // otherwise it must already be a single bit.
        if (CSimCardImpl::Legacy()) {
            if (!IsLegacyAudioCode(value))
                return E_INVALIDARG;
            bit = LegacyAudioBit(value);
        } else if ((value & (value - 1)) != 0) {
            return E_INVALIDARG;
        }
        if ((bit & spec.audioConnections) == 0)
            return E_INVALIDARG;
    }
    // The stored value is what GetInt and ConfigurationInt read back.
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    m_Card.m_IntConfiguration[id] = value;
    return S_OK;
}

// Returns the value last set, or the value seeded from the spec's intConfiguration, such as the
// busy state.
HRESULT CSimConfiguration::GetInt(BMDDeckLinkConfigurationID id, int64_t* value)
{
    if (Fails("IDeckLinkConfiguration::GetInt"))
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    auto it = m_Card.m_IntConfiguration.find(id);
    if (it == m_Card.m_IntConfiguration.end())
        return E_INVALIDARG;
    *value = it->second;
    return S_OK;
}

// Input.

HRESULT CSimInput::QueryInterface(REFIID iid, void** object) { return m_Card.QueryInterface(iid, object); }
ULONG CSimInput::AddRef() { return m_Card.AddRef(); }
ULONG CSimInput::Release() { return m_Card.Release(); }

// A mode is supported only if the spec lists its code and the format is among that mode's
// pixelFormats; dual-stream 3D additionally needs the mode's 3D flag. After the failure check this
// returns S_OK with a verdict, and never hands back a mode object.
HRESULT CSimInput::DoesSupportVideoMode(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags,
                                        BMDDisplayModeSupport* result, IDeckLinkDisplayMode** resultMode)
{
    if (resultMode)
        *resultMode = nullptr;
    if (Fails("IDeckLinkInput::DoesSupportVideoMode"))
        return E_FAIL;
    const SDisplayModeSpec* spec = m_Card.FindMode(mode);
    bool supported =
        spec && std::find(spec->pixelFormats.begin(), spec->pixelFormats.end(), format) != spec->pixelFormats.end();
    if (supported && (flags & decklink::kVideoInputDualStream3D) && !(spec->flags & decklink::kDisplayModeSupports3D))
        supported = false;
    *result = supported ? decklink::kDisplayModeSupported : decklink::kDisplayModeNotSupported;
    return S_OK;
}

// The iterator walks the spec's input modes; objects it hands out are counted in m_Live.
HRESULT CSimInput::GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator)
{
    if (Fails("IDeckLinkInput::GetDisplayModeIterator")) {
        *iterator = nullptr;
        return E_FAIL;
    }
    *iterator = NewDisplayModeIterator(m_Card.m_Spec.displayModes, m_Card.m_Live);
    return S_OK;
}

// Goes through DoesSupportVideoMode, so an injected failure of that call also makes this one fail.
HRESULT CSimInput::EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat format, BMDVideoInputFlags flags)
{
    BMDDisplayModeSupport support = 0;
    if (Fails("IDeckLinkInput::EnableVideoInput") ||
        DoesSupportVideoMode(mode, format, flags, &support, nullptr) != S_OK ||
        support == decklink::kDisplayModeNotSupported)
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    m_Card.m_VideoEnabled = true;
    m_Card.m_Mode = mode;
    m_Card.m_PixelFormat = format;
    return S_OK;
}

// m_Mode is left as it was; only the enabled flag, the pixel format and the allocator are cleared.
HRESULT CSimInput::DisableVideoInput()
{
    IDeckLinkMemoryAllocator* allocator;
    {
        std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
        m_Card.m_VideoEnabled = false;
        m_Card.m_PixelFormat = 0;
        // Taken out under the lock but released after it, so the allocator's Release never runs
        // while the card mutex is held.
        allocator = std::exchange(m_Card.m_Allocator, nullptr);
    }
    if (allocator)
        allocator->Release();
    return S_OK;
}

// The new allocator is AddRef'd before the swap, so passing the one already installed keeps its
// count right; null removes it.
HRESULT CSimInput::SetVideoInputFrameMemoryAllocator(IDeckLinkMemoryAllocator* allocator)
{
    if (Fails("IDeckLinkInput::SetVideoInputFrameMemoryAllocator"))
        return E_FAIL;
    if (allocator)
        allocator->AddRef();
    IDeckLinkMemoryAllocator* previous;
    {
        std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
        previous = std::exchange(m_Card.m_Allocator, allocator);
    }
    if (previous)
        previous->Release();
    return S_OK;
}

// Accepts only 48 kHz, a sample type the spec lists, and 2, 8 or 16 channels within
// maxAudioChannels. For example, 16 channels on a spec with a maximum of 8 is rejected.
HRESULT CSimInput::EnableAudioInput(BMDAudioSampleRate rate, BMDAudioSampleType type, uint32_t channels)
{
    const auto& spec = m_Card.m_Spec;
    if (Fails("IDeckLinkInput::EnableAudioInput") || rate != decklink::kAudioSampleRate48kHz ||
        !spec.sampleTypes.count(type) || channels > spec.maxAudioChannels ||
        (channels != 2 && channels != 8 && channels != 16))
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    m_Card.m_AudioChannels = channels;
    m_Card.m_SampleType = type;
    return S_OK;
}

HRESULT CSimInput::DisableAudioInput()
{
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    m_Card.m_AudioChannels = 0;
    m_Card.m_SampleType = 0;
    return S_OK;
}

// Fails unless video input was enabled. Restarting resets the picture index and sample position,
// so stream times begin again at 0.
HRESULT CSimInput::StartStreams()
{
    if (Fails("IDeckLinkInput::StartStreams"))
        return E_FAIL;
    std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
    if (!m_Card.m_VideoEnabled)
        return E_FAIL;
    m_Card.m_Streaming = true;
    m_Card.m_Frame = 0;
    m_Card.m_SamplePosition = 0;
    return S_OK;
}

// Returns once no callback runs.
HRESULT CSimInput::StopStreams()
{
    {
        std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
        m_Card.m_Streaming = false;
    }
    // Wakes WaitStopped.
    m_Card.m_StreamingChanged.notify_all();
    // A callback that stops the streams runs on the job thread itself; waiting there for the
    // thread to go idle would wait on its own running job. The wait is bounded at 60 s.
    if (!m_Card.m_Thread.OnThread())
        m_Card.m_Thread.WaitIdle(60000);
    return S_OK;
}

// Same reference handling as the allocator: the new callback is held before the swap, and the old
// one is released outside the lock.
HRESULT CSimInput::SetCallback(IDeckLinkInputCallback* callback)
{
    if (Fails("IDeckLinkInput::SetCallback"))
        return E_FAIL;
    if (callback)
        callback->AddRef();
    IDeckLinkInputCallback* previous;
    {
        std::lock_guard<std::mutex> lock(m_Card.m_Mutex);
        previous = std::exchange(m_Card.m_Callback, callback);
    }
    if (previous)
        previous->Release();
    return S_OK;
}

// Card.

CSimCardImpl::CSimCardImpl(const SCardSpec& spec) : m_Spec(spec), m_IntConfiguration(spec.intConfiguration) {}

// The job thread stops first, so no queued delivery can use the references released below.
CSimCardImpl::~CSimCardImpl()
{
    m_Thread.Stop();
    m_Scheduled.clear();
    if (m_OutputCallback)
        m_OutputCallback->Release();
    if (m_OutputAllocator)
        m_OutputAllocator->Release();
    if (m_Callback)
        m_Callback->Release();
    if (m_Allocator)
        m_Allocator->Release();
}

// Decided from CSimDeckLinkVersion() on every call, so the version a test sets changes which
// interface ids QueryInterface answers.
bool CSimCardImpl::Legacy() { return CSimDeckLinkVersion() <= 0x0A0400FF; }

// Each face answers either its current id or its older id, chosen by Legacy(); the IUnknown,
// IDeckLink, IDeckLink_v8_0 and attributes ids are answered either way. An unknown id gives
// E_NOINTERFACE. A known id with an injected failure gives E_FAIL.
HRESULT CSimCardImpl::QueryInterface(REFIID iid, void** object)
{
    void* face = nullptr;
    const bool legacy = Legacy();
    if (iid == decklink::IID_IUnknown || iid == decklink::IID_IDeckLink)
        face = static_cast<IDeckLink*>(this);
    else if (iid == decklink::IID_IDeckLink_v8_0)
        face = static_cast<IDeckLink_v8_0*>(this);
    else if (iid == decklink::IID_IDeckLinkAttributes)
        face = static_cast<IDeckLinkAttributes*>(&m_Attributes);
    else if (iid == decklink::IID_IDeckLinkConfiguration && !legacy)
        face = static_cast<IDeckLinkConfiguration*>(&m_Configuration);
    else if (iid == decklink::IID_IDeckLinkConfiguration_v10_2 && legacy)
        face = static_cast<IDeckLinkConfiguration_v10_2*>(&m_Configuration);
    else if (iid == decklink::IID_IDeckLinkInput && !legacy)
        face = static_cast<IDeckLinkInput*>(&m_Input);
    else if (iid == decklink::IID_IDeckLinkInput_v9_2 && legacy)
        face = static_cast<IDeckLinkInput_v9_2*>(&m_Input);
    else if (iid == decklink::IID_IDeckLinkOutput && !legacy)
        face = static_cast<IDeckLinkOutput*>(&m_Output);
    else if (iid == decklink::IID_IDeckLinkOutput_v9_9 && legacy)
        face = static_cast<IDeckLinkOutput_v9_9*>(&m_Output);
    if (!face || Fails("IDeckLink::QueryInterface")) {
        *object = nullptr;
        return face ? E_FAIL : E_NOINTERFACE;
    }
    // The card's count is the one every face shares.
    AddRef();
    *object = face;
    return S_OK;
}

// Returns the local copy of the count, so nothing is read from the object after it deletes itself
// at zero.
ULONG CSimCardImpl::Release()
{
    const ULONG count = --m_Count;
    if (count == 0)
        delete this;
    return count;
}

// Each byte of the model name becomes one UTF-16 unit.
HRESULT CSimCardImpl::GetModelName(DLString** name)
{
    if (Fails("IDeckLink::GetModelName")) {
        *name = nullptr;
        return E_FAIL;
    }
    *name = NewString(std::u16string(m_Spec.modelName.begin(), m_Spec.modelName.end()));
    return S_OK;
}

// Searches input modes only; returns the first spec with the code, or null.
const SDisplayModeSpec* CSimCardImpl::FindMode(BMDDisplayMode code) const
{
    for (const auto& mode : m_Spec.displayModes)
        if (mode.code == code)
            return &mode;
    return nullptr;
}

// The streaming check here only reports whether the job was posted. DeliverNow checks again,
// because the streams may stop before the job runs.
bool CSimCardImpl::Deliver(const SFrameSpec& frame)
{
    if (!IsStreaming())
        return false;
    m_Thread.Post([this, frame] { DeliverNow(frame); });
    return true;
}

bool CSimCardImpl::ChangeFormat(BMDDisplayMode mode, BMDDetectedVideoInputFormatFlags flags)
{
    if (!IsStreaming())
        return false;
    m_Thread.Post([this, mode, flags] { FormatChangeNow(mode, flags); });
    return true;
}

// Under the lock, it takes references to the callback and allocator, computes stream times and
// advances the counters. It builds objects and calls the callback after unlocking, so the callback
// can re-enter the card (for example, StopStreams) without deadlock. With a 1000/25000 mode,
// m_Frame = 3 and skipFrames = 2, the picture gets time 5000, duration 1000 and scale 25000, and
// m_Frame becomes 6.
void CSimCardImpl::DeliverNow(const SFrameSpec& spec)
{
    SPictureSpec picture;
    IDeckLinkInputCallback* callback;
    IDeckLinkMemoryAllocator* allocator;
    uint32_t bytesPerFrame;
    int64_t position;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const SDisplayModeSpec* mode = FindMode(m_Mode);
        if (!m_Streaming || !m_Callback || !mode)
            return;
        callback = m_Callback;
        callback->AddRef();
        allocator = m_Allocator;
        if (allocator)
            allocator->AddRef();
        m_Frame += spec.skipFrames;
        picture = {mode->width,
                   mode->height,
                   long(RowBytes(m_PixelFormat, mode->width)),
                   m_PixelFormat,
                   spec.noSignal ? decklink::kFrameHasNoInputSource : 0,
                   m_Frame * mode->frameDuration,
                   mode->frameDuration,
                   mode->timeScale};
        // A callback without a picture does not advance the picture index.
        if (spec.picture)
            ++m_Frame;
        // The sample type is taken as bits per sample. The result is 0 while audio is disabled, so
        // then no packet is made and the position does not move.
        bytesPerFrame = m_AudioChannels * m_SampleType / 8;
        // The packet starts where the previous one ended.
        position = m_SamplePosition;
        if (spec.audioSamples > 0 && bytesPerFrame > 0)
            m_SamplePosition += spec.audioSamples;
    }
    // A picture the allocator refuses arrives as a callback without a picture.
    IDeckLinkVideoInputFrame* frame = nullptr;
    if (spec.picture) {
        frame = NewVideoFrame(picture, spec, allocator, m_Live);
        if (!frame)
            ++m_Refused;
    }
    IDeckLinkAudioInputPacket* packet = nullptr;
    if (spec.audioSamples > 0 && bytesPerFrame > 0)
        packet = NewAudioPacket(spec.audioSamples, bytesPerFrame, position, m_Live);
    // Either argument may be null: no picture requested, a picture refused, or no audio.
    callback->VideoInputFrameArrived(frame, packet);
    if (frame)
        frame->Release();
    if (packet)
        packet->Release();
    if (allocator)
        allocator->Release();
    callback->Release();
}

// A code that the spec lacks is reported with a default mode spec that carries only that code.
void CSimCardImpl::FormatChangeNow(BMDDisplayMode code, BMDDetectedVideoInputFormatFlags flags)
{
    IDeckLinkInputCallback* callback;
    SDisplayModeSpec spec;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Streaming || !m_Callback)
            return;
        callback = m_Callback;
        callback->AddRef();
        const SDisplayModeSpec* mode = FindMode(code);
        if (mode)
            spec = *mode;
        spec.code = code;
    }
    IDeckLinkDisplayMode* mode = NewDisplayMode(spec, m_Live);
    callback->VideoInputFormatChanged(1, mode, flags);
    // The mode is released after the call, so a callback that keeps it must AddRef it.
    mode->Release();
    callback->Release();
}

bool CSimCardImpl::IsStreaming() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Streaming;
}

// The predicate is tested before waiting, so this returns true at once when the streams are not
// running.
bool CSimCardImpl::WaitStopped(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    return m_StreamingChanged.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_Streaming; });
}

bool CSimCardImpl::HasAllocator() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Allocator != nullptr;
}

BMDPixelFormat CSimCardImpl::EnabledPixelFormat() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_PixelFormat;
}

uint32_t CSimCardImpl::EnabledAudioChannels() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_AudioChannels;
}

BMDAudioSampleType CSimCardImpl::EnabledAudioSampleType() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_SampleType;
}

int64_t CSimCardImpl::ConfigurationInt(uint32_t id) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_IntConfiguration.find(id);
    return it == m_IntConfiguration.end() ? -1 : it->second;
}

} // namespace decklink_sim
