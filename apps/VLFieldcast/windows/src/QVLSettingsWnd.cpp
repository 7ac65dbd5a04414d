/*
 * The capture settings dialog. It keeps a copy of the settings and the device map, and builds one
 * QVLDeviceItemWnd per device that is not an audio input. Core callbacks for preview frames, audio
 * blocks, signal loss, errors and monitoring changes are routed to panels by device id under
 * m_Mutex, and previews are forwarded only while the dialog is shown. Setters that may come from
 * other threads are posted as events and applied in event(). Each settings change is written to
 * m_Settings and saved at once through IControl.
 */
#include "windows/QVLSettingsWnd.h"

#include "Ui_QVLSettingsWnd.h"
#include "WindowsResources.h"
#include "windows/QVLCompNameSettingsWidget.h"
#include "windows/QVLEncoderSettingsWidget.h"
#include "windows/QVLKeyPressedFilter.h"

#include <posix/ThreadUtils.h>
#include <render/RenderThread.h>

#include <QtCore/QCoreApplication>

#include <algorithm>

QVLSettingsWnd::QVLSettingsWnd(IControl* control, RenderThread* renderThread, QWidget* parent)
    : QDialog(parent), m_Ui(new Ui_QVLSettingsWnd), m_Control(control), m_RenderThread(renderThread)
{
    InitWindowsResources();
    m_Ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_Ui->btnSave->hide();
    // Both widgets are inserted at index 0, so the computer-name widget ends up above the encoder
    // widget.
    m_EncoderWidget = new QVLEncoderSettingsWidget(m_Ui->CaptureDevicesWidget);
    m_Ui->verticalLayout_devices->insertWidget(0, m_EncoderWidget);
    connect(m_EncoderWidget, &QVLEncoderSettingsWidget::QualityChanged, this, &QVLSettingsWnd::OnQualityChanged);
    connect(m_EncoderWidget, &QVLEncoderSettingsWidget::FramerateChanged, this, &QVLSettingsWnd::OnFramerateChanged);
    m_CompNameWidget = new QVLCompNameSettingsWidget(m_Ui->CaptureDevicesWidget);
    connect(m_CompNameWidget, &QVLCompNameSettingsWidget::CompNameChanged, this,
            &QVLSettingsWnd::OnComputerNameChanged);
    m_Ui->verticalLayout_devices->insertWidget(0, m_CompNameWidget);
    m_KeyFilter = std::make_unique<QVLKeyPressedFilter>();
    connect(m_KeyFilter.get(), &QVLKeyPressedFilter::ReturnKeyPressed, this,
            &QVLSettingsWnd::OnComputerNameReturnKeyPressed);
    // The key filter has no Qt parent and is owned by the unique_ptr.
    m_CompNameWidget->installEventFilter(m_KeyFilter.get());
}

QVLSettingsWnd::~QVLSettingsWnd()
{
    // Panels, and their render observers, are removed before the UI they sit in is freed.
    RemoveAllDevicePanels();
    delete m_Ui;
}

template <class F>
void QVLSettingsWnd::WithPanel(const std::string& id, F&& call)
{
    // The callback runs with m_Mutex held, so RemoveAllDevicePanels cannot delete the panel
    // mid-call. An unknown id does nothing.
    const posix::CAutoLockMutex lock(m_Mutex);
    const auto panel = m_Panels.find(id);
    if (panel != m_Panels.end())
        call(*panel->second);
}

void QVLSettingsWnd::SetSettings(const vl_fieldcast_settings::SFieldcastSettings& settings)
{
    m_Settings = settings;
    m_EncoderWidget->SetQuality(settings.encoder_hd);
    m_EncoderWidget->SetFramerate(settings.encoder_speed);
    m_CompNameWidget->SetCompName(QString::fromStdString(settings.comp_name));
}

void QVLSettingsWnd::SetDevices(const DeviceMap& devices)
{
    // This skips self-assignment when the caller passes m_Devices itself.
    if (&devices != &m_Devices)
        m_Devices = devices;
    RemoveAllDevicePanels();
    // Every selection is stored before any panel is bound: binding an active device saves, which
    // derives every device's selection from its tree.
    for (const auto& device : m_Devices) {
        if (device.second && device.second->kind != vl_fieldcast::DeviceKindAudioInput)
            StoreDefaultSelection(device.first, m_Devices);
    }
    for (const auto& device : m_Devices) {
        if (device.second && device.second->kind != vl_fieldcast::DeviceKindAudioInput)
            AddDevicePanel(device.first, device.second.get());
    }
    // Observers are registered only after every panel exists.
    for (const auto& panel : m_Panels)
        panel.second->RegisterRenderObserver();
    // Panels of devices in a running session come out disabled again.
    ApplySessionDevices();
}

