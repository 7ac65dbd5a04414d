// The device panel's preview: pictures queued by the core, drawn on the render thread, and the
// audio meters fed from the core's sample blocks.
#include "windows/QVLDeviceItemWnd.h"

#include "Ui_QVLDeviceItemWnd.h"

#include <posix/Clock.h>
#include <posix/ThreadUtils.h>
#include <render/QRenderForm.h>
#include <render/QRenderFrame.h>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>

#include <algorithm>
#include <vector>

namespace {
// The placeholder surface is 320 by 240 pixels at 32 bits per pixel, so MakePlaceholder fills it
// from 320 * 240 * 4 = 307200 zero bytes.
constexpr int kPlaceholderWidth = 320;
constexpr int kPlaceholderHeight = 240;
// These are the view-surface slots that SetViewSurface fills. The same numbers select the border
// image, which tells the render frame whether to show the content surface or the placeholder.
constexpr int kContentIndex = 0;
constexpr int kPlaceholderIndex = 1;
// These are the background picture indexes registered in MakePlaceholder. ShowFrame passes 0 to
// SetBackgroundImageIndex to drop the background while content is shown.
constexpr int kNoSignalPicture = 1;
constexpr int kDefunctPicture = 2;
constexpr std::int64_t kSilenceDelay = 3000000; // 300 ms in 100-ns units

// Only width, height and aspect count toward the shape. A change of pixel code, scan or frame
// duration keeps the existing content surface.
bool SameShape(const mmedia::SVideoChannelParams& a, const mmedia::SVideoChannelParams& b)
{
    return a.width == b.width && a.height == b.height && a.aspect == b.aspect;
}
} // namespace

// A panel given no render thread is never registered. QVLSettingsWnd passes a render thread only
// for DeckLink devices.
void QVLDeviceItemWnd::RegisterRenderObserver()
{
    if (m_RenderThread)
        m_RenderThread->AddObserver(this, m_Ui->render_form->GetBackend(), true);
}

// The queued entry carries the block together with its payload pointer. The caller's time is
// compared against the signal-loss time in Enqueue.
void QVLDeviceItemWnd::OnPreviewFrame(const MediaBufferRef& block, const mmedia::SVideoChannelParams& params,
                                      std::int64_t time)
{
    Enqueue(SQueuedFrame{block, {}, block.Payload(), params}, time);
}

// This overload builds the channel params from the shared frame's own accessors. It keys the
// signal-loss check on the frame's arrival time.
void QVLDeviceItemWnd::OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>& frame)
{
    mmedia::SVideoChannelParams params;
    params.pixelCode = frame->PixelCode();
    params.scan = frame->Scan();
    params.width = frame->Width();
    params.height = frame->Height();
    params.aspect = frame->Aspect();
    params.frameDuration = frame->FrameDuration();
    Enqueue(SQueuedFrame{{}, frame, frame->Data(), params}, frame->ArrivalTime());
}

void QVLDeviceItemWnd::Enqueue(SQueuedFrame&& frame, std::int64_t time)
{
    // exchange returns the previous value, so the format event is posted only for the first frame
    // after m_FormatSettled was false.
    if (!m_FormatSettled.exchange(true))
        QCoreApplication::postEvent(this, new OnSetVideoFormatEvent);
    {
        const posix::CAutoLockMutex lock(m_SignalLossLock);
        // A frame whose time is not later than the stored signal-loss time is dropped. A later
        // frame clears the value to 0, so from then on only positive times pass.
        if (m_SignalLossTime >= time)
            return;
        m_SignalLossTime = 0;
    }
    const posix::CAutoLockMutex lock(m_FrameLock);
    // The queue never holds more than two frames. With [A, B] waiting, a new C empties the queue
    // and leaves [C], so the render thread catches up to the newest picture instead of replaying a
    // backlog.
    if (m_Frames.size() >= 2)
        m_Frames.clear();
    m_Frames.push_back(std::move(frame));
}

// This runs once per render pass. The placeholder is rebuilt lazily, including after
// RecreateBackend resets it, and at most one queued frame is consumed per call.
void QVLDeviceItemWnd::PrepareFrame()
{
    m_Ui->render_form->ProcessMessages();
    if (!m_PlaceholderSurface)
        MakePlaceholder();
    SQueuedFrame frame;
    if (TakeFrame(frame))
        ShowFrame(frame);
    else
        ShowPlaceholder();
}

void QVLDeviceItemWnd::Render() { m_Ui->render_form->Render(); }

// Both surfaces belong to the lost backend and are released first. PrepareFrame and ShowFrame then
// recreate them on the new backend, because each one checks for an empty surface.
RenderBase* QVLDeviceItemWnd::RecreateBackend(int lostCount)
{
    m_ContentSurface.Reset();
    m_PlaceholderSurface.Reset();
    RenderBase* backend = m_Ui->render_form->Restart();
    backend->SetDeviceGeneration(lostCount);
    return backend;
}

