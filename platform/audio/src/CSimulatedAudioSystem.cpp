/*
 * Simulates an audio system in memory for tests. Inputs, output devices and defaults come from
 * setters, and requests are recorded for later inspection. One mutex guards the system's lists and
 * its registries of live watches and streams. Setters post events to the registered watches, which
 * deliver them on their own event threads, and reach registered streams directly to end them or
 * shift their times. Streams generate a tone paced by the steady clock. Watches, streams and
 * previews refer back to the system, and their destructors reach it, so the system must outlive
 * them.
 */
#include "audio/CSimulatedAudioSystem.h"

#include "CEventThread.h"
#include "LinearPcm.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>

namespace audio {

namespace {

// A 1 kHz tone at half scale in every channel, from sample `first` on.
void FillTone(std::vector<uint8_t>& bytes, const SAudioSettings& settings, int64_t first, int64_t samples)
{
    // CheckCaptureSettings limits the bit depth to 16 or 32 before a stream generates, so this is
    // 2 or 4.
    const size_t bytesPerValue = size_t(settings.bitDepth / 8);
    // assign resizes the buffer to exactly one block of interleaved values, so the same buffer
    // serves every block.
    bytes.assign(size_t(samples) * size_t(settings.channels) * bytesPerValue, 0);
    for (int64_t n = 0; n < samples; ++n) {
        // The phase comes from the absolute sample index, so consecutive blocks join without a
        // jump; at 48 kHz one cycle spans 48 samples.
        const double value = 0.5 * std::sin(2 * M_PI * 1000.0 * double(first + n) / settings.sampleRate);
        for (int32_t c = 0; c < settings.channels; ++c) {
            uint8_t* out = bytes.data() + (size_t(n) * size_t(settings.channels) + size_t(c)) * bytesPerValue;
            // Floats are written as the value itself, 0.5 at the peak. Integers are scaled to full
            // range, so the peak is 16383 for 16-bit (0.5 × 32767, truncated) and 1073741823 for
            // 32-bit.
            if (settings.isFloat) {
                const float f = float(value);
                std::memcpy(out, &f, sizeof f);
            } else if (bytesPerValue == 2) {
                const int16_t i = int16_t(value * 32767);
                std::memcpy(out, &i, sizeof i);
            } else {
                const int32_t i = int32_t(value * 2147483647.0);
                std::memcpy(out, &i, sizeof i);
            }
        }
    }
}

} // namespace

// Delivers device events or default input events to one observer, as each constructor call sets
// only one of them. The system posts under its mutex, so events queue in the order the changes
// were made.
class CSimulatedWatch final : public IWatch {
public:
    CSimulatedWatch(CSimulatedAudioSystem& system, IDeviceObserver* devices, IDefaultInputObserver* defaults)
        : m_System(system), m_Devices(devices), m_Defaults(defaults)
    {
    }
    // Once Detach returns the system posts no more to this watch; only after that are the members
    // destroyed.
    ~CSimulatedWatch() override { m_System.Detach(this); }

    void PostDevice(bool connected, const std::wstring& uid, const std::wstring& name)
    {
        // The uid and name are copied into the task because it runs later, on the event thread.
        if (m_Devices)
            m_Thread.Post([=] { m_Devices->OnDeviceEvent(connected, uid, name); });
    }
    void PostDefaultChange()
    {
        if (m_Defaults)
            m_Thread.Post([this] { m_Defaults->OnDefaultInputChanged(); });
    }

private:
    CSimulatedAudioSystem& m_System;
    IDeviceObserver* m_Devices;
    IDefaultInputObserver* m_Defaults;
    CEventThread m_Thread; // last: joined first
};

// Generates blocks of kBlockSamples at the stream's rate on a thread that runs from Start to Stop.
class CSimulatedStream final : public ICaptureStream {
public:
    CSimulatedStream(CSimulatedAudioSystem& system, std::wstring uid, const SAudioSettings& settings, ISampleSink& sink)
        : m_System(system), m_Uid(std::move(uid)), m_Settings(settings), m_Sink(sink)
    {
    }
    ~CSimulatedStream() override
    {
        // Stop joins the generator thread before the stream leaves the system's registry.
        Stop();
        m_System.Detach(this);
    }

    const std::wstring& Uid() const { return m_Uid; }
    SAudioSettings Settings() const override { return m_Settings; }

    // Throws std::runtime_error when the input is not there.
    void Start() override
    {
        // Restarting joins any earlier thread first.
        Stop();
        std::optional<int64_t> first;
        {
            // The start time is read at each Start, so SetStartTimeValue affects the next Start,
            // not a running stream.
            std::lock_guard<std::mutex> lock(m_System.m_Mutex);
            for (const auto& input : m_System.m_Inputs)
                if (input.first == m_Uid)
                    first = input.second.startTimeValue;
        }
        // An input that was removed after OpenCapture, or never added, fails here rather than at
        // open.
        if (!first)
            throw std::runtime_error("no such audio input");
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Stop = false;
        // Clears an end and a jump left from an earlier run, so a restart begins at the input's
        // start time.
        m_Ended = false;
        m_Jump.reset();
        m_Thread = std::thread([this, time = *first] { Run(time); });
    }

