/*
 * Runs the capture loop shared by reading streams. Start opens the device through the derived Open
 * and starts a thread that calls Read block by block, handing each block to the sink with a
 * running sample time. Stop joins that thread and calls Close.
 */
#include "CReadingCaptureStream.h"

#include "LinearPcm.h"

#include <vector>

namespace audio {

CReadingCaptureStream::CReadingCaptureStream(const SAudioSettings& settings, ISampleSink& sink)
    : m_Settings(settings), m_Sink(sink)
{
    CheckCaptureSettings(settings);
}

void CReadingCaptureStream::Start()
{
    // A running thread is joined and the device closed before it is reopened; if Open throws, no
    // thread starts.
    Stop();
    Open();
    m_Stop = false;
    m_Thread = std::thread([this] { Run(); });
}

void CReadingCaptureStream::Stop()
{
    m_Stop = true;
    if (m_Thread.joinable())
        m_Thread.join();
    // Close also runs when nothing was opened, such as Stop on a new stream.
    Close();
}

void CReadingCaptureStream::Run()
{
    const SStreamDescription description = DescriptionOf(m_Settings);
    // One block of float stereo is 480 frames of 8 bytes, so 3840 bytes.
    std::vector<uint8_t> bytes(size_t(kBlockFrames) * description.bytesPerFrame);
    for (int64_t time = 0; !m_Stop;) {
        int64_t lost = 0;
        const int64_t frames = Read(bytes.data(), kBlockFrames, lost);
        if (frames < 0) {
            // A read that fails while Stop is under way is not reported as an end.
            if (!m_Stop)
                m_Sink.OnEnded();
            return;
        }
        // Lost frames move the time on before the block is stamped: after 960 frames read and 100
        // lost, the next block starts at 1060.
        time += lost;
        if (frames == 0)
            continue;
        m_Sink.OnSamples({bytes.data(), size_t(frames) * description.bytesPerFrame, time, m_Settings.sampleRate, frames,
                          frames, description});
        time += frames;
    }
}

} // namespace audio