void QVLDeviceItemWnd::MakePlaceholder()
{
    m_PlaceholderSurface =
        base::CSharedObj<RenderSurface>(m_Ui->render_form->CreateSurface(kPlaceholderWidth, kPlaceholderHeight, 32));
    const std::vector<unsigned char> black(kPlaceholderWidth * kPlaceholderHeight * 4, 0);
    // The stride is the row width in bytes: 320 * 4 = 1280.
    m_PlaceholderSurface->Upload(black.data(), kPlaceholderWidth * 4);
    m_Ui->render_form->SetViewSurface(m_Ui->render_frame->GetViewId(), m_PlaceholderSurface.Get(), kPlaceholderIndex);
    m_Ui->render_frame->SetBackgroundImage(QImage(QStringLiteral(":/VL/QVLMultiview.data/icon-nosignal-large.png")),
                                           kNoSignalPicture);
    m_Ui->render_frame->SetBackgroundImage(QImage(QStringLiteral(":/VL/QVLMultiview.data/icon-defunct-large.png")),
                                           kDefunctPicture);
}

// The oldest frame is taken from the front. When the shape differs from the last shown frame, the
// content surface is reset so ShowFrame creates one at the new size.
bool QVLDeviceItemWnd::TakeFrame(SQueuedFrame& frame)
{
    const posix::CAutoLockMutex lock(m_FrameLock);
    if (m_Frames.empty())
        return false;
    frame = std::move(m_Frames.front());
    m_Frames.pop_front();
    if (!SameShape(frame.params, m_PreviewParams)) {
        m_PreviewParams = frame.params;
        m_ContentSurface.Reset();
    }
    return true;
}

void QVLDeviceItemWnd::ShowFrame(const SQueuedFrame& frame)
{
    // The signal counts as present even when the frame itself is unusable. A frame with no size or
    // no pixels is skipped after that.
    m_NoSignal = false;
    if (frame.params.width <= 0 || frame.params.height <= 0 || !frame.pixels)
        return;
    // The content surface is 16 bits per pixel. The GUI thread is told about the new size through
    // a posted event, not a direct call.
    if (!m_ContentSurface) {
        m_ContentSurface = base::CSharedObj<RenderSurface>(m_Ui->render_form->CreateSurface(
            static_cast<int>(frame.params.width), static_cast<int>(frame.params.height), 16));
        m_Ui->render_frame->SetBackgroundImageIndex(0);
        m_Ui->render_frame->SetBorderImageIndex(kContentIndex);
        m_Ui->render_form->SetViewSurface(m_Ui->render_frame->GetViewId(), m_ContentSurface.Get(), kContentIndex);
        QCoreApplication::postEvent(this, new OnResizePreviewEvent(frame.params));
    }
    // This switches the view back to content after ShowPlaceholder had swapped it.
    if (m_PlaceholderShown) {
        m_Ui->render_frame->SetBorderImageIndex(kContentIndex);
        m_Ui->render_frame->SetBackgroundImageIndex(0);
        m_PlaceholderShown = false;
    }
    // The stride is two bytes per pixel, for example 1920 * 2 = 3840 bytes for a 1920-wide frame.
    m_ContentSurface->Upload(frame.pixels, static_cast<int>(frame.params.width * 2));
}

void QVLDeviceItemWnd::ShowPlaceholder()
{
    // Nothing happens while m_NoSignal is false, and ShowFrame clears it. Once shown, the
    // placeholder is not reapplied every pass.
    if (m_PlaceholderShown || !m_NoSignal)
        return;
    m_PlaceholderShown = true;
    m_Ui->render_frame->SetBorderImageIndex(kPlaceholderIndex);
    m_Ui->render_frame->SetBackgroundImageIndex(m_Defunct ? kDefunctPicture : kNoSignalPicture);
}

// Each block cancels the pending silence task and schedules a new one. So silence is posted only
// after no block has arrived for kSilenceDelay.
void QVLDeviceItemWnd::OnAudioPreview(const std::int32_t* samples, int frames)
{
    if (!m_DialogOpen)
        return;
    m_TimerPool.CancelTasks();
    {
        const posix::CAutoLockMutex lock(m_MeterLock);
        const std::uint32_t count = m_ChannelCount;
        // Samples of another channel count than the meter's would be read at the wrong stride.
        if (count != 0 && count == m_MonitoredChannels && samples && frames > 0) {
            const AudioLevelMeter::ChannelLevel* readings =
                m_Meter.AddSamplesInt32(samples, static_cast<std::size_t>(frames));
            SAudioLevels levels;
            levels.channel_count = count;
            for (std::uint32_t i = 0; i < count; ++i)
                levels.channels[i] = {readings[i].level, readings[i].hold,
                                      static_cast<std::uint64_t>(std::max<std::int64_t>(readings[i].clips, 0))};
            QCoreApplication::postEvent(this, new OnAudioPreviewEvent(levels));
        }
    }
    // The deadline is in 100-ns units. It is split into whole seconds and a remainder, and the
    // remainder is scaled by 100 to nanoseconds for CTimespec.
    const std::int64_t due = GetWallClock().To100ns() + kSilenceDelay;
    m_TimerPool.AddTask(
        posix::CTimespec(due / posix::kHostTimeUnitsPerSecond, (due % posix::kHostTimeUnitsPerSecond) * 100),
        &QVLDeviceItemWnd::OnAudioSilenceTimeout, this);
}

// This is the static timer callback. The void pointer is the panel passed to AddTask.
void QVLDeviceItemWnd::OnAudioSilenceTimeout(void* panel) { static_cast<QVLDeviceItemWnd*>(panel)->PostSilence(); }

void QVLDeviceItemWnd::PostSilence()
{
    // The posted levels carry only the channel count, with every other field left
    // default-constructed.
    SAudioLevels levels;
    levels.channel_count = m_ChannelCount;
    QCoreApplication::postEvent(this, new OnAudioPreviewEvent(levels));
}
