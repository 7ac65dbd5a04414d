/*
 * Builds simulated card specs and the base pieces every DeckLink test uses. Mode and Card fill the
 * simulator's spec structs with defaults, which the named helpers then narrow. CSimTest points the
 * card API at the simulator library and resets the simulator singleton around each test. CRecorder
 * gives observers one mutex and condition variable, so callbacks record under the lock and tests
 * wait with a time limit. The hot-plug, null-capture and log observers build on these.
 */
#pragma once

#include "decklink/DeckLinkApiBindingTesting.h"
#include "decklink_sim/SimDeckLink.h"
#include "mmedia/ICaptureDevice.h"
#include "mmedia/IDeviceManager.h"

#include <utils/CWLogManager.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace decklink_test {

using decklink::FourCC;
using decklink_sim::CSimCard;
using decklink_sim::CSimDeckLink;
using decklink_sim::SCardSpec;
using decklink_sim::SDisplayModeSpec;
using decklink_sim::SFrameSpec;

// Ten seconds: the upper bound for every wait on the simulator or a recorder.
constexpr uint32_t kWaitMs = 10000;

inline SDisplayModeSpec Mode(BMDDisplayMode code, const char16_t* name, long width, long height,
                             BMDFieldDominance dominance, BMDDisplayModeFlags flags)
{
    SDisplayModeSpec mode;
    mode.code = code;
    mode.name = name;
    mode.width = width;
    mode.height = height;
    // Defaults to 1000/25000 seconds a frame, which is 25 frames a second, with 8-bit YUV, 10-bit
    // YUV and 8-bit BGRA. Callers change the timing or formats afterwards.
    mode.frameDuration = 1000;
    mode.timeScale = 25000;
    mode.fieldDominance = dominance;
    mode.flags = flags;
    mode.pixelFormats = {decklink::kFormat8BitYUV, decklink::kFormat10BitYUV, decklink::kFormat8BitBGRA};
    return mode;
}

inline SDisplayModeSpec PalMode()
{
    return Mode(decklink::kModePAL, u"PAL", 720, 576, decklink::kUpperFieldFirst,
                decklink::kDisplayModeColorspaceRec601);
}

inline SDisplayModeSpec Hd1080p25(BMDDisplayModeFlags extra = 0)
{
    return Mode(decklink::kModeHD1080p25, u"1080p25", 1920, 1080, decklink::kProgressiveFrame,
                decklink::kDisplayModeColorspaceRec709 | extra);
}

inline SDisplayModeSpec Hd1080i50()
{
    return Mode(decklink::kModeHD1080i50, u"1080i50", 1920, 1080, decklink::kUpperFieldFirst,
                decklink::kDisplayModeColorspaceRec709);
}

// A small HD picture mode used by the session tests: 64 x 4 pixels, 25 frames a second.
inline SDisplayModeSpec SmallMode(BMDDisplayModeFlags extra = 0)
{
    // Uses the 1080p25 code with a 64 by 4 picture. Only 8-bit YUV is offered, so BGRA is not
    // supported in this mode.
    SDisplayModeSpec mode = Mode(decklink::kModeHD1080p25, u"1080p25", 64, 4, decklink::kProgressiveFrame,
                                 decklink::kDisplayModeColorspaceRec709 | extra);
    mode.pixelFormats = {decklink::kFormat8BitYUV};
    return mode;
}

inline SCardSpec Card(const std::string& model, std::vector<SDisplayModeSpec> modes, int64_t topologicalId = -1,
                      int64_t subDevice = 0, int64_t subDevices = 1)
{
    SCardSpec spec;
    spec.modelName = model;
    spec.displayModes = std::move(modes);
    // Sub-device attributes are always set, by default index 0 of 1. The topological id is set
    // only when topologicalId is not negative.
    spec.intAttributes[decklink::kAttrSubDeviceIndex] = subDevice;
    spec.intAttributes[decklink::kAttrNumberOfSubDevices] = subDevices;
    if (topologicalId >= 0)
        spec.intAttributes[decklink::kAttrTopologicalId] = topologicalId;
    return spec;
}