    void Stop() override
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            // The flag is set under the mutex so that the generator cannot miss the wake-up
            // between its check and its wait.
            m_Stop = true;
        }
        m_Wake.notify_all();
        if (m_Thread.joinable())
            m_Thread.join();
    }

    // The jump changes only the time stamps from the next block on; the tone's phase keeps
    // counting.
    void Jump(int64_t value)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Jump = value;
    }

    // The input went away: a running stream ends and tells its sink.
    void End()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Ended = true;
        }
        m_Wake.notify_all();
    }

private:
    void Run(int64_t time)
    {
        // One block's length in seconds; std::max keeps the division defined.
        const auto period = std::chrono::duration<double>(double(CSimulatedAudioSystem::kBlockSamples) /
                                                          std::max(1, m_Settings.sampleRate));
        const SStreamDescription description = DescriptionOf(m_Settings);
        std::vector<uint8_t> bytes;
        // The first deadline is now, so the first block comes at once.
        auto due = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (int64_t generated = 0;; generated += CSimulatedAudioSystem::kBlockSamples) {
            // True when stopped or ended before the deadline. False when the deadline passed,
            // which means another block is due.
            if (m_Wake.wait_until(lock, due, [this] { return m_Stop || m_Ended; })) {
                // A stop takes precedence over an end, so a stopped stream reports no end to its
                // sink.
                if (m_Stop)
                    return;
                // The end is reported without the lock held.
                lock.unlock();
                m_Sink.OnEnded();
                return;
            }
            if (m_Jump)
                time = *std::exchange(m_Jump, std::nullopt);
            // The lock is released around the sink call so that Stop, Jump and End are not held up
            // by a slow sink.
            lock.unlock();
            FillTone(bytes, m_Settings, generated, CSimulatedAudioSystem::kBlockSamples);
            m_Sink.OnSamples({bytes.data(), bytes.size(), time, m_Settings.sampleRate,
                              CSimulatedAudioSystem::kBlockSamples, CSimulatedAudioSystem::kBlockSamples, description});
            time += CSimulatedAudioSystem::kBlockSamples;
            // Deadlines advance by a fixed period rather than from now, so a late block makes the
            // following ones come sooner, not later.
            due += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            lock.lock();
        }
    }

    CSimulatedAudioSystem& m_System;
    const std::wstring m_Uid;
    const SAudioSettings m_Settings;
    ISampleSink& m_Sink;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Stop = true;
    bool m_Ended = false;
    std::optional<int64_t> m_Jump;
    std::thread m_Thread;
};

class CSimulatedPreview final : public IPreview {
public:
    explicit CSimulatedPreview(CSimulatedAudioSystem& system) : m_System(system) {}
    ~CSimulatedPreview() override { m_System.PreviewEnded(); }

private:
    CSimulatedAudioSystem& m_System;
};

CSimulatedAudioSystem::CSimulatedAudioSystem() = default;
CSimulatedAudioSystem::~CSimulatedAudioSystem() = default;

void CSimulatedAudioSystem::AddInput(const std::wstring& uid, const std::wstring& name, const std::string& busPath)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto found = std::find_if(m_Inputs.begin(), m_Inputs.end(), [&](const auto& i) { return i.first == uid; });
    // An existing uid keeps its start time value; its name and bus path are replaced, and a
    // connect event is still posted.
    if (found != m_Inputs.end())
        found->second = SInput{name, busPath, found->second.startTimeValue};
    else
        m_Inputs.emplace_back(uid, SInput{name, busPath, 0});
    for (CSimulatedWatch* watch : m_Watches)
        watch->PostDevice(true, uid, name);
}

void CSimulatedAudioSystem::RemoveInput(const std::wstring& uid)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto found = std::find_if(m_Inputs.begin(), m_Inputs.end(), [&](const auto& i) { return i.first == uid; });
    // An unknown uid changes nothing and posts no event.
    if (found == m_Inputs.end())
        return;
    const std::wstring name = found->second.name;
    m_Inputs.erase(found);
    // Streams on the input are ended before the watches hear of the disconnect.
    for (CSimulatedStream* stream : m_Streams)
        if (stream->Uid() == uid)
            stream->End();
    for (CSimulatedWatch* watch : m_Watches)
        watch->PostDevice(false, uid, name);
}

void CSimulatedAudioSystem::SetDefaultInput(const std::wstring& uid)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Every call notifies the watches, even when the uid is unchanged.
    m_DefaultInput = uid;
    for (CSimulatedWatch* watch : m_Watches)
        watch->PostDefaultChange();
}

