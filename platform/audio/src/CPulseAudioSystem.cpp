/*
 * Talks to a PulseAudio server. Each query call opens its own connection, runs a list or info
 * request under that connection's lock, and waits for the callback's signal. A connection failure,
 * thrown as runtime_error, turns into an empty or false result. Monitor sources of abstract sinks
 * are presented under the sink's description. Capture goes through the simple API. A CPulseWatch
 * keeps one connection open and follows source or server events on that connection's loop thread,
 * dropping answers that arrive after it closes. Previews load a loopback module and unload it on a
 * fresh connection when destroyed.
 */
#include "CPulseAudioSystem.h"

#include "CPulseContext.h"
#include "CReadingCaptureStream.h"

#include <base/TextConv.h>

#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/proplist.h>
#include <pulse/simple.h>
#include <pulse/subscribe.h>

#include <cmath>
#include <map>
#include <mutex>
#include <stdexcept>

namespace audio {

namespace {

constexpr const char* kClientName = "VLFieldcast";

struct SSource {
    uint32_t index = 0;
    std::string name;
    std::string description;
    pa_sample_spec spec{};
    // PA_INVALID_INDEX unless the source is the monitor of a sink.
    uint32_t monitorOfSink = PA_INVALID_INDEX;
    // The "sysfs.path" property, or empty when the server does not set it.
    std::string sysfsPath;
};

struct SSink {
    uint32_t index = 0;
    std::string name;
    std::string description;
    uint32_t monitorSource = PA_INVALID_INDEX;
    bool isVirtual = false;
};

// Null names become empty strings. isVirtual is set only when the device.class property equals
// "abstract".
SSink SinkOf(const pa_sink_info* info)
{
    const char* deviceClass = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_CLASS);
    return {info->index, info->name ? info->name : "", info->description ? info->description : "", info->monitor_source,
            deviceClass && std::string(deviceClass) == "abstract"};
}

// A virtual sink (a null sink, as the loopback driver is) is one device with one name: its
// monitor is named as the sink. Other sources keep their own description.
std::string PresentedName(const SSource& source, const std::vector<SSink>& sinks)
{
    // The source is renamed only when it monitors a sink found in the given list that is marked
    // virtual. An empty list keeps the source's own description.
    for (const SSink& sink : sinks)
        if (sink.index == source.monitorOfSink && sink.isVirtual)
            return sink.description;
    return source.description;
}

SSource SourceOf(const pa_source_info* info)
{
    const char* sysfs = pa_proplist_gets(info->proplist, "sysfs.path");
    return {info->index,       info->name ? info->name : "", info->description ? info->description : "",
            info->sample_spec, info->monitor_of_sink,        sysfs ? sysfs : ""};
}

// Runs a list query of the server and converts each entry it answers.
template <class Entry, class Info>
std::vector<Entry> Listed(CPulseContext& pulse,
                          pa_operation* (*list)(pa_context*, void (*)(pa_context*, const Info*, int, void*), void*),
                          Entry (*convert)(const Info*))
{
    // Lives on this stack frame. The callback reaches it through the data pointer and fills the
    // entries in the server's order.
    struct SQuery {
        CPulseContext* pulse;
        Entry (*convert)(const Info*);
        std::vector<Entry> entries;
    } query{&pulse, convert, {}};
    CPulseLock lock(pulse);
    pulse.Wait(list(
        pulse.Context(),
        [](pa_context*, const Info* info, int eol, void* data) {
            auto* q = static_cast<SQuery*>(data);
            // The final call carries eol set and no entry. Every call signals, so the waiting
            // caller is woken both for entries and for the end of the list.
            if (eol == 0 && info)
                q->entries.push_back(q->convert(info));
            q->pulse->Signal();
        },
        &query));
    return query.entries;
}

std::vector<SSource> Sources(CPulseContext& pulse)
{
    return Listed(pulse, &pa_context_get_source_info_list, &SourceOf);
}

std::vector<SSink> Sinks(CPulseContext& pulse) { return Listed(pulse, &pa_context_get_sink_info_list, &SinkOf); }

// The default source and sink names.
std::pair<std::string, std::string> Defaults(CPulseContext& pulse)
{
    struct SQuery {
        CPulseContext* pulse;
        std::pair<std::string, std::string> names;
    } query{&pulse, {}};
    CPulseLock lock(pulse);
    pulse.Wait(pa_context_get_server_info(
        pulse.Context(),
        [](pa_context*, const pa_server_info* info, void* data) {
            auto* q = static_cast<SQuery*>(data);
            // A null answer leaves both names empty, as does a server with no default set.
            if (info)
                q->names = {info->default_source_name ? info->default_source_name : "",
                            info->default_sink_name ? info->default_sink_name : ""};
            q->pulse->Signal();
        },
        &query));
    return query.names;
}

// Runs start(callback, data) and waits for the server's answer.
template <class Start>
bool Succeeded(CPulseContext& pulse, Start start)
{
    struct SResult {
        CPulseContext* pulse;
        // Stays 0 if the server reports failure, so only a nonzero answer counts as success.
        int success;
    } result{&pulse, 0};
    CPulseLock lock(pulse);
    pulse.Wait(start(
        [](pa_context*, int success, void* data) {
            auto* r = static_cast<SResult*>(data);
            r->success = success;
            r->pulse->Signal();
        },
        &result));
    return result.success != 0;
}

SStreamDescription DescriptionOf(const pa_sample_spec& spec)
{
    SStreamDescription description;
    description.sampleRate = spec.rate;
    description.formatId = kFormatLinearPcm;
    description.channelsPerFrame = spec.channels;
    // For S16LE stereo at 48000 Hz this gives 16 bits per channel and 4 bytes per frame. One frame
    // is one packet.
    description.bitsPerChannel = uint32_t(pa_sample_size(&spec) * 8);
    description.bytesPerFrame = uint32_t(pa_frame_size(&spec));
    description.bytesPerPacket = description.bytesPerFrame;
    description.framesPerPacket = 1;
    const bool isFloat = spec.format == PA_SAMPLE_FLOAT32LE || spec.format == PA_SAMPLE_FLOAT32BE;
    const bool bigEndian = spec.format == PA_SAMPLE_FLOAT32BE || spec.format == PA_SAMPLE_S16BE ||
                           spec.format == PA_SAMPLE_S32BE || spec.format == PA_SAMPLE_S24BE ||
                           spec.format == PA_SAMPLE_S24_32BE;
    // For example, S16LE gives 0x4|0x8 = 0xC, FLOAT32BE gives 0x1|0x2|0x8 = 0xB, and U8 gives 0x8.
    description.formatFlags =
        (isFloat ? 0x1u : (spec.format == PA_SAMPLE_U8 ? 0u : 0x4u)) | (bigEndian ? 0x2u : 0u) | 0x8u;
    return description;
}

// Follows the same choice as the ALSA side: any integer depth other than 16 becomes 32-bit.
pa_sample_spec SpecOf(const SAudioSettings& settings)
{
    pa_sample_spec spec{};
    spec.rate = uint32_t(settings.sampleRate);
    spec.channels = uint8_t(settings.channels);
    if (settings.isFloat)
        spec.format = settings.isBigEndian ? PA_SAMPLE_FLOAT32BE : PA_SAMPLE_FLOAT32LE;
    else if (settings.bitDepth == 16)
        spec.format = settings.isBigEndian ? PA_SAMPLE_S16BE : PA_SAMPLE_S16LE;
    else
        spec.format = settings.isBigEndian ? PA_SAMPLE_S32BE : PA_SAMPLE_S32LE;
    return spec;
}

// Reads one source through the simple API.
class CPulseStream final : public CReadingCaptureStream {
public:
    CPulseStream(std::string source, const SAudioSettings& settings, ISampleSink& sink)
        : CReadingCaptureStream(settings, sink), m_Source(std::move(source)), m_Spec(SpecOf(settings))
    {
    }
    ~CPulseStream() override { Stop(); }

private:
    void Open() override
    {
        pa_buffer_attr attributes{};
        // The all-ones value lets the server choose the maximum buffer. fragsize asks it to
        // deliver records of kBlockFrames frames.
        attributes.maxlength = uint32_t(-1);
        attributes.fragsize = uint32_t(kBlockFrames * int64_t(pa_frame_size(&m_Spec)));
        int error = 0;
        // A null server and a null channel map take the defaults. A source name the server does
        // not know only fails here, where the constructor path throws.
        m_Simple = pa_simple_new(nullptr, kClientName, PA_STREAM_RECORD, m_Source.c_str(), "capture", &m_Spec, nullptr,
                                 &attributes, &error);
        if (!m_Simple)
            throw std::runtime_error(std::string("pa_simple_new failed: ") + pa_strerror(error));
    }