// Binds the card library to the simulator and puts the simulator back after each test.
class CSimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the card API at the simulator library, then clears the simulator singleton.
        decklink_testing::SetApiLibraryPath(VL_DECKLINK_SIM_PATH);
        CSimDeckLink::Instance().Reset();
    }
    // Resetting again after the test keeps cards and settings from reaching the next test.
    void TearDown() override { CSimDeckLink::Instance().Reset(); }

    CSimDeckLink& Sim() { return CSimDeckLink::Instance(); }
};

// Waits on conditions over recorded state, with a bounded time.
class CRecorder {
public:
    template <class Pred>
    bool WaitFor(Pred pred, uint32_t ms = kWaitMs)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        // The predicate runs with m_Mutex held, so it may read recorded fields directly but must
        // not lock again. A false result means the time ran out.
        return m_Cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(); });
    }

protected:
    template <class F>
    void Record(F change)
    {
        {
            // The change runs under the lock, and waiters are notified after the lock is released.
            std::lock_guard<std::mutex> lock(m_Mutex);
            change();
        }
        m_Cond.notify_all();
    }

    std::mutex m_Mutex;
    std::condition_variable m_Cond;
};

// Hot-plug reports.
class CPlugObserver : public mmedia::IDeviceManager::IObserver, public CRecorder {
public:
    struct SPlug {
        std::string uri;
        unsigned kind;
        std::wstring name;
    };

    void OnDevicePlugged(mmedia::IDeviceManager*, const char* uri, unsigned kind, const wchar_t* name) override
    {
        // The plug is recorded before throwOnPlug throws, so a refused plug still counts.
        Record([&] { plugged.push_back({uri, kind, name}); });
        if (throwOnPlug)
            throw std::runtime_error("observer refuses");
    }
    void OnDeviceUnplugged(const char* uri) override
    {
        Record([&] { unplugged.push_back(uri); });
    }

    size_t Plugged()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return plugged.size();
    }
    size_t Unplugged()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return unplugged.size();
    }
    std::vector<std::string> PluggedUris()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Copies only the addresses, under the lock.
        std::vector<std::string> uris;
        for (const auto& plug : plugged)
            uris.push_back(plug.uri);
        return uris;
    }

    std::vector<SPlug> plugged;
    std::vector<std::string> unplugged;
    bool throwOnPlug = false;
};

// A capture observer that ignores everything.
struct CNullObserver : mmedia::ICaptureDevice::IObserver {
    void OnEvent(int64_t, int64_t) override {}
    void OnFailed() override {}
    void OnStopped() override {}
    void OnVideo(int64_t, mmedia::IVideoFrameInput&) override {}
    void OnAudio(int64_t, mmedia::IDataInput&, uint32_t) override {}
    void OnMetadata(unsigned, int64_t, mmedia::IMetadataInput&) override {}
    void OnInputMediaTypeDetected(const std::set<int>&) override {}
};

// Collects log records while it lives.
class CLogCapture : public utils::CWLogManager::IObserver {
public:
    // The manager member is built with this observer. m_Mutex and m_Lines are declared before it,
    // so they exist before it is built and outlive it on destruction.
    CLogCapture() : m_Manager(this) {}

    void Write(logrec level, const wchar_t* text, std::size_t length) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The copy is bounded by length, so the text need not end in a null.
        m_Lines.emplace_back(level, std::wstring(text, length));
    }
    void Flush() override {}

    // Records of `level` that contain `part`.
    size_t Count(logrec level, const std::wstring& part)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        size_t count = 0;
        // Counts lines at exactly this level that contain part anywhere; an empty part matches
        // every line of that level.
        for (const auto& line : m_Lines)
            if (line.first == level && line.second.find(part) != std::wstring::npos)
                ++count;
        return count;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::pair<logrec, std::wstring>> m_Lines;
    utils::CWLogManager m_Manager;
};

} // namespace decklink_test