void CSimulatedAudioSystem::SetStartTimeValue(const std::wstring& uid, int64_t value)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (auto& input : m_Inputs)
        if (input.first == uid)
            input.second.startTimeValue = value;
}

void CSimulatedAudioSystem::JumpTimeValue(const std::wstring& uid, int64_t value)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Only streams open now are reached; a stream started later drops the jump in Start.
    for (CSimulatedStream* stream : m_Streams)
        if (stream->Uid() == uid)
            stream->Jump(value);
}

void CSimulatedAudioSystem::AddSystemDevice(const SSystemDevice& device)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Devices.push_back(device);
}

void CSimulatedAudioSystem::SetDefaultOutputId(int32_t id)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_DefaultOutput = id;
}

void CSimulatedAudioSystem::SetDefaultOutputReadable(bool readable)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_DefaultOutputReadable = readable;
}

std::vector<int32_t> CSimulatedAudioSystem::DefaultOutputSets() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_DefaultOutputSets;
}

std::vector<std::tuple<std::wstring, std::string, float>> CSimulatedAudioSystem::PreviewStarts() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_PreviewStarts;
}

int CSimulatedAudioSystem::ActivePreviews() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_ActivePreviews;
}

int32_t CSimulatedAudioSystem::DefaultOutputId() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_DefaultOutput;
}

int CSimulatedAudioSystem::StreamCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Counts streams opened and not yet destroyed, whether running or not.
    return int(m_Streams.size());
}

std::vector<SAudioInput> CSimulatedAudioSystem::ListInputs()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    std::vector<SAudioInput> inputs;
    for (const auto& input : m_Inputs)
        inputs.push_back({input.first, input.second.name});
    return inputs;
}

std::wstring CSimulatedAudioSystem::DefaultInputUid()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_DefaultInput;
}

std::wstring CSimulatedAudioSystem::InputOnBus(const std::string& busPath)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& input : m_Inputs)
        if (!busPath.empty() && input.second.busPath == busPath)
            return input.first;
    return {};
}

SStreamDescription CSimulatedAudioSystem::ActiveFormat(const std::wstring& uid)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& input : m_Inputs)
        if (input.first == uid)
            return DescriptionOf({kFormatLinearPcm, 48000, 2, 32, true, false, false});
    return {};
}

std::unique_ptr<ICaptureStream> CSimulatedAudioSystem::OpenCapture(const std::wstring& uid,
                                                                   const SAudioSettings& settings, ISampleSink& sink)
{
    // Settings are checked before any stream exists; the uid is checked only at Start.
    CheckCaptureSettings(settings);
    auto stream = std::make_unique<CSimulatedStream>(*this, uid, settings, sink);
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Registered so that RemoveInput and JumpTimeValue reach the stream; it removes itself when
    // destroyed.
    m_Streams.insert(stream.get());
    return stream;
}

std::unique_ptr<IWatch> CSimulatedAudioSystem::WatchDevices(IDeviceObserver& observer)
{
    auto watch = std::make_unique<CSimulatedWatch>(*this, &observer, nullptr);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Watches.insert(watch.get());
    return watch;
}

std::unique_ptr<IWatch> CSimulatedAudioSystem::WatchDefaultInput(IDefaultInputObserver& observer)
{
    auto watch = std::make_unique<CSimulatedWatch>(*this, nullptr, &observer);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Watches.insert(watch.get());
    return watch;
}

std::vector<SSystemDevice> CSimulatedAudioSystem::SystemDevices()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Devices;
}

bool CSimulatedAudioSystem::GetDefaultOutput(int32_t& id)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // When unreadable it returns false without writing id.
    if (!m_DefaultOutputReadable)
        return false;
    id = m_DefaultOutput;
    return true;
}

bool CSimulatedAudioSystem::SetDefaultOutput(int32_t id)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Every request is recorded, even one for an unknown id. With devices 3 and 4,
    // SetDefaultOutput(7) records 7, returns false and keeps the default.
    m_DefaultOutputSets.push_back(id);
    const bool known = std::any_of(m_Devices.begin(), m_Devices.end(), [&](const auto& d) { return d.id == id; });
    if (known)
        m_DefaultOutput = id;
    return known;
}

std::unique_ptr<IPreview> CSimulatedAudioSystem::StartPreview(const std::wstring& inputUid,
                                                              const std::string& outputUid, float volume)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_PreviewStarts.emplace_back(inputUid, outputUid, volume);
    // Counts live previews; each preview's destructor calls PreviewEnded to take itself off.
    ++m_ActivePreviews;
    return std::make_unique<CSimulatedPreview>(*this);
}

void CSimulatedAudioSystem::Detach(CSimulatedWatch* watch)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Watches.erase(watch);
}

void CSimulatedAudioSystem::Detach(CSimulatedStream* stream)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Streams.erase(stream);
}

void CSimulatedAudioSystem::PreviewEnded()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    --m_ActivePreviews;
}

} // namespace audio