void QVLSettingsWnd::AddDevicePanel(const std::string& id, vl_fieldcast::SDeviceInfo* device)
{
    // Only DeckLink devices get the render thread. Other panels have no render observer.
    RenderThread* renderThread = device->kind == vl_fieldcast::DeviceKindDeckLink ? m_RenderThread : nullptr;
    auto* panel = new QVLDeviceItemWnd(this, renderThread, m_Ui->CaptureDevicesWidget, nullptr);
    // Each panel goes before the last two layout items, clamped at 0. Only a panel landing at
    // index 0 shows its caption.
    const int index = std::max(m_Ui->verticalLayout_devices->count() - 2, 0);
    m_Ui->verticalLayout_devices->insertWidget(index, panel);
    panel->SetCaptionVisible(index == 0);
    // Bound before the core can reach it and outside the window lock: binding may report to the
    // owner, which may call the core.
    panel->SetDevice(device);
    const posix::CAutoLockMutex lock(m_Mutex);
    m_Panels.emplace(id, panel);
}

void QVLSettingsWnd::RemoveAllDevicePanels()
{
    // The render thread drops its observers first, so it no longer calls into panels that are
    // about to be deleted.
    if (m_RenderThread)
        m_RenderThread->RemoveAllObservers();
    const posix::CAutoLockMutex lock(m_Mutex);
    for (const auto& panel : m_Panels) {
        m_Ui->verticalLayout_devices->removeWidget(panel.second);
        delete panel.second;
    }
    m_Panels.clear();
}

void QVLSettingsWnd::ApplySessionDevices()
{
    for (const std::string& id : m_SessionDevices)
        WithPanel(id, [](QVLDeviceItemWnd& panel) { panel.SetDeviceEnabled(false); });
}

void QVLSettingsWnd::OnMonitoringDeviceChanged(const std::string& id, int input, int audioInput,
                                               const std::set<int>& detected)
{
    const auto device = m_Devices.find(id);
    // The detected formats are stored in the device tree only when the device, input and audio
    // input all exist. The panel is notified either way.
    if (device != m_Devices.end() && device->second) {
        auto& inputs = device->second->inputs;
        const auto found = inputs.find(input);
        if (found != inputs.end()) {
            auto& sources = found->second.audio_inputs;
            const auto source = sources.find(audioInput);
            if (source != sources.end())
                source->second.detected_formats = detected;
        }
    }
    WithPanel(id, [&](QVLDeviceItemWnd& panel) { panel.OnMonitoringDeviceChanged(input, audioInput, detected); });
}

void QVLSettingsWnd::OnSessionStarted(const std::set<std::string>& ids)
{
    // The new id set replaces the old one, and each listed panel is disabled.
    m_SessionDevices = ids;
    ApplySessionDevices();
}

void QVLSettingsWnd::OnSessionStopped()
{
    m_SessionDevices.clear();
    // After a session stops, every panel is re-enabled, not only the ones the session disabled.
    const posix::CAutoLockMutex lock(m_Mutex);
    for (const auto& panel : m_Panels)
        panel.second->SetDeviceEnabled(true);
}

void QVLSettingsWnd::OnDeviceCaptureSessionError(const std::string& id)
{
    WithPanel(id, [](QVLDeviceItemWnd& panel) { panel.SetDeviceDefunct(); });
}

void QVLSettingsWnd::OnDeviceStopped(const std::string& id, std::int64_t time)
{
    WithPanel(id, [time](QVLDeviceItemWnd& panel) { panel.OnDeviceSignalLost(time); });
}

void QVLSettingsWnd::OnPreviewFrame(const std::string& id, const MediaBufferRef& block,
                                    const mmedia::SVideoChannelParams& params, std::int64_t time)
{
    // Frames arriving while the dialog is hidden are dropped before any lookup.
    if (!m_Shown)
        return;
    WithPanel(id, [&](QVLDeviceItemWnd& panel) {
        const MediaBufferRef held(block);
        panel.OnPreviewFrame(held, params, time);
    });
}

void QVLSettingsWnd::OnPreviewFrame(const base::CSharedObj<vl_fieldcast::CFieldcastPreviewVideoFrame>& frame)
{
    // A null frame is ignored, and the panel is found by the frame's own device id.
    if (!m_Shown || !frame)
        return;
    WithPanel(frame->DeviceId(), [&](QVLDeviceItemWnd& panel) { panel.OnPreviewFrame(frame); });
}

