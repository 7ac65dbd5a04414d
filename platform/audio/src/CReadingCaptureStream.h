#pragma once

#include "audio/AudioSystem.h"

#include <atomic>
#include <thread>

namespace audio {

// A capture stream that reads blocks of a device on a thread of its own from Start to Stop; times
// count the samples since Start, those the device lost included. A device that ends by itself is
// reported to the sink once. A derived stream's destructor calls Stop, since Stop closes the
// device through it.
class CReadingCaptureStream : public ICaptureStream {
public:
    static constexpr int64_t kBlockFrames = 480; // 10 ms at 48 kHz

    CReadingCaptureStream(const SAudioSettings& settings, ISampleSink& sink);

    SAudioSettings Settings() const override { return m_Settings; }
    void Start() override;
    void Stop() override;

protected:
    // Throws std::runtime_error when the device cannot be opened.
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Reads at most `frames` frames; the count read (0 for none yet), or negative once the
    // device is gone. `lost` is set to the frames the device dropped before those read.
    virtual int64_t Read(uint8_t* bytes, int64_t frames, int64_t& lost) = 0;

private:
    void Run();

    const SAudioSettings m_Settings;
    ISampleSink& m_Sink;
    std::atomic<bool> m_Stop{true};
    std::thread m_Thread;
};

} // namespace audio
