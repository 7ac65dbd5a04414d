/*
 * Builds, from one card's output interfaces, a catalogue of outputs, each with the media types it
 * can play and at most one embedded audio configuration, and then keeps the user's selection and
 * runs one playback session. The constructor finds connectors in the output-connection attribute.
 * For each one, AddOutput selects the connector in the configuration, fills its modes through
 * AddVideoMode and fills its audio through ProbeAudio. Every selection setter calls
 * UpdateTimescale, so m_TimeScale follows the current output, mode and audio target, and the
 * channel parameters and audio format are given in that scale. Start builds a video-only or a
 * video-and-audio streaming object in m_Session, and PassVideo and PassAudio forward to it until
 * Stop destroys it.
 */
#include "CBlackMagicStreamingDevice.h"

#include "CStreaming.h"
#include "CardModes.h"
#include "DeckLinkCalls.h"

#include <stdexcept>

namespace mmedia {

namespace {

// One row per offered pixel format: the label becomes the media type's text, and one of the two
// codes goes into the channel parameters, the first when the display mode is flagged Rec.709 and
// the second otherwise.
struct SPixelFormatRow {
    BMDPixelFormat format;
    const wchar_t* label;
    int64_t codeRec709;
    int64_t codeOther;
};

// The rows are tried in this order for each display mode, so within one mode the media-type list
// keeps this order.
constexpr SPixelFormatRow kPixelFormats[] = {
    {decklink::kFormat8BitYUV, L"YUV 4:2:2 8-bit", 0x20500011, 0x20500010},
    {decklink::kFormat10BitYUV, L"YUV 4:2:2 10-bit", 0x20500101, 0x20500100},
    {decklink::kFormat8BitBGRA, L"RGB 8-bit", 0x10008001, 0x10008001},
};

// Embedded audio configurations probed, in order: sample type and channels.
constexpr std::pair<BMDAudioSampleType, uint32_t> kAudioProbes[] = {
    {decklink::kAudioSampleType32bit, 16}, {decklink::kAudioSampleType32bit, 8}, {decklink::kAudioSampleType32bit, 2},
    {decklink::kAudioSampleType16bit, 16}, {decklink::kAudioSampleType16bit, 8}, {decklink::kAudioSampleType16bit, 2},
};

// Rate used for every audio probe and recorded as the target's sample rate.
constexpr int kSampleRate = 48000;

} // namespace

CBlackMagicStreamingDevice::CBlackMagicStreamingDevice(const std::string& uri, base::CSharedComObj<IDeckLink> device)
    : m_Uri(uri), m_Device(std::move(device))
{
    m_Attributes = decklink::Query<IDeckLinkAttributes>(m_Device.Get(), decklink::IID_IDeckLinkAttributes,
                                                        "failed to query interface IDeckLinkAttributes");
    m_Configuration = decklink::Query<IDeckLinkConfiguration>(m_Device.Get(), decklink::IID_IDeckLinkConfiguration,
                                                              "failed to query interface IDeckLinkConfiguration");
    auto output = decklink::Query<IDeckLinkOutput>(m_Device.Get(), decklink::IID_IDeckLinkOutput,
                                                   "failed to query interface IDeckLinkOutput");
    int64_t connections = 0;
    // The attribute is a bit mask: each known connector whose bit is set is probed, in the order
    // of kVideoConnectionNames.
    decklink::CheckResult(m_Attributes->GetInt(decklink::kAttrVideoOutputConnections, &connections),
                          "query DeckLink attribute BMDDeckLinkVideoOutputConnections failed");
    for (const auto& connection : decklink::kVideoConnectionNames)
        if (connections & connection.connection)
            AddOutput(output.Get(), connection.connection, connection.name);
    // AddOutput drops connectors that yield no media type, so this throws when none survived; it
    // also guarantees that the next line finds a first mode.
    if (m_Outputs.empty())
        throw std::runtime_error("DeckLink device has no outputs");
    // Until a selection is made, the scale is that of the first output's first mode without audio,
    // matching a fresh SOutput's currentMode 0 and currentAudioTarget -1.
    m_TimeScale = uint64_t(m_Outputs.front().modes.front().timeScale);
}

// A running session is torn down in the body, before the member interfaces are released.
CBlackMagicStreamingDevice::~CBlackMagicStreamingDevice() { Stop(); }

void CBlackMagicStreamingDevice::AddRef() { ++m_Count; }

void CBlackMagicStreamingDevice::Release()
{
    // The count starts at 1, so the creator holds the first reference; the last Release deletes
    // the object.
    if (--m_Count == 0)
        delete this;
}

void CBlackMagicStreamingDevice::SetConfigurationInt(uint32_t id, int64_t value)
{
    decklink::CheckResult(m_Configuration->SetInt(id, value), "failed to set DeckLink Int parameter");
}

void CBlackMagicStreamingDevice::AddOutput(IDeckLinkOutput* output, uint32_t connection, const wchar_t* name)
{
    // The connector is selected first, so the mode iteration and audio probe below run with it set
    // in the configuration; an output that yields no media type is not kept, even though its audio
    // was probed.
    SetConfigurationInt(decklink::kConfigVideoOutputConnection, connection);
    SOutput added;
    added.name = name;
    added.connection = connection;
    base::CSharedComObj<IDeckLinkDisplayModeIterator> iterator;
    decklink::CheckResult(output->GetDisplayModeIterator(iterator.Receive()),
                          "IDeckLinkOutput::GetDisplayModeIterator failed");
    if (!iterator)
        throw std::runtime_error("IDeckLinkOutput::GetDisplayModeIterator failed");
    base::CSharedComObj<IDeckLinkDisplayMode> mode;
    // The same holder is reused on each pass; the loop ends when Next returns anything but S_OK or
    // gives no mode.
    while (iterator->Next(mode.Receive()) == S_OK && mode)
        AddVideoMode(output, added, mode.Get());
    added.audioTarget = ProbeAudio(output);
    if (!added.modes.empty())
        m_Outputs.push_back(std::move(added));
}

CBlackMagicStreamingDevice::SAudioOutput CBlackMagicStreamingDevice::ProbeAudio(IDeckLinkOutput* output)
{
    // Tries kAudioProbes in order, keeps the first that EnableAudioOutput accepts and disables it
    // again at once. If none is accepted, the name stays empty, and SetCurrentAudioTarget reads
    // that as no audio. Example: if 32-bit with 16 channels fails and 32-bit with 8 succeeds, the
    // format is the 32-bit base code plus 8.
    SAudioOutput target;
    for (const auto& probe : kAudioProbes) {
        if (FAILED(output->EnableAudioOutput(kSampleRate, probe.first, probe.second,
                                             decklink::kAudioOutputStreamTimestamped)))
            continue;
        output->DisableAudioOutput();
        target.name = L"Embedded";
        target.sampleType = int32_t(probe.first);
        target.sampleRate = kSampleRate;
        target.format = (probe.first == decklink::kAudioSampleType32bit ? 0x04000000u : 0x02000000u) + probe.second;
        break;
    }
    return target;
}

void CBlackMagicStreamingDevice::AddVideoMode(IDeckLinkOutput* output, SOutput& target, IDeckLinkDisplayMode* mode)
{
    // Each accepted pixel format gives one media type, or two for standard definition (4:3, then
    // 16:9). The same set is repeated with a " 3D" suffix and dual-stream flags when the mode
    // supports 3D. Example: an SD mode that takes all three formats and 3D gives 12 entries.
    const BMDDisplayModeFlags modeFlags = mode->GetFlags();
    BMDTimeValue duration = 0;
    BMDTimeScale timeScale = 0;
    decklink::CheckResult(mode->GetFrameRate(&duration, &timeScale), "IDeckLinkDisplayMode::GetFrameRate failed");
    const BMDDisplayMode code = mode->GetDisplayMode();
    const int64_t width = mode->GetWidth();
    const int64_t height = mode->GetHeight();
    const BMDFieldDominance dominance = mode->GetFieldDominance();
    // Scan word: 2 for lower field first, 1 for upper field first, 0 otherwise.
    const int64_t scan = dominance == decklink::kLowerFieldFirst ? 2 : dominance == decklink::kUpperFieldFirst ? 1 : 0;
    decklink::CStringHolder nameHolder;
    decklink::CheckResult(mode->GetName(nameHolder.Receive()), "IDeckLinkDisplayMode::GetName failed");
    std::wstring name;
    nameHolder.AppendTo(name);
    // This mode is never offered; it is skipped only after its name has been read.
    if (code == decklink::kModeNTSC2398)
        return;
    // Only the two masked bits are compared, so other flag bits cannot change the colour-space
    // choice.
    const bool rec709 = (modeFlags & 6) == decklink::kDisplayModeColorspaceRec709;
    const bool sd = decklink::IsStandardDefinition(code);

    auto addTypes = [&](BMDVideoOutputFlags flags, int64_t scanWord, const wchar_t* suffix) {
        for (const auto& row : kPixelFormats) {
            BMDDisplayModeSupport support = decklink::kDisplayModeNotSupported;
            decklink::CheckResult(output->DoesSupportVideoMode(code, row.format, flags, &support, nullptr),
                                  "IDeckLinkOutput::DoesSupportVideoMode failed");
            // Modes the card can play only with conversion are kept along with native ones.
            if (support != decklink::kDisplayModeSupported && support != decklink::kDisplayModeSupportedWithConversion)
                continue;
            SVideoMode type;
            type.text = row.label;
            type.displayMode = code;
            type.pixelFormat = row.format;
            type.outputFlags = flags;
            type.timeScale = timeScale;
            type.params = {
                rec709 ? row.codeRec709 : row.codeOther, scanWord, width, height, decklink::kAspect16x9, duration};
            // The 4:3 copy is pushed first, and the same record is then renamed and pushed again
            // as 16:9, so both share format, flags and duration.
            if (sd) {
                type.name = name + L" 4:3" + suffix;
                type.params.aspect = decklink::kAspect4x3;
                target.modes.push_back(type);
                type.name = name + L" 16:9" + suffix;
                type.params.aspect = decklink::kAspect16x9;
            } else {
                type.name = name + suffix;
            }
            target.modes.push_back(std::move(type));
        }
    };
    addTypes(0, scan, L"");
    if (modeFlags & decklink::kDisplayModeSupports3D)
        addTypes(decklink::kVideoOutputDualStream3D, scan + SCAN_STEREOSCOPIC, L" 3D");
}

int CBlackMagicStreamingDevice::GetOutputCount() { return int(m_Outputs.size()); }

void CBlackMagicStreamingDevice::GetOutputName(int index, std::wstring& name)
{
    // at() throws std::out_of_range for an index outside the list.
    name = m_Outputs.at(size_t(index)).name;
}

int CBlackMagicStreamingDevice::GetCurrentOutput() { return m_CurrentOutput; }

void CBlackMagicStreamingDevice::SetCurrentOutput(int index)
{
    if (index < 0 || index >= GetOutputCount())
        throw std::out_of_range("Media Output index out of range");
    m_CurrentOutput = index;
    UpdateTimescale();
}

void CBlackMagicStreamingDevice::GetAudioTargetName(int, std::wstring& name)
{
    // Each output has one audio target, so the index is not used.
    name = CurrentOutput().audioTarget.name;
}

int CBlackMagicStreamingDevice::GetCurrentAudioTarget() { return CurrentOutput().currentAudioTarget; }

// An output that takes no audio has no target to select.
void CBlackMagicStreamingDevice::SetCurrentAudioTarget(int index)
{
    SOutput& output = CurrentOutput();
    // Any negative index deselects audio and is stored as -1, 0 selects the single target, and
    // anything above 0, or 0 on an output without audio, throws.
    if (index > 0 || (index == 0 && output.audioTarget.name.empty()))
        throw std::out_of_range("Audio Target index out of range");
    output.currentAudioTarget = index < 0 ? -1 : 0;
    UpdateTimescale();
}

int CBlackMagicStreamingDevice::GetOutputMediaTypeCount() { return int(CurrentOutput().modes.size()); }

void CBlackMagicStreamingDevice::GetOutputMediaTypeDescription(int index, std::wstring& name, std::wstring& text,
                                                               std::wstring& extra)
{
    const SVideoMode& mode = CurrentOutput().modes.at(size_t(index));
    name = mode.name;
    text = mode.text;
    // These media types carry no extra description.
    extra.clear();
}

int CBlackMagicStreamingDevice::GetCurrentOutputMediaType() { return CurrentOutput().currentMode; }

void CBlackMagicStreamingDevice::SetCurrentOutputMediaType(int index)
{
    if (index < 0 || index >= GetOutputMediaTypeCount())
        throw std::out_of_range("Media Type index out of range");
    CurrentOutput().currentMode = index;
    UpdateTimescale();
}

const CBlackMagicStreamingDevice::SAudioOutput* CBlackMagicStreamingDevice::CurrentAudioTarget()
{
    SOutput& output = CurrentOutput();
    // Null means the current output plays video only.
    return output.currentAudioTarget < 0 ? nullptr : &output.audioTarget;
}

void CBlackMagicStreamingDevice::UpdateTimescale()
{
    // Without audio the scale is the mode's own; with audio, TimeScaleWithAudio derives it from
    // the mode scale and the sample rate.
    const SOutput& output = CurrentOutput();
    const uint64_t modeScale = uint64_t(output.modes[size_t(output.currentMode)].timeScale);
    const SAudioOutput* target = CurrentAudioTarget();
    if (!target) {
        m_TimeScale = modeScale;
        return;
    }
    m_TimeScale = decklink::TimeScaleWithAudio(modeScale, uint64_t(target->sampleRate));
}

void CBlackMagicStreamingDevice::GetTimescale(STimescale& out) { out = STimescale{m_TimeScale, 0}; }

void CBlackMagicStreamingDevice::GetVideoChannelParams(SVideoChannelParams& out)
{
    const SOutput& output = CurrentOutput();
    const SVideoMode& mode = output.modes[size_t(output.currentMode)];
    out = mode.params;
    // The stored duration is in the mode's scale, so it is multiplied by the integer ratio of
    // session scale to mode scale. Example: mode scale 30000 with duration 1001 and session scale
    // 240000 give a factor of 8 and a duration of 8008.
    out.frameDuration = mode.params.frameDuration * int64_t(m_TimeScale / uint64_t(mode.timeScale));
}

void CBlackMagicStreamingDevice::GetAudioFormat(SAudioFormat& out)
{
    const SAudioOutput* target = CurrentAudioTarget();
    // The second field is session ticks per sample, e.g. 240000 / 48000 = 5; without audio both
    // fields are 0.
    out = target ? SAudioFormat{target->format, m_TimeScale / uint64_t(target->sampleRate)} : SAudioFormat{0, 0};
}

bool CBlackMagicStreamingDevice::IsBusy()
{
    // A full-duplex card is never reported busy; otherwise the busy state decides, and a failed
    // read counts as not busy.
    bool fullDuplex = false;
    if (SUCCEEDED(m_Attributes->GetFlag(decklink::kAttrSupportsFullDuplex, &fullDuplex)) && fullDuplex)
        return false;
    int64_t state = 0;
    return SUCCEEDED(m_Configuration->GetInt(decklink::kConfigDeviceBusyState, &state)) && state != 0;
}

void CBlackMagicStreamingDevice::Start(ISessionObserver* observer)
{
    if (IsBusy())
        throw CDeviceBusy(m_Uri, CDeviceBusy::STREAMING);
    const SOutput& output = CurrentOutput();
    // The connector is set again here because AddOutput left the configuration on the last
    // connector it probed.
    SetConfigurationInt(decklink::kConfigVideoOutputConnection, output.connection);
    m_Configuration->SetFlag(decklink::kConfigUse1080pNotPsF, true);
    m_Configuration->SetFlag(decklink::kConfigUse1080p24To1080i5994, false);
    m_Configuration->SetInt(decklink::kConfigVideoOutputConversionMode, decklink::kVideoInputConversionNone);
    const SVideoMode& mode = output.modes[size_t(output.currentMode)];
    if (const SAudioOutput* target = CurrentAudioTarget()) {
        m_Running = &m_Session.Construct<CVideoAudioStreaming>(m_Device.Get(), observer, mode, *target, m_TimeScale);
        return;
    }
    CStreaming& running = m_Session.Construct<CVideoStreaming>(m_Device.Get(), observer, mode, m_TimeScale);
    // If starting playback throws, the session is destroyed and m_Running stays null, so PassVideo
    // and PassAudio keep throwing.
    try {
        running.StartPlayback();
    } catch (...) {
        m_Session.Empty();
        throw;
    }
    m_Running = &running;
}

void CBlackMagicStreamingDevice::Stop()
{
    // Also runs from the destructor, whether or not a session was started.
    m_Session.Empty();
    m_Running = nullptr;
}

void CBlackMagicStreamingDevice::PassVideo(int64_t time, IVideoFrameInput& picture)
{
    // Reached before Start, after Stop, or after a failed start.
    if (!m_Running)
        throw std::logic_error("streaming device not running");
    m_Running->PassVideo(time, picture);
}

void CBlackMagicStreamingDevice::PassAudio(int64_t time, IDataInput& samples, uint32_t samplesPerChannel)
{
    if (!m_Running)
        throw std::logic_error("streaming device not running");
    m_Running->PassAudio(time, samples, samplesPerChannel);
}

} // namespace mmedia
