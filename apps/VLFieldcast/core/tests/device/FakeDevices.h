/*
 * Test doubles for the mmedia capture interfaces: a reference-counted one-plane picture with views
 * that hand it to observers, a capture device driven by a table of inputs, audio sources and media
 * types, and a manager that opens such devices by URI. CFakeCaptureDevice keeps the selected
 * input, audio source and media type as indices into its table. Every getter reads through the
 * current selection, so set calls must name entries that exist. Start stores the observer under a
 * mutex so another thread can fetch it through Observer and feed it pictures, and Stop clears it.
 * The counters and failure switches are atomics so tests can set and read them across threads.
 */
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "mmedia/DeviceExceptions.h"
#include "mmedia/ICaptureDevice.h"
#include "mmedia/IDeviceManager.h"

namespace fieldcast_test {

// A heap picture of one plane, every byte `fill`.
class CFakePicture final : public mmedia::IVideoFrame {
public:
    // The buffer holds pitch times rows bytes; for example, pitch 2560 and 720 rows give 1843200
    // bytes.
    CFakePicture(int64_t pitch, int64_t rows, uint8_t fill) : m_Pitch(pitch), m_Bytes(size_t(pitch * rows), fill) {}
    void AddRef() override { ++m_Refs; }
    // The picture starts with one reference and the last Release deletes it, which is why the
    // destructor is private.
    void Release() override
    {
        if (--m_Refs == 0)
            delete this;
    }
    // Every plane index answers the one plane.
    mmedia::SConstPlane GetPlane(int) const override { return {m_Bytes.data(), m_Pitch}; }
    mmedia::SPlane GetPlane(int) override { return {m_Bytes.data(), m_Pitch}; }
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    ~CFakePicture() = default;
    std::atomic<int> m_Refs{1};
    int64_t m_Pitch;
    std::vector<uint8_t> m_Bytes;
};

// The input a device hands its observer over one picture.
class CFakePictureInput final : public mmedia::IVideoFrameInput {
public:
    explicit CFakePictureInput(CFakePicture* picture) : m_Picture(picture) {}
    mmedia::SConstPlane GetPlane(int plane) const override
    {
        // The cast to const picks the const GetPlane overload.
        return static_cast<const CFakePicture*>(m_Picture)->GetPlane(plane);
    }
    // Adds a reference for the caller, who must release it; the input itself holds the picture
    // without owning a reference.
    mmedia::IVideoFrame* GetFrame() override
    {
        m_Picture->AddRef();
        return m_Picture;
    }

private:
    CFakePicture* m_Picture;
};

// Samples a device hands its observer.
class CFakeDataInput final : public mmedia::IDataInput {
public:
    explicit CFakeDataInput(const void* data) : m_Data(static_cast<const uint8_t*>(data)) {}
    const uint8_t* GetData() const override { return m_Data; }
    // Offers no retained copy; only the borrowed pointer from GetData is available.
    mmedia::IData* GetRetainedData() override { return nullptr; }

private:
    const uint8_t* m_Data;
};

struct SFakeMediaType {
    std::wstring name;
    std::wstring text;
    std::wstring extra;
    mmedia::STimescale timescale{240000, 0};
    mmedia::SVideoChannelParams video;
    mmedia::SAudioFormat audio;
};

struct SFakeSource {
    std::wstring name;
    std::vector<SFakeMediaType> types;
};

// Media types by input, then by audio source (index -1 first).
struct SFakeInput {
    std::wstring name;
    std::vector<SFakeSource> sources; // sources[0] is audio source -1
};

// Fills one video mode from its arguments, with scan 0 unless given.
inline mmedia::SVideoChannelParams Video(int64_t code, int64_t width, int64_t height, int64_t aspect, int64_t duration,
                                         int64_t scan = 0)
{
    mmedia::SVideoChannelParams params;
    params.pixelCode = code;
    params.scan = scan;
    params.width = width;
    params.height = height;
    params.aspect = aspect;
    params.frameDuration = duration;
    return params;
}

// A device over a table of inputs; the selection follows the Set calls, Start keeps the observer.
class CFakeCaptureDevice final : public mmedia::ICaptureDevice {
public:
    explicit CFakeCaptureDevice(std::vector<SFakeInput> inputs) : m_Inputs(std::move(inputs)) {}

    void AddRef() override { ++m_Refs; }
    // Only counts down and never deletes, so the device can live on the test's stack while Refs
    // shows how many opens are still held.
    void Release() override { --m_Refs; }
    int Refs() const { return m_Refs; }

