/*
 * Describes one capture card and runs its capture sessions. Construction probes every video
 * connection the card reports. Each one becomes an input listing media types (a display mode
 * crossed with each supported pixel format, plus 3D variants) and at most one audio source per
 * audio connection. It also gets detection tables that map display modes back to media-type
 * indices. Callers then pick an input, a media type and an audio source, and each choice
 * recomputes the shared timescale that the format getters scale by. Start builds a video-only or
 * video-and-audio session from the current choices and starts the card's streams; Stop and the
 * destructor empty it.
 */
#include "CBlackMagicCaptureDevice.h"

#include "CCaptureVideo.h"
#include "CCaptureVideoAudio.h"
#include "CardModes.h"
#include "DeckLinkCalls.h"

#include <stdexcept>

namespace mmedia {

namespace {

using decklink::FourCC;

// One pixel format: codeRec709 is used for Rec. 709 modes and codeOther otherwise, pixelClass
// selects the detection table, and a metadataFormat of -1 means the format carries no metadata.
struct SPixelFormatRow {
    BMDPixelFormat format;
    const wchar_t* label;
    int64_t codeRec709;
    int64_t codeOther;
    uint8_t pixelClass;
    int64_t metadataFormat;
};

constexpr SPixelFormatRow kPixelFormats[] = {
    {decklink::kFormat8BitYUV, L"YUV 4:2:2 8-bit", 0x20500011, 0x20500010, 0, -1},
    {decklink::kFormat10BitYUV, L"YUV 4:2:2 10-bit", 0x20500101, 0x20500100, 0, 0x10100},
    {decklink::kFormat8BitBGRA, L"RGB 8-bit", 0x10008001, 0x10008001, 1, -1},
};

// The interlaced twin of a progressive mode and back; 0 when the mode has none.
BMDDisplayMode PairedMode(BMDDisplayMode mode)
{
    // Each pair matches both ways: for 1080i50 the search returns 1080p25.
    static const std::pair<BMDDisplayMode, BMDDisplayMode> kPairs[] = {
        {decklink::kModeHD1080p25, decklink::kModeHD1080i50},
        {decklink::kModeHD1080p2997, decklink::kModeHD1080i5994},
        {decklink::kModeHD1080p30, decklink::kModeHD1080i6000},
    };
    for (const auto& pair : kPairs) {
        if (pair.first == mode)
            return pair.second;
        if (pair.second == mode)
            return pair.first;
    }
    return 0;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

} // namespace

CBlackMagicCaptureDevice::CBlackMagicCaptureDevice(const std::string& uri, base::CSharedComObj<IDeckLink> device,
                                                   bool useAllocator)
    : m_UseAllocator(useAllocator), m_Uri(uri), m_Device(std::move(device))
{
    m_Attributes = decklink::Query<IDeckLinkAttributes>(m_Device.Get(), decklink::IID_IDeckLinkAttributes,
                                                        "failed to query interface IDeckLinkAttributes");
    m_Configuration = decklink::Query<IDeckLinkConfiguration>(m_Device.Get(), decklink::IID_IDeckLinkConfiguration,
                                                              "failed to query interface IDeckLinkConfiguration");
    auto input = decklink::Query<IDeckLinkInput>(m_Device.Get(), decklink::IID_IDeckLinkInput,
                                                 "failed to query interface IDeckLinkInput");
    int64_t connections = 0;
    decklink::CheckResult(m_Attributes->GetInt(decklink::kAttrVideoInputConnections, &connections),
                          "query DeckLink attribute BMDDeckLinkVideoInputConnections failed");
    bool detection = false;
    decklink::CheckResult(m_Attributes->GetFlag(decklink::kAttrSupportsInputFormatDetection, &detection),
                          "query DeckLink attribute BMDDeckLinkSupportsInputFormatDetection failed");
    // Format detection is requested only when the card supports it.
    const BMDVideoInputFlags inputFlags = detection ? decklink::kVideoInputEnableFormatDetection : 0;
    // Only connections set in the card's bitmask become inputs.
    for (const auto& connection : decklink::kVideoConnectionNames)
        if (connections & connection.connection)
            AddInput(input.Get(), connection.connection, connection.name, inputFlags);
    if (m_Inputs.empty())
        throw std::runtime_error("DeckLink device has no inputs");
    // AddInput keeps only inputs with media types, so the first input's first type exists. Its
    // timescale is the starting one, before any audio source is chosen.
    m_TimeScale = uint64_t(m_Inputs.front().mediaTypes.front().timeScale);
}

CBlackMagicCaptureDevice::~CBlackMagicCaptureDevice() { Stop(); }

void CBlackMagicCaptureDevice::AddRef() { ++m_Count; }

void CBlackMagicCaptureDevice::Release()
{
    if (--m_Count == 0)
        delete this;
}

void CBlackMagicCaptureDevice::SetConfigurationInt(uint32_t id, int64_t value)
{
    decklink::CheckResult(m_Configuration->SetInt(id, value), "failed to set DeckLink Int parameter");
}

void CBlackMagicCaptureDevice::AddInput(IDeckLinkInput* input, uint32_t connection, const wchar_t* name,
                                        BMDVideoInputFlags inputFlags)
{
    // The connection is selected on the card first, so the mode and audio probes below run against
    // it.
    SetConfigurationInt(decklink::kConfigVideoInputConnection, connection);
    SInput added;
    added.name = name;
    added.connection = connection;
    base::CSharedComObj<IDeckLinkDisplayModeIterator> iterator;
    decklink::CheckResult(input->GetDisplayModeIterator(iterator.Receive()),
                          "IDeckLinkInput::GetDisplayModeIterator failed");
    if (!iterator)
        throw std::runtime_error("IDeckLinkInput::GetDisplayModeIterator failed");
    base::CSharedComObj<IDeckLinkDisplayMode> mode;
    // Stops at the first result other than S_OK or at a null mode.
    while (iterator->Next(mode.Receive()) == S_OK && mode)
        AddVideoMode(input, added, mode.Get(), inputFlags);
    // The embedded audio channel cap depends on the connection and the card; AES/EBU is probed up
    // to 2 channels and analog up to 8.
    AddAudioInput(input, added.audioSources, decklink::kAudioConnectionEmbedded, L"Embedded",
                  EmbeddedChannelLimit(connection));
    AddAudioInput(input, added.audioSources, decklink::kAudioConnectionAESEBU, L"AES/EBU", 2);
    AddAudioInput(input, added.audioSources, decklink::kAudioConnectionAnalog, L"Analog", 8);
    // An input with no usable media type is dropped, along with its audio sources.
    if (!added.mediaTypes.empty())
        m_Inputs.push_back(std::move(added));
}

uint32_t CBlackMagicCaptureDevice::EmbeddedChannelLimit(uint32_t connection) const
{
    // Decided by card names in the URI. An SDI input on a URI containing " 4K" or " Extreme"
    // allows 16 embedded channels, and an HDMI input on a Studio or Studio 2 gets 2. Every other
    // case gets 8.
    if (connection == decklink::kVideoConnectionSDI)
        return Contains(m_Uri, " 4K") || Contains(m_Uri, " Extreme") ? 16 : 8;
    if (connection == decklink::kVideoConnectionHDMI)
        return Contains(m_Uri, "{DeckLink Studio 2}") || Contains(m_Uri, "{DeckLink Studio}") ? 2 : 8;
    return 8;
}

void CBlackMagicCaptureDevice::AddVideoMode(IDeckLinkInput* input, SInput& target, IDeckLinkDisplayMode* mode,
                                            BMDVideoInputFlags inputFlags)
{
    const BMDDisplayModeFlags modeFlags = mode->GetFlags();
    BMDTimeValue duration = 0;
    BMDTimeScale timeScale = 0;
    decklink::CheckResult(mode->GetFrameRate(&duration, &timeScale), "IDeckLinkDisplayMode::GetFrameRate failed");
    const BMDDisplayMode code = mode->GetDisplayMode();
    decklink::CStringHolder nameHolder;
    decklink::CheckResult(mode->GetName(nameHolder.Receive()), "IDeckLinkDisplayMode::GetName failed");
    std::wstring name;
    nameHolder.AppendTo(name);
    const BMDFieldDominance dominance = mode->GetFieldDominance();
    // Scan word: 2 for lower field first, 1 for upper field first, 0 otherwise.
    const int64_t scan = dominance == decklink::kLowerFieldFirst ? 2 : dominance == decklink::kUpperFieldFirst ? 1 : 0;
    // Only the mode's colour-space bits decide between the two codes of each pixel format row.
    const bool rec709 = (modeFlags & 6) == decklink::kDisplayModeColorspaceRec709;
    // This mode is skipped entirely and yields no media types.
    if (code == decklink::kModeNTSC2398)
        return;
    const bool sd = decklink::IsStandardDefinition(code);
    // On URIs naming DeckLink SDI without 4K, the interlaced or progressive twin shares the
    // detection entries, so detecting either mode finds these media types.
    const BMDDisplayMode pair =
        Contains(m_Uri, "DeckLink SDI") && !Contains(m_Uri, "4K") ? PairedMode(code) : BMDDisplayMode(0);

    auto addTypes = [&](BMDVideoInputFlags flags, int64_t scanWord, bool stereo) {
        for (const auto& row : kPixelFormats) {
            BMDDisplayModeSupport support = decklink::kDisplayModeNotSupported;
            // Each pixel format is checked with this pass's flags, so the 3D pass lists only
            // formats the card supports as dual-stream input.
            decklink::CheckResult(input->DoesSupportVideoMode(code, row.format, flags, &support, nullptr),
                                  "IDeckLinkInput::DoesSupportVideoMode failed");
            if (support == decklink::kDisplayModeNotSupported)
                continue;
            SVideoMode type;
            type.text = row.label;
            type.displayMode = code;
            type.pixelFormat = row.format;
            type.inputFlags = flags;
            type.timeScale = timeScale;
            type.params = {rec709 ? row.codeRec709 : row.codeOther,
                           scanWord,
                           mode->GetWidth(),
                           mode->GetHeight(),
                           decklink::kAspect16x9,
                           duration};
            type.pixelClass = row.pixelClass;
            type.metadataFormat = row.metadataFormat;
            auto add = [&](const std::wstring& typeName, int64_t aspect) {
                // The index the new type will have in mediaTypes, which is what the detection
                // tables record.
                const int index = int(target.mediaTypes.size());
                type.name = typeName;
                type.params.aspect = aspect;
                target.mediaTypes.push_back(type);
                // A type goes into its pixel class's table, and stereo types also go into the
                // table two above it. Example: a 3D 10-bit YUV type is filed under tables 0 and 2,
                // under both this mode and its twin when there is one.
                for (int map : {int(row.pixelClass), stereo ? int(row.pixelClass) + 2 : -1}) {
                    if (map < 0)
                        continue;
                    target.detection[map][code].insert(index);
                    if (pair)
                        target.detection[map][pair].insert(index);
                }
            };
            // Standard-definition modes yield two types per pixel format, 4:3 and 16:9. Other
            // modes yield one, with " 3D" added to the name in the stereo pass.
            if (sd) {
                add(name + L" 4:3", decklink::kAspect4x3);
                add(name + L" 16:9", decklink::kAspect16x9);
            } else {
                add(stereo ? name + L" 3D" : name, decklink::kAspect16x9);
            }
        }
    };
    addTypes(inputFlags, scan, false);
    // The 3D pass reuses the same mode, adding dual-stream input and the stereoscopic scan flag.
    if (modeFlags & decklink::kDisplayModeSupports3D)
        addTypes(inputFlags | decklink::kVideoInputDualStream3D, scan + SCAN_STEREOSCOPIC, true);
}

void CBlackMagicCaptureDevice::AddAudioInput(IDeckLinkInput* input, std::vector<SAudioInput>& list, uint32_t connection,
                                             const wchar_t* name, uint32_t channelLimit)
{
    // If the card rejects the connection, no source is listed for it.
    if (FAILED(m_Configuration->SetInt(decklink::kConfigAudioInputConnection, connection)))
        return;
    // Tries 32-bit before 16-bit, then 16, 8 and 2 channels within the limit. The first
    // combination the card enables is recorded and the probe is undone, so each connection yields
    // at most one source.
    for (uint32_t sampleType : {decklink::kAudioSampleType32bit, decklink::kAudioSampleType16bit}) {
        for (uint32_t channels : {16u, 8u, 2u}) {
            if (channels > channelLimit)
                continue;
            if (FAILED(input->EnableAudioInput(decklink::kAudioSampleRate48kHz, sampleType, channels)))
                continue;
            input->DisableAudioInput();
            // Bytes per sample go above the channel count: 32-bit with 8 channels gives 4 *
            // 0x1000000 + 8 = 0x4000008.
            const uint32_t format = (sampleType == decklink::kAudioSampleType32bit ? 4u : 2u) * 0x1000000u + channels;
            list.push_back({name, connection, sampleType, decklink::kAudioSampleRate48kHz, format});
            return;
        }
    }
}

void CBlackMagicCaptureDevice::UpdateTimescale()
{
    const SInput& input = CurrentInput();
    const uint64_t scale = uint64_t(input.mediaTypes[size_t(input.currentMediaType)].timeScale);
    // Without audio the media type's own timescale is used; with audio,
    // decklink::TimeScaleWithAudio derives it from that scale and the sample rate.
    if (input.currentAudioSource < 0) {
        m_TimeScale = scale;
        return;
    }
    const uint64_t rate = input.audioSources[size_t(input.currentAudioSource)].sampleRate;
    m_TimeScale = decklink::TimeScaleWithAudio(scale, rate);
}

int CBlackMagicCaptureDevice::GetInputCount() { return int(m_Inputs.size()); }

void CBlackMagicCaptureDevice::GetInputName(int index, std::wstring& name) { name = m_Inputs.at(size_t(index)).name; }

int CBlackMagicCaptureDevice::GetCurrentInput() { return m_CurrentInput; }

void CBlackMagicCaptureDevice::SetCurrentInput(int index)
{
    // Each input keeps its own media type and audio choices, so switching inputs only recomputes
    // the timescale.
    if (index < 0 || index >= GetInputCount())
        throw std::out_of_range("Media Input index out of range");
    m_CurrentInput = index;
    UpdateTimescale();
}

int CBlackMagicCaptureDevice::GetAudioSourceCount() { return int(CurrentInput().audioSources.size()); }

void CBlackMagicCaptureDevice::GetAudioSourceName(int index, std::wstring& name)
{
    name = CurrentInput().audioSources.at(size_t(index)).name;
}

int CBlackMagicCaptureDevice::GetCurrentAudioSource() { return CurrentInput().currentAudioSource; }

void CBlackMagicCaptureDevice::SetCurrentAudioSource(int index)
{
    // Only the upper bound is checked; any negative index means no audio and is stored as -1.
    if (index >= GetAudioSourceCount())
        throw std::out_of_range("Audio Source index out of range");
    CurrentInput().currentAudioSource = index < 0 ? -1 : index;
    UpdateTimescale();
}

int CBlackMagicCaptureDevice::GetInputMediaTypeCount() { return int(CurrentInput().mediaTypes.size()); }

void CBlackMagicCaptureDevice::GetInputMediaTypeDescription(int index, std::wstring& name, std::wstring& text,
                                                            std::wstring& extra)
{
    const SVideoMode& type = CurrentInput().mediaTypes.at(size_t(index));
    name = type.name;
    text = type.text;
    extra.clear();
}

int CBlackMagicCaptureDevice::GetCurrentInputMediaType() { return CurrentInput().currentMediaType; }

void CBlackMagicCaptureDevice::SetCurrentInputMediaType(int index)
{
    if (index < 0 || index >= GetInputMediaTypeCount())
        throw std::out_of_range("Media Type index out of range");
    CurrentInput().currentMediaType = index;
    UpdateTimescale();
}

void CBlackMagicCaptureDevice::GetTimescale(STimescale& out)
{
    const SInput& input = CurrentInput();
    out.ticksPerSecond = m_TimeScale;
    // Metadata is reported only for types whose pixel format row has a metadata format.
    out.hasMetadata = input.mediaTypes[size_t(input.currentMediaType)].metadataFormat != -1;
}

void CBlackMagicCaptureDevice::GetVideoChannelParams(SVideoChannelParams& out)
{
    const SInput& input = CurrentInput();
    const SVideoMode& type = input.mediaTypes[size_t(input.currentMediaType)];
    out = type.params;
    // Converts the frame duration to the shared timescale by an integer factor: a duration of 1000
    // at a mode timescale of 25000 becomes 2000 when m_TimeScale is 50000.
    out.frameDuration = type.params.frameDuration * int64_t(m_TimeScale / uint64_t(type.timeScale));
}

void CBlackMagicCaptureDevice::GetAudioFormat(SAudioFormat& out)
{
    const SInput& input = CurrentInput();
    if (input.currentAudioSource < 0) {
        out = {0, 0};
        return;
    }
    const SAudioInput& source = input.audioSources[size_t(input.currentAudioSource)];
    // The second value is ticks per audio sample: at 48000 Hz with a timescale of 240000 it is 5.
    out = {source.format, m_TimeScale / source.sampleRate};
}

void CBlackMagicCaptureDevice::GetMetadataFormat(unsigned channel, SMetadataFormat& out)
{
    const SInput& input = CurrentInput();
    const int64_t format = input.mediaTypes[size_t(input.currentMediaType)].metadataFormat;
    // Only channel 0 exists, and only for types with a metadata format.
    if (channel != 0 || format == -1)
        throw std::out_of_range("Meta-Data channel index out of range");
    out = {1, format};
}

bool CBlackMagicCaptureDevice::IsBusy()
{
    bool fullDuplex = false;
    // A full-duplex card is never reported busy, and a failed busy-state query also counts as not
    // busy.
    if (SUCCEEDED(m_Attributes->GetFlag(decklink::kAttrSupportsFullDuplex, &fullDuplex)) && fullDuplex)
        return false;
    int64_t busy = 0;
    return SUCCEEDED(m_Configuration->GetInt(decklink::kConfigDeviceBusyState, &busy)) && busy != 0;
}

void CBlackMagicCaptureDevice::Start(IObserver* observer, const std::set<int>& metadataChannels,
                                     base::ETaskImportance first, base::ETaskImportance second,
                                     base::ETaskImportance third)
{
    if (IsBusy())
        throw CDeviceBusy(m_Uri);
    const SInput& input = CurrentInput();
    // The stored connection is selected again because the constructor's probing left the card on
    // the last connection it probed.
    SetConfigurationInt(decklink::kConfigVideoInputConnection, input.connection);
    m_Configuration->SetFlag(decklink::kConfigUse1080pNotPsF, true);
    m_Configuration->SetInt(decklink::kConfigVideoInputConversionMode, decklink::kVideoInputConversionNone);
    const SVideoMode& type = input.mediaTypes[size_t(input.currentMediaType)];
    // Metadata is captured only when the type has a metadata format and channel 0 was requested.
    const bool metadata = type.metadataFormat != -1 && metadataChannels.count(0) != 0;
    CCaptureBase* session;
    // Without an audio source the video-only session is built and the third importance goes
    // unused.
    if (input.currentAudioSource < 0) {
        session = &m_Session.Construct<CCaptureVideo>(m_Device.Get(), observer, input, type, m_TimeScale, metadata,
                                                      m_UseAllocator, first, second);
    } else {
        const SAudioInput& source = input.audioSources[size_t(input.currentAudioSource)];
        SetConfigurationInt(decklink::kConfigAudioInputConnection, source.connection);
        session = &m_Session.Construct<CCaptureVideoAudio>(m_Device.Get(), observer, input, type, source, m_TimeScale,
                                                           metadata, m_UseAllocator, first, second, third);
    }
    // A session whose streams fail to start is emptied before throwing, so the device is left with
    // no session.
    if (FAILED(session->Input()->StartStreams())) {
        m_Session.Empty();
        throw std::runtime_error("IDeckLinkInput::StartStreams failed");
    }
}

void CBlackMagicCaptureDevice::Stop() { m_Session.Empty(); }

} // namespace mmedia