void QVLSettingsWnd::OnAudioPreview(const std::string& id, const std::int32_t* samples, int frames)
{
    if (!m_Shown)
        return;
    WithPanel(id, [&](QVLDeviceItemWnd& panel) { panel.OnAudioPreview(samples, frames); });
}

void QVLSettingsWnd::SetCurrentDevices(const std::string& videoId, const std::string& audioId)
{
    // Both setters post an event, so m_Settings is changed only on the thread that handles this
    // dialog's events.
    QCoreApplication::postEvent(this, new SetCurrentDevicesEvent(videoId, audioId));
}

void QVLSettingsWnd::SetMonitorSettingsArea(const vl_fieldcast::SPreviewArea& area)
{
    QCoreApplication::postEvent(this, new SetMonitorSettingsAreaEvent(area));
}

bool QVLSettingsWnd::event(QEvent* event)
{
    // The two custom event types are consumed here. All other events go to QDialog.
    switch (static_cast<int>(event->type())) {
    case SetCurrentDevicesEvent::kType: {
        const auto* devices = static_cast<SetCurrentDevicesEvent*>(event);
        m_Settings.video_current_device_id = devices->m_Video;
        m_Settings.audio_current_device_id = devices->m_Audio;
        return true;
    }
    case SetMonitorSettingsAreaEvent::kType:
        m_Settings.monitor_settings_area = static_cast<SetMonitorSettingsAreaEvent*>(event)->m_Area;
        return true;
    default:
        return QDialog::event(event);
    }
}

// Each control change is written into m_Settings and saved straight away.
void QVLSettingsWnd::OnQualityChanged()
{
    m_Settings.encoder_hd = m_EncoderWidget->GetQuality();
    Save();
}

void QVLSettingsWnd::OnFramerateChanged()
{
    m_Settings.encoder_speed = m_EncoderWidget->GetFramerate();
    Save();
}

void QVLSettingsWnd::OnComputerNameChanged()
{
    m_Settings.comp_name = m_CompNameWidget->GetCompName().toUtf8().toStdString();
    Save();
}

void QVLSettingsWnd::OnComputerNameReturnKeyPressed()
{
    // Return commits the name first and then moves focus to the next control.
    OnComputerNameChanged();
    focusNextPrevChild(true);
}

void QVLSettingsWnd::on_btnOK_clicked()
{
    // m_Shown is cleared first so preview forwarding stops before the panels are removed.
    m_Shown = false;
    close();
    RemoveAllDevicePanels();
}

void QVLSettingsWnd::on_btnSave_clicked()
{
    // Selections and all widget values are gathered before one save, and then the dialog closes.
    ApplyAllSelections();
    m_Settings.encoder_hd = m_EncoderWidget->GetQuality();
    m_Settings.encoder_speed = m_EncoderWidget->GetFramerate();
    m_Settings.comp_name = m_CompNameWidget->GetCompName().toUtf8().toStdString();
    Save();
    close();
}

void QVLSettingsWnd::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Previews are forwarded only once this flag is set.
    m_Shown = true;
}

void QVLSettingsWnd::OnSettingsChanged(const std::string&)
{
    ApplyAllSelections();
    Save();
}

void QVLSettingsWnd::OnMonitoringParamsChanged(const std::string& id)
{
    PassDevice(id, &IControl::ChangeMonitoringParams);
}

void QVLSettingsWnd::OnDeviceSettingsChanged(const std::string& id) { PassDevice(id, &IControl::UpdateDeviceSettings); }

void QVLSettingsWnd::PassDevice(const std::string& id, DeviceRequest request)
{
    // An unknown id is ignored. The device's selection is applied before the chosen IControl
    // member receives its entry.
    const auto device = m_Devices.find(id);
    if (device == m_Devices.end())
        return;
    ApplyDefaultSelection(id, m_Devices);
    (m_Control->*request)(device->second);
}

void QVLSettingsWnd::ApplyAllSelections()
{
    // Null and audio-input entries are skipped, matching the devices that get panels.
    for (const auto& device : m_Devices) {
        if (device.second && device.second->kind != vl_fieldcast::DeviceKindAudioInput)
            ApplyDefaultSelection(device.first, m_Devices);
    }
}

void QVLSettingsWnd::Save() { m_Control->SaveSettings(m_Settings, m_Devices); }
