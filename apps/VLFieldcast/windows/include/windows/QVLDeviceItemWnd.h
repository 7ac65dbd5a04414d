#pragma once

#include "windows/QVLDeviceInputSettingsWnd.h"
#include "windows/SAudioLevels.h"

#include <base/SharedObj.h>
#include <media/AudioLevelMeter.h>
#include <media/MediaBufferBlock.h>
#include <mmedia/DeviceFormats.h>
#include <posix/CMutexGuard.h>
#include <posix/CTimerTaskPool.h>
#include <render/RenderSurface.h>
#include <render/RenderThread.h>
#include <vl_fieldcast/CFieldcastPreviewVideoFrame.h>
#include <vl_fieldcast/SDeviceInfo.h>

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>

class Ui_QVLDeviceItemWnd;

// One capture device in the settings window: its active check box and, for a capture card, the
// input, format and audio choices with a live preview. Every choice is written into the device's
// record at once and reported to the owner.
class QVLDeviceItemWnd : public QWidget,
                         public RenderThread::RenderThreadObserver,
                         public QVLDeviceInputSettingsWnd::IControl {
    Q_OBJECT

public:
    class IControl {
    public:
        virtual void OnSettingsChanged(const std::string& id) = 0;
        virtual void OnMonitoringParamsChanged(const std::string& id) = 0;
        virtual void OnDeviceSettingsChanged(const std::string& id) = 0;

    protected:
        ~IControl() = default;
    };

    class OnResizePreviewEvent : public QEvent {
    public:
        static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1001);
        explicit OnResizePreviewEvent(const mmedia::SVideoChannelParams& params) : QEvent(kType), m_Params(params) {}
        const mmedia::SVideoChannelParams m_Params;
    };

    class OnAudioPreviewEvent : public QEvent {
    public:
        static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1002);
        explicit OnAudioPreviewEvent(const SAudioLevels& levels) : QEvent(kType), m_Levels(levels) {}
        const SAudioLevels m_Levels;
    };

    class OnSetVideoFormatEvent : public QEvent {
    public:
        static constexpr QEvent::Type kType = static_cast<QEvent::Type>(1003);
        OnSetVideoFormatEvent() : QEvent(kType) {}
    };

    // `renderThread` may be null: the panel then shows no preview.
    QVLDeviceItemWnd(IControl* control, RenderThread* renderThread, QWidget* parent, QWidget* dialogParent);
    ~QVLDeviceItemWnd() override;

    void SetCaptionVisible(bool visible);
    // Binds the panel to a record that outlives it; returns a height hint.
    int SetDevice(vl_fieldcast::SDeviceInfo* device);
    void RegisterRenderObserver();
    void SetDeviceEnabled(bool enabled);
    void ClearPreviewFrames();
    void SetDeviceDefunct();
    void OnDeviceSignalLost(std::int64_t time);
    void OnMonitoringDeviceChanged(int input, int audioInput, const std::set<int>& detected);

    // Core threads, under the settings window's lock.
    void OnPreviewFrame(const MediaBufferRef& block, const mmedia::SVideoChannelParams& params, std::int64_t time);
    // The same for the core's preview record, which keeps its pixels alive while it waits.
    void OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>& frame);
    void OnAudioPreview(const std::int32_t* samples, int frames);
    // Timer-pool task: the meters fall to the floor.
    static void OnAudioSilenceTimeout(void* panel);

    // Render thread.
    void PrepareFrame() override;
    void Render() override;
    RenderBase* RecreateBackend(int lostCount) override;

    // The audio-input dialog's reports.
    void OnAudioChannelsChanged(int left, int right) override;
    void OnAudioChannelSetsChanged(const QVLDeviceInputSettingsWnd::ChannelSets& sets) override;
    void OnAudioGainsChanged(const QVLDeviceInputSettingsWnd::Gains& gains) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void OnShowSettingsClick();
    void OnShowAudioInputsClick();
    void OnDeviceActiveChanged();
    void OnVideoInputChanged();
    void OnVideoFormatChanged();
    void OnAudioSourceChanged();
    void OnAudioChannelLChanged();
    void OnAudioChannelRChanged();

private:
    // A waiting picture and what holds its pixels: a buffer block or the core's preview record.
    struct SQueuedFrame {
        MediaBufferRef block;
        base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame> record;
        const std::uint8_t* pixels = nullptr;
        mmedia::SVideoChannelParams params;
    };

    void ConnectControls();
    int SetCardDevice();
    int SetPlainDevice(const char* prefix);
    void FillAudioSources(const vl_fieldcast::SDeviceInput& input);
    void FillVideoFormats(const vl_fieldcast::SDeviceAudioInput& audioInput);
    void SelectVideoFormat(int index, bool autoFormat, std::size_t detectedCount);
    void FillAudioChannels(const vl_fieldcast::SDeviceAudioInputFormat& format);
    void SetAudioChannel(bool left);
    // The current path, or null where an entry is missing.
    vl_fieldcast::SDeviceInput* CurrentInput() const;
    vl_fieldcast::SDeviceAudioInput* CurrentAudioInput() const;
    vl_fieldcast::SDeviceAudioInputFormat* CurrentFormat() const;
    // Clears the preview and asks the owner to restart monitoring and to save.
    void ReportMonitoringChange();
    // Hands routing and gains to the running device and asks the owner to save them.
    void ReportDeviceSettingsChange();
    void NoteMonitoredChannels();
    void DropQueuedFrames();
    void Enqueue(SQueuedFrame&& frame, std::int64_t time);
    void PostSilence();
    void MakePlaceholder();
    bool TakeFrame(SQueuedFrame& frame);
    void ShowFrame(const SQueuedFrame& frame);
    void ShowPlaceholder();
    void ResizePreview(const mmedia::SVideoChannelParams& params);

    Ui_QVLDeviceItemWnd* m_Ui;
    std::atomic<bool> m_DialogOpen{false};
    posix::CMutexGuard m_MeterLock;
    AudioLevelMeter m_Meter;
    std::atomic<std::uint32_t> m_ChannelCount{0};
    // Channel count of the format the core was last asked to monitor; samples of any other count
    // are not metered.
    std::atomic<std::uint32_t> m_MonitoredChannels{0};
    QWidget* m_DialogParent;
    std::unique_ptr<QVLDeviceInputSettingsWnd> m_Dialog;
    posix::CTimerTaskPool m_TimerPool;
    base::CSharedObj<RenderSurface> m_ContentSurface;
    base::CSharedObj<RenderSurface> m_PlaceholderSurface;
    RenderThread* m_RenderThread;
    std::atomic<bool> m_PlaceholderShown{false};
    std::atomic<bool> m_NoSignal{true};
    std::atomic<bool> m_Defunct{false};
    vl_fieldcast::SDeviceInfo* m_Device = nullptr;
    IControl* m_Control;
    mmedia::SVideoChannelParams m_PreviewParams; // guarded by the frame lock
    std::atomic<bool> m_FormatSettled{false};
    posix::CMutexGuard m_SignalLossLock;
    std::int64_t m_SignalLossTime = 0;
    posix::CMutexGuard m_FrameLock;
    std::deque<SQueuedFrame> m_Frames;
};