    void Close() override
    {
        if (m_Simple)
            pa_simple_free(m_Simple);
        m_Simple = nullptr;
    }

    // The server keeps no count of what a record stream dropped: nothing is counted lost.
    int64_t Read(uint8_t* bytes, int64_t frames, int64_t& lost) override
    {
        lost = 0;
        int error = 0;
        const size_t size = size_t(frames) * pa_frame_size(&m_Spec);
        // pa_simple_read blocks until the whole request is filled, so success always returns the
        // requested frame count.
        return pa_simple_read(m_Simple, bytes, size, &error) < 0 ? -1 : frames;
    }

    const std::string m_Source;
    const pa_sample_spec m_Spec;
    pa_simple* m_Simple = nullptr;
};

// Server events on a connection of its own; the reports run on its main loop thread.
class CPulseWatch final : public IWatch {
public:
    // Exactly one observer is set. The device watch subscribes to source events and the default
    // watch to server events.
    CPulseWatch(IDeviceObserver* devices, IDefaultInputObserver* defaults)
        : m_Devices(devices), m_Defaults(defaults), m_Pulse(kClientName)
    {
        // The snapshot gives sources that exist before subscribing the presented names that
        // Removed later reports.
        const std::vector<SSink> sinks = Sinks(m_Pulse);
        for (SSource source : Sources(m_Pulse)) {
            source.description = PresentedName(source, sinks);
            m_Known[source.index] = source;
        }
        m_DefaultSource = Defaults(m_Pulse).first;
        CPulseLock lock(m_Pulse);
        // The callback is installed and the subscription made under the loop lock, before any
        // event can be delivered to this object.
        pa_context_set_subscribe_callback(m_Pulse.Context(), &CPulseWatch::OnEvent, this);
        const auto mask = pa_subscription_mask_t(m_Devices ? PA_SUBSCRIPTION_MASK_SOURCE : PA_SUBSCRIPTION_MASK_SERVER);
        m_Pulse.Wait(pa_context_subscribe(
            m_Pulse.Context(), mask,
            [](pa_context*, int, void* self) { static_cast<CPulseWatch*>(self)->m_Pulse.Signal(); }, this));
    }

