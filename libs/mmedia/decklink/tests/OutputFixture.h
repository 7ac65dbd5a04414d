/*
 * Supplies the output-side test pieces: a card spec whose SDI and HDMI connections carry different
 * modes and audio, an observer that records session reports under the shared recorder lock, and a
 * picture and a sample block to pass to a streaming device. Tests plug the spec into the
 * simulator, start a device with the recorder, and read its fields through Read, because reports
 * arrive on other threads. The picture counts references without deleting itself, so a test can
 * check what the device still holds.
 */
#pragma once

#include "SimFixture.h"

#include "mmedia/ISessionObserver.h"
#include "mmedia/IVideoFrame.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace decklink_test {

using decklink_sim::SOutputAudioSpec;

// An output card: SDI plays NTSC, 1080i59.94 (lower field first) and 23.98 NTSC and takes 32-bit
// embedded audio up to 8 channels; HDMI plays a small 3D-capable 1080p25 and takes no audio.
inline SCardSpec OutputCardSpec()
{
    // The card starts with no input modes; output modes are filled in per connection below.
    SCardSpec spec = Card("Out", {});
    spec.intAttributes[decklink::kAttrVideoOutputConnections] =
        decklink::kVideoConnectionSDI | decklink::kVideoConnectionHDMI;
    // NTSC is 720 by 486, lower field first and Rec.601. It runs at 1001/30000 seconds a frame,
    // about 29.97 frames a second, and offers only 8-bit YUV.
    SDisplayModeSpec ntsc = Mode(decklink::kModeNTSC, u"NTSC", 720, 486, decklink::kLowerFieldFirst,
                                 decklink::kDisplayModeColorspaceRec601);
    ntsc.frameDuration = 1001;
    ntsc.timeScale = 30000;
    ntsc.pixelFormats = {decklink::kFormat8BitYUV};
    // The mode named 1080i59.94 is only 64 by 4 pixels. Besides native 8-bit YUV, it lists 8-bit
    // BGRA as a converted format.
    SDisplayModeSpec hd = Mode(decklink::kModeHD1080i5994, u"1080i59.94", 64, 4, decklink::kLowerFieldFirst,
                               decklink::kDisplayModeColorspaceRec709);
    hd.frameDuration = 1001;
    hd.timeScale = 30000;
    hd.pixelFormats = {decklink::kFormat8BitYUV};
    hd.convertedFormats = {decklink::kFormat8BitBGRA};
    // The 23.98 mode copies NTSC, so it keeps the size, field order, 1001/30000 timing and
    // formats, and differs only in code and name.
    SDisplayModeSpec nt23 = ntsc;
    nt23.code = decklink::kModeNTSC2398;
    nt23.name = u"NTSC 23.98";
    spec.outputModes[decklink::kVideoConnectionSDI] = {ntsc, hd, nt23};
    // HDMI gets one 64 by 4 mode at 25 frames a second, flagged as 3D-capable.
    spec.outputModes[decklink::kVideoConnectionHDMI] = {SmallMode(decklink::kDisplayModeSupports3D)};
    // Audio is attached only to SDI, so selecting HDMI leaves the card without output audio.
    SOutputAudioSpec audio;
    audio.sampleTypes = {decklink::kAudioSampleType32bit};
    audio.maxChannels = 8;
    spec.outputAudio[decklink::kVideoConnectionSDI] = audio;
    return spec;
}

// Records the session reports.
class CSessionRecorder : public mmedia::ISessionObserver, public CRecorder {
public:
    // The event is recorded before the throw, so a test sees it even when throwOnEvent makes the
    // observer refuse it.
    void OnEvent(int64_t deviceTime, int64_t hostTime) override
    {
        Record([&] { events.emplace_back(deviceTime, hostTime); });
        if (throwOnEvent)
            throw std::runtime_error("observer refuses");
    }
    void OnFailed() override
    {
        Record([&] { ++failed; });
    }
    void OnStopped() override
    {
        Record([&] { ++stopped; });
    }

    // Copies a field under the recorder mutex, so values written by callback threads are read
    // consistently.
    template <class T>
    T Read(const T& value)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return value;
    }

    std::vector<std::pair<int64_t, int64_t>> events;
    int failed = 0;
    int stopped = 0;
    bool throwOnEvent = false;
};

// A two-plane picture that counts its references; it is its own input.
class CTestPicture : public mmedia::IVideoFrame, public mmedia::IVideoFrameInput {
public:
    // Each plane holds 512 bytes, plane 0 filled with 1 and plane 1 with 2. At 128 bytes a row,
    // that makes 4 rows.
    CTestPicture() : m_Planes{std::vector<uint8_t>(512, 1), std::vector<uint8_t>(512, 2)} {}
    // These only count: Release never deletes, so the picture can live on the stack while refs
    // shows what the code under test still holds.
    void AddRef() override { ++refs; }
    void Release() override { --refs; }
    mmedia::SConstPlane GetPlane(int plane) const override { return {m_Planes[plane].data(), 128}; }
    mmedia::SPlane GetPlane(int plane) override { return {m_Planes[plane].data(), 128}; }
    // Handing out the frame adds a reference, which the receiver has to Release.
    mmedia::IVideoFrame* GetFrame() override
    {
        AddRef();
        return this;
    }
    const uint8_t* Plane(int plane) const { return m_Planes[plane].data(); }

    // Starts at 1 for the owner; a balanced test ends back at 1.
    std::atomic<int> refs{1};

private:
    std::vector<uint8_t> m_Planes[2];
};

// A block of sample bytes.
class CTestSamples : public mmedia::IDataInput {
public:
    // Holds a zero-filled block of size bytes.
    explicit CTestSamples(size_t size) : m_Bytes(size) {}
    const uint8_t* GetData() const override { return m_Bytes.data(); }
    // Returns null: the samples offer only GetData.
    mmedia::IData* GetRetainedData() override { return nullptr; }

private:
    std::vector<uint8_t> m_Bytes;
};

} // namespace decklink_test