    int GetInputCount() override { return static_cast<int>(m_Inputs.size()); }
    void GetInputName(int index, std::wstring& name) override { name = m_Inputs.at(index).name; }
    int GetCurrentInput() override { return m_Input; }
    // Calling at first makes an out-of-range index throw std::out_of_range before the selection
    // changes. The source and type indices are kept, so they must also exist in the new input
    // before a getter uses them.
    void SetCurrentInput(int index) override
    {
        m_Inputs.at(index);
        m_Input = index;
    }
    // Leaves out the entry for source -1; for example, three sources give a count of 2.
    int GetAudioSourceCount() override { return static_cast<int>(m_Inputs.at(m_Input).sources.size()) - 1; }
    // Audio source index -1 maps to sources[0] and index 0 to sources[1].
    void GetAudioSourceName(int index, std::wstring& name) override { name = Input().sources.at(index + 1).name; }
    int GetCurrentAudioSource() override { return m_Source; }
    void SetCurrentAudioSource(int index) override
    {
        Input().sources.at(index + 1);
        m_Source = index;
    }
    int GetInputMediaTypeCount() override { return static_cast<int>(Source().types.size()); }
    void GetInputMediaTypeDescription(int index, std::wstring& name, std::wstring& text, std::wstring& extra) override
    {
        const SFakeMediaType& type = Source().types.at(index);
        name = type.name;
        text = type.text;
        extra = type.extra;
    }
    int GetCurrentInputMediaType() override { return m_Type; }
    void SetCurrentInputMediaType(int index) override
    {
        Source().types.at(index);
        m_Type = index;
    }
    void GetTimescale(mmedia::STimescale& out) override { out = Type().timescale; }
    void GetVideoChannelParams(mmedia::SVideoChannelParams& out) override { out = Type().video; }
    void GetAudioFormat(mmedia::SAudioFormat& out) override { out = Type().audio; }
    // The sound of the selected media type from the next start on.
    void SetAudioFormat(const mmedia::SAudioFormat& audio) { Type().audio = audio; }
    void GetMetadataFormat(unsigned, mmedia::SMetadataFormat&) override {}

    void Start(IObserver* observer, const std::set<int>&, base::ETaskImportance, base::ETaskImportance,
               base::ETaskImportance) override
    {
        // Throws before taking the lock, so a refused start neither counts nor replaces the
        // observer.
        if (failStart)
            throw mmedia::CDeviceBusy("fake://busy");
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Observer = observer;
        ++starts;
    }
    void Stop() override
    {
        // Counts every call, even one without a prior start.
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Observer = nullptr;
        ++stops;
    }
    // The observer while started, else null.
    IObserver* Observer()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Observer;
    }

    std::atomic<bool> failStart{false};
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};

private:
    SFakeInput& Input() { return m_Inputs.at(m_Input); }
    SFakeSource& Source() { return Input().sources.at(m_Source + 1); }
    SFakeMediaType& Type() { return Source().types.at(m_Type); }

    std::vector<SFakeInput> m_Inputs;
    std::atomic<int> m_Refs{1};
    int m_Input = 0;
    int m_Source = -1;
    int m_Type = 0;
    std::mutex m_Mutex;
    IObserver* m_Observer = nullptr;
};

// Opens the fake devices it was given by URI (each open adds a reference).
class CFakeDeviceManager final : public mmedia::IDeviceManager {
public:
    // Replaces any device already under that URI and takes no reference; the caller keeps the
    // device alive.
    void Add(const std::string& uri, CFakeCaptureDevice* device) { m_Devices[uri] = device; }
    // Does nothing, so the manager lives exactly as long as its owner.
    void Release() override {}
    // failOpen is checked before the lookup, so it fails even a known URI. Each successful open
    // adds one device reference that the caller must release.
    mmedia::ICaptureDevice* CreateCaptureDevice(const char* uri) override
    {
        if (failOpen)
            throw mmedia::CDeviceNotExist();
        const auto found = m_Devices.find(uri);
        if (found == m_Devices.end())
            throw mmedia::CDeviceNotExist();
        found->second->AddRef();
        return found->second;
    }
    // Streaming devices are never offered.
    mmedia::IStreamingDevice* CreateStreamingDevice(const char*) override { throw mmedia::CDeviceNotExist(); }

    std::atomic<bool> failOpen{false};

private:
    std::map<std::string, CFakeCaptureDevice*> m_Devices;
};

} // namespace fieldcast_test