    // Under the lock, clearing the callback and setting m_Closed makes any server or source answer
    // still queued on the loop thread return without touching observers.
    ~CPulseWatch() override
    {
        CPulseLock lock(m_Pulse);
        pa_context_set_subscribe_callback(m_Pulse.Context(), nullptr, nullptr);
        m_Closed = true;
    }

private:
    static void OnEvent(pa_context* context, pa_subscription_event_type_t type, uint32_t index, void* data)
    {
        auto* self = static_cast<CPulseWatch*>(data);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // Change events are ignored. A new source needs its info fetched, and the answer arrives
        // later on the loop thread. A removed source is already gone from the server, so it is
        // looked up in m_Known instead.
        if (facility == PA_SUBSCRIPTION_EVENT_SERVER)
            pa_operation_unref(pa_context_get_server_info(context, &CPulseWatch::OnServerInfo, self));
        else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_NEW)
            pa_operation_unref(pa_context_get_source_info_by_index(context, index, &CPulseWatch::OnNewSource, self));
        else if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_REMOVE)
            self->Removed(index);
    }

    static void OnServerInfo(pa_context*, const pa_server_info* info, void* data)
    {
        auto* self = static_cast<CPulseWatch*>(data);
        if (!info || self->m_Closed || !self->m_Defaults)
            return;
        const std::string source = info->default_source_name ? info->default_source_name : "";
        // Repeated server events with an unchanged default source are not reported.
        if (source == self->m_DefaultSource)
            return;
        self->m_DefaultSource = source;
        self->m_Defaults->OnDefaultInputChanged();
    }

    static void OnNewSource(pa_context* context, const pa_source_info* info, int eol, void* data)
    {
        auto* self = static_cast<CPulseWatch*>(data);
        if (eol != 0 || !info || self->m_Closed)
            return;
        SSource source = SourceOf(info);
        // Stored first with the source's own description. A monitor keeps it until the sink's
        // answer arrives.
        self->m_Known[source.index] = source;
        if (source.monitorOfSink == PA_INVALID_INDEX)
            self->Added(source, {});
        else
            pa_operation_unref(
                pa_context_get_sink_info_by_index(context, source.monitorOfSink, &CPulseWatch::OnMonitoredSink, self));
    }

    static void OnMonitoredSink(pa_context*, const pa_sink_info* info, int eol, void* data)
    {
        auto* self = static_cast<CPulseWatch*>(data);
        if (eol != 0 || !info || self->m_Closed)
            return;
        const SSink sink = SinkOf(info);
        // Found again by the sink's monitor index. If the source was removed before this answer,
        // nothing is reported. Otherwise the stored entry is renamed in place, so a later removal
        // reports the same name.
        auto source = self->m_Known.find(sink.monitorSource);
        if (source != self->m_Known.end())
            self->Added(source->second, {sink});
    }

    void Added(SSource& source, const std::vector<SSink>& sinks)
    {
        source.description = PresentedName(source, sinks);
        m_Devices->OnDeviceEvent(true, base::Utf8ToWide(source.name), base::Utf8ToWide(source.description));
    }

    void Removed(uint32_t index)
    {
        auto found = m_Known.find(index);
        if (found == m_Known.end() || m_Closed)
            return;
        // Copied before erasing because the observer is called after the entry is gone. Unknown
        // indexes are ignored.
        const SSource source = found->second;
        m_Known.erase(found);
        m_Devices->OnDeviceEvent(false, base::Utf8ToWide(source.name), base::Utf8ToWide(source.description));
    }

    IDeviceObserver* const m_Devices;
    IDefaultInputObserver* const m_Defaults;
    std::map<uint32_t, SSource> m_Known; // touched on the loop thread, under its lock
    std::string m_DefaultSource;
    bool m_Closed = false;
    CPulseContext m_Pulse; // last: its loop stops before the rest goes
};

// A loopback module that plays a source on a sink; unloaded when the preview ends.
class CPulsePreview final : public IPreview {
public:
    explicit CPulsePreview(uint32_t module) : m_Module(module) {}
    // Opens a new connection because the preview holds none. A failed unload is not reported.
    ~CPulsePreview() override
    {
        try {
            CPulseContext pulse(kClientName);
            Succeeded(pulse, [&](pa_context_success_cb_t done, void* data) {
                return pa_context_unload_module(pulse.Context(), m_Module, done, data);
            });
        } catch (const std::runtime_error&) {
            // The server is gone, and the module with it.
        }
    }

private:
    const uint32_t m_Module;
};

} // namespace

// The values are placed between double quotes in the module argument string. Empty values, control
// characters, DEL, quotes, backslash and space are all rejected.
bool CPulseAudioSystem::IsSafeModuleValue(const std::string& value)
{
    if (value.empty())
        return false;
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\'' || c == '\\' || c == ' ')
            return false;
    return true;
}

std::vector<SAudioInput> CPulseAudioSystem::ListInputs()
{
    try {
        CPulseContext pulse(kClientName);
        const std::vector<SSink> sinks = Sinks(pulse);
        std::vector<SAudioInput> inputs;
        for (const SSource& source : Sources(pulse))
            inputs.push_back({base::Utf8ToWide(source.name), base::Utf8ToWide(PresentedName(source, sinks))});
        return inputs;
    } catch (const std::runtime_error&) {
        return {};
    }
}

std::wstring CPulseAudioSystem::DefaultInputUid()
{
    try {
        CPulseContext pulse(kClientName);
        return base::Utf8ToWide(Defaults(pulse).first);
    } catch (const std::runtime_error&) {
        return {};
    }
}

// Monitors are skipped. The path must continue with "/" after busPath, so a source whose sysfs
// path equals busPath exactly does not match.
std::wstring CPulseAudioSystem::InputOnBus(const std::string& busPath)
{
    if (busPath.empty())
        return {};
    try {
        CPulseContext pulse(kClientName);
        for (const SSource& source : Sources(pulse))
            if (source.monitorOfSink == PA_INVALID_INDEX &&
                source.sysfsPath.compare(0, busPath.size() + 1, busPath + "/") == 0)
                return base::Utf8ToWide(source.name);
    } catch (const std::runtime_error&) {
    }
    return {};
}

// Reports the server's sample spec for the named source, or a default description when no source
// has that name.
SStreamDescription CPulseAudioSystem::ActiveFormat(const std::wstring& uid)
{
    try {
        CPulseContext pulse(kClientName);
        const std::string name = base::WideToUtf8(uid);
        for (const SSource& source : Sources(pulse))
            if (source.name == name)
                return DescriptionOf(source.spec);
    } catch (const std::runtime_error&) {
    }
    return {};
}

// Does not check the name. An unknown source only fails when the stream opens.
std::unique_ptr<ICaptureStream> CPulseAudioSystem::OpenCapture(const std::wstring& uid, const SAudioSettings& settings,
                                                               ISampleSink& sink)
{
    return std::make_unique<CPulseStream>(base::WideToUtf8(uid), settings, sink);
}

std::unique_ptr<IWatch> CPulseAudioSystem::WatchDevices(IDeviceObserver& observer)
{
    return std::make_unique<CPulseWatch>(&observer, nullptr);
}

std::unique_ptr<IWatch> CPulseAudioSystem::WatchDefaultInput(IDefaultInputObserver& observer)
{
    return std::make_unique<CPulseWatch>(nullptr, &observer);
}

std::vector<SSystemDevice> CPulseAudioSystem::SystemDevices()
{
    try {
        CPulseContext pulse(kClientName);
        const std::vector<SSink> sinks = Sinks(pulse);
        std::map<uint32_t, std::string> sourceNames;
        for (const SSource& source : Sources(pulse))
            sourceNames[source.index] = PresentedName(source, sinks);
        std::vector<SSystemDevice> devices;
        // Indexing the map inserts an empty name for a sink whose monitor was not listed, so such
        // a sink gets an empty source name.
        for (const SSink& sink : sinks)
            devices.push_back({int32_t(sink.index), base::Utf8ToWide(sourceNames[sink.monitorSource]),
                               base::Utf8ToWide(sink.description), sink.name});
        return devices;
    } catch (const std::runtime_error&) {
        return {};
    }
}

bool CPulseAudioSystem::GetDefaultOutput(int32_t& id)
{
    try {
        CPulseContext pulse(kClientName);
        const std::string name = Defaults(pulse).second;
        for (const SSink& sink : Sinks(pulse))
            if (sink.name == name) {
                id = int32_t(sink.index);
                return true;
            }
    } catch (const std::runtime_error&) {
    }
    return false;
}

// The server sets the default sink by name, so the index is first mapped to its sink. An unknown
// id returns false.
bool CPulseAudioSystem::SetDefaultOutput(int32_t id)
{
    try {
        CPulseContext pulse(kClientName);
        for (const SSink& sink : Sinks(pulse))
            if (int32_t(sink.index) == id) {
                return Succeeded(pulse, [&](pa_context_success_cb_t done, void* data) {
                    return pa_context_set_default_sink(pulse.Context(), sink.name.c_str(), done, data);
                });
            }
    } catch (const std::runtime_error&) {
    }
    return false;
}

std::unique_ptr<IPreview> CPulseAudioSystem::StartPreview(const std::wstring& inputUid, const std::string& outputUid,
                                                          float volume)
{
    const std::string source = base::WideToUtf8(inputUid);
    // Only volume 1 is accepted, because the loopback plays at the source's level.
    if (!IsSafeModuleValue(source) || !IsSafeModuleValue(outputUid) || volume != 1.0f)
        return nullptr;
    // The loopback plays the source at its own level, which is volume 1.
    const std::string arguments = "source=\"" + source + "\" sink=\"" + outputUid +
                                  "\" source_dont_move=true sink_dont_move=true latency_msec=20";
    try {
        CPulseContext pulse(kClientName);
        struct SResult {
            CPulseContext* pulse;
            uint32_t module;
        } result{&pulse, PA_INVALID_INDEX};
        CPulseLock lock(pulse);
        pulse.Wait(pa_context_load_module(
            pulse.Context(), "module-loopback", arguments.c_str(),
            [](pa_context*, uint32_t index, void* data) {
                auto* r = static_cast<SResult*>(data);
                r->module = index;
                r->pulse->Signal();
            },
            &result));
        if (result.module == PA_INVALID_INDEX)
            return nullptr;
        return std::make_unique<CPulsePreview>(result.module);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

} // namespace audio
