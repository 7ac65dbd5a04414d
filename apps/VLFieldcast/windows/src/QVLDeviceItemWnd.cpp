/*
 * A panel for one capture device. It shows the device's name and an active checkbox. For card
 * devices it adds chained combo boxes for video input, audio source, video format and left and
 * right channel, which read and write the nested defaults of the SDeviceInfo record it is given.
 * Each fill step blocks its combo's signals while rebuilding it, then fills the next level from
 * the stored key. User changes therefore flow down the chain and reach the IControl as monitoring
 * or device-setting changes. Frames, meter and signal-loss state each have their own mutex, and
 * custom events handled in event() bring format, level and preview-size updates to the widgets.
 */
#include "windows/QVLDeviceItemWnd.h"

#include "FormStyles.h"
#include "Ui_QVLDeviceItemWnd.h"
#include "WindowsResources.h"

#include <base/FmtTxt.h>
#include <base/ToString.h>
#include <posix/ThreadUtils.h>
#include <render/QRenderForm.h>
#include <utils/CWLogManager.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QSignalBlocker>
#include <QtGui/QPaintEvent>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <vector>

using vl_fieldcast::SDeviceAudioInput;
using vl_fieldcast::SDeviceAudioInputFormat;
using vl_fieldcast::SDeviceInput;

namespace {
// Rows for automatically detected formats store key plus this offset, so they never collide with
// plain rows that store the key itself; for example, detected format 3 has data 1003. Data -1
// marks the no-signal placeholder.
constexpr int kAutoOffset = 1000;
// The height SetDevice returns for devices that have no card settings.
constexpr int kPlainHeight = 50;
constexpr std::size_t kMeterWindow = 1000;

using FormatEntry = std::pair<int, const SDeviceAudioInputFormat*>;

// The formats ordered by name, code unit by code unit.
std::vector<FormatEntry> SortFormatsByName(const std::map<int, SDeviceAudioInputFormat>& formats)
{
    // The pointers refer into the map, so the result is only valid while `formats` is unchanged.
    // stable_sort keeps equal names in key order.
    std::vector<FormatEntry> sorted;
    for (const auto& entry : formats)
        sorted.emplace_back(entry.first, &entry.second);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FormatEntry& a, const FormatEntry& b) { return a.second->name < b.second->name; });
    return sorted;
}

// An all-zero format is treated as empty, and SameVideoFormat never matches it.
bool IsZero(const MediaVideoFormat& f)
{
    return f.pixelType == 0 && f.timescale == 0 && f.devicePixelCode == 0 && f.scan == 0 && f.width == 0 &&
           f.height == 0 && f.displayAspect == 0 && f.frameDuration == 0;
}

// Frames per thousand seconds, rounded up; 0 without a frame duration.
double RateKey(const MediaVideoFormat& f)
{
    // Example: timescale 30000 over duration 1001 gives 29970.03, which rounds up to 29971.
    return f.frameDuration == 0
               ? 0.0
               : std::ceil(static_cast<double>(f.timescale) * 1000.0 / static_cast<double>(f.frameDuration));
}

// Same rate, pixel code, size and aspect; scan and pixel type are not compared.
bool SameVideoFormat(const MediaVideoFormat& a, const MediaVideoFormat& b)
{
    // Comparing rounded rate keys lets 30000/1001 and 60000/2002 match, since both give 29971. A
    // zero `b` never matches, not even another zero format.
    return !IsZero(b) && RateKey(a) == RateKey(b) && a.devicePixelCode == b.devicePixelCode && a.width == b.width &&
           a.height == b.height && a.displayAspect == b.displayAspect;
}

std::uint32_t ChannelsOf(const SDeviceAudioInputFormat& format)
{
    // Caps the format's channel count at 16, the size of an SAudioLevels record.
    return std::min<std::uint32_t>(format.audio_format.GetChannels(), SAudioLevels::kMaxChannels);
}

// The entry under `key`, or null.
template <class Map>
typename Map::mapped_type* Entry(Map& map, int key)
{
    const auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// Selects the row holding `key`; none when no row holds it.
void SelectByKey(QComboBox* combo, int key) { combo->setCurrentIndex(combo->findData(key)); }
} // namespace

QVLDeviceItemWnd::QVLDeviceItemWnd(IControl* control, RenderThread* renderThread, QWidget* parent,
                                   QWidget* dialogParent)
    : QWidget(parent), m_Ui(new Ui_QVLDeviceItemWnd), m_DialogParent(dialogParent), m_RenderThread(renderThread),
      m_Control(control)
{
    InitWindowsResources();
    // Packs 16:9 with the numerator in the high 16 bits and the denominator in the low bits, the
    // layout that ResizePreview unpacks.
    m_PreviewParams.aspect = (16 << 16) | 9;
    m_Ui->setupUi(this);
    m_Ui->btnShowSettings->setText(tr("SHOW SETTINGS"));
    // These start hidden; SetCaptionVisible shows the caption and the settings button shows the
    // settings widget.
    const std::initializer_list<QWidget*> hidden = {m_Ui->lbl_capture_device,      m_Ui->device_settings_widget,
                                                    m_Ui->lbl_audio_channel_left,  m_Ui->cbxAudioChannelLeft,
                                                    m_Ui->lbl_audio_channel_right, m_Ui->cbxAudioChannelRight};
    for (QWidget* widget : hidden)
        widget->hide();
    m_Ui->render_form->setFixedSize(177, 100);
    ConnectControls();
}

QVLDeviceItemWnd::~QVLDeviceItemWnd()
{
    // Timer tasks and the render observer are stopped before the dialog and the UI are destroyed.
    // Queued frames are dropped last, under m_FrameLock.
    m_TimerPool.CancelTasks();
    if (m_RenderThread)
        m_RenderThread->RemoveObserver(this);
    m_Dialog.reset();
    delete m_Ui;
    DropQueuedFrames();
}

void QVLDeviceItemWnd::ConnectControls()
{
    connect(m_Ui->btnShowSettings, &QPushButton::clicked, this, &QVLDeviceItemWnd::OnShowSettingsClick);
    connect(m_Ui->btnShowAudioInputs, &QPushButton::clicked, this, &QVLDeviceItemWnd::OnShowAudioInputsClick);
    connect(m_Ui->cbxDeviceName, &QCheckBox::stateChanged, this, &QVLDeviceItemWnd::OnDeviceActiveChanged);
    // QOverload selects the int overload of the overloaded currentIndexChanged signal.
    const auto changed = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(m_Ui->cbxVideoInput, changed, this, &QVLDeviceItemWnd::OnVideoInputChanged);
    connect(m_Ui->cbxVideoFormat, changed, this, &QVLDeviceItemWnd::OnVideoFormatChanged);
    connect(m_Ui->cbxAudioSource, changed, this, &QVLDeviceItemWnd::OnAudioSourceChanged);
    connect(m_Ui->cbxAudioChannelLeft, changed, this, &QVLDeviceItemWnd::OnAudioChannelLChanged);
    connect(m_Ui->cbxAudioChannelRight, changed, this, &QVLDeviceItemWnd::OnAudioChannelRChanged);
}

void QVLDeviceItemWnd::SetCaptionVisible(bool visible) { m_Ui->lbl_capture_device->setVisible(visible); }

int QVLDeviceItemWnd::SetDevice(vl_fieldcast::SDeviceInfo* device)
{
    m_Device = device;
    // m_Device is assigned first because setChecked emits stateChanged when the state differs.
    // OnDeviceActiveChanged then writes is_active back and reports a settings change.
    m_Ui->cbxDeviceName->setChecked(device->is_active);
    switch (device->kind) {
    case vl_fieldcast::DeviceKindDeckLink:
        return SetCardDevice();
    case vl_fieldcast::DeviceKindCamera:
        SetPlainDevice("Web Cam - ");
        // An unavailable camera stays listed, but its checkbox is disabled and carries an appended
        // note.
        if (!device->is_available) {
            m_Ui->cbxDeviceName->setText(m_Ui->cbxDeviceName->text() + tr(" (Supported video format not found)"));
            m_Ui->cbxDeviceName->setEnabled(false);
        }
        return kPlainHeight;
    case vl_fieldcast::DeviceKindDisplay:
        return SetPlainDevice("Desktop - ");
    // Other kinds keep the checkbox text from the form.
    default:
        return kPlainHeight;
    }
}

int QVLDeviceItemWnd::SetPlainDevice(const char* prefix)
{
    m_Ui->cbxDeviceName->setText(tr(prefix) + QString::fromStdWString(m_Device->name));
    // Plain devices show only the prefixed name; the settings toggle and its panel are hidden.
    m_Ui->btnShowSettings->hide();
    m_Ui->device_settings_widget->hide();
    return kPlainHeight;
}

int QVLDeviceItemWnd::SetCardDevice()
{
    m_Ui->cbxDeviceName->setText(tr("Blackmagic - ") + QString::fromStdWString(m_Device->name));
    {
        // Blocking keeps the rebuild from firing OnVideoInputChanged, which would overwrite the
        // default input and report a change.
        const QSignalBlocker blocker(m_Ui->cbxVideoInput);
        m_Ui->cbxVideoInput->clear();
        for (const auto& input : m_Device->inputs)
            m_Ui->cbxVideoInput->addItem(QString::fromStdWString(input.second.name), input.first);
        SelectByKey(m_Ui->cbxVideoInput, m_Device->default_input_index);
    }
    // If the default input has no entry, the audio, format and channel combos keep their old
    // contents.
    if (const SDeviceInput* input = CurrentInput())
        FillAudioSources(*input);
    NoteMonitoredChannels();
    // Card panels report their laid-out height instead of kPlainHeight.
    return height();
}

void QVLDeviceItemWnd::FillAudioSources(const SDeviceInput& input)
{
    {
        const QSignalBlocker blocker(m_Ui->cbxAudioSource);
        m_Ui->cbxAudioSource->clear();
        for (const auto& source : input.audio_inputs) {
            // Negative source keys are listed as the disable entry.
            const QString text = source.first < 0 ? tr("Disable") : QString::fromStdWString(source.second.name);
            m_Ui->cbxAudioSource->addItem(text, source.first);
        }
        SelectByKey(m_Ui->cbxAudioSource, input.default_audio_input_index);
    }
    // The format list follows the stored default source, even when the combo found no row for it.
    const auto source = input.audio_inputs.find(input.default_audio_input_index);
    if (source != input.audio_inputs.end())
        FillVideoFormats(source->second);
}

void QVLDeviceItemWnd::FillVideoFormats(const SDeviceAudioInput& audioInput)
{
    {
        QComboBox* combo = m_Ui->cbxVideoFormat;
        const QSignalBlocker blocker(combo);
        combo->clear();
        // With nothing detected, a placeholder row with data -1 comes first. Otherwise detected
        // keys come first in descending order as Auto rows, skipping keys that have no format
        // entry. All formats then follow, sorted by name.
        if (audioInput.detected_formats.empty())
            combo->addItem(tr("Auto ( No signal detected )"), -1);
        for (auto key = audioInput.detected_formats.rbegin(); key != audioInput.detected_formats.rend(); ++key) {
            const auto format = audioInput.formats.find(*key);
            if (format != audioInput.formats.end())
                combo->addItem(tr("Auto ( ") + QString::fromStdWString(format->second.name) + QStringLiteral(")"),
                               *key + kAutoOffset);
        }
        for (const FormatEntry& entry : SortFormatsByName(audioInput.formats))
            combo->addItem(QString::fromStdWString(entry.second->name), entry.first);
        SelectVideoFormat(audioInput.default_format_index, audioInput.auto_default_format_index,
                          audioInput.detected_formats.size());
    }
    // The channel combos follow the stored default format, not the row that SelectVideoFormat
    // picked.
    const auto format = audioInput.formats.find(audioInput.default_format_index);
    if (format != audioInput.formats.end())
        FillAudioChannels(format->second);
}

// Looks up the Auto row when autoFormat is set, and the plain row otherwise. A hit marks the
// format settled. A miss falls back to row 0, the placeholder or the highest detected Auto row,
// and counts as settled only if something was detected. Example: index 2 with auto on finds data
// 1002.
void QVLDeviceItemWnd::SelectVideoFormat(int index, bool autoFormat, std::size_t detectedCount)
{
    QComboBox* combo = m_Ui->cbxVideoFormat;
    const int row = combo->findData(autoFormat ? index + kAutoOffset : index);
    if (row >= 0) {
        combo->setCurrentIndex(row);
        m_FormatSettled = true;
    } else if (combo->count() > 0) {
        combo->setCurrentIndex(0);
        m_FormatSettled = detectedCount > 0;
    }
}

void QVLDeviceItemWnd::FillAudioChannels(const SDeviceAudioInputFormat& format)
{
    const std::uint32_t count = ChannelsOf(format);
    {
        const QSignalBlocker left(m_Ui->cbxAudioChannelLeft);
        const QSignalBlocker right(m_Ui->cbxAudioChannelRight);
        m_Ui->cbxAudioChannelLeft->clear();
        m_Ui->cbxAudioChannelRight->clear();
        for (int i = 0; i < static_cast<int>(count); ++i) {
            m_Ui->cbxAudioChannelLeft->addItem(QString::number(i + 1), i);
            m_Ui->cbxAudioChannelRight->addItem(QString::number(i + 1), i);
        }
        // Defaults are only looked up when rows exist. A default outside 0 to count-1 leaves that
        // combo with no selection.
        if (count > 0) {
            SelectByKey(m_Ui->cbxAudioChannelLeft, format.default_left_audio_channel);
            SelectByKey(m_Ui->cbxAudioChannelRight, format.default_right_audio_channel);
        }
    }
    const std::initializer_list<QWidget*> controls = {m_Ui->cbxAudioChannelLeft, m_Ui->cbxAudioChannelRight,
                                                      m_Ui->btnShowAudioInputs};
    // With zero channels the pickers and the audio inputs button are disabled.
    for (QWidget* widget : controls)
        widget->setEnabled(count != 0);
    // m_Meter and m_ChannelCount change together under m_MeterLock.
    const posix::CAutoLockMutex lock(m_MeterLock);
    m_Meter.Reset(count, kMeterWindow);
    m_ChannelCount = count;
}

// Each Current accessor walks one level deeper along the stored defaults and returns null at the
// first missing entry. The returned pointers point into the device's maps.
SDeviceInput* QVLDeviceItemWnd::CurrentInput() const { return Entry(m_Device->inputs, m_Device->default_input_index); }

SDeviceAudioInput* QVLDeviceItemWnd::CurrentAudioInput() const
{
    SDeviceInput* input = CurrentInput();
    return input ? Entry(input->audio_inputs, input->default_audio_input_index) : nullptr;
}

SDeviceAudioInputFormat* QVLDeviceItemWnd::CurrentFormat() const
{
    SDeviceAudioInput* source = CurrentAudioInput();
    return source ? Entry(source->formats, source->default_format_index) : nullptr;
}

void QVLDeviceItemWnd::NoteMonitoredChannels()
{
    // The core takes the smallest detected format when an automatic choice was not detected.
    std::uint32_t count = 0;
    if (const SDeviceAudioInput* source = CurrentAudioInput()) {
        int key = source->default_format_index;
        const std::set<int>& detected = source->detected_formats;
        // Example: auto on, default 4, detected {2, 7}. Key 4 was not detected, so key 2 is
        // counted.
        if (source->auto_default_format_index && !detected.empty() && detected.count(key) == 0)
            key = *detected.begin();
        const auto format = source->formats.find(key);
        if (format != source->formats.end())
            count = ChannelsOf(format->second);
    }
    // Zero when the source or its format is missing.
    m_MonitoredChannels = count;
}

void QVLDeviceItemWnd::ReportMonitoringChange()
{
    // Frames are cleared and the monitored count refreshed before the control is told.
    // OnMonitoringParamsChanged comes before OnSettingsChanged.
    ClearPreviewFrames();
    NoteMonitoredChannels();
    m_Control->OnMonitoringParamsChanged(m_Device->id);
    m_Control->OnSettingsChanged(m_Device->id);
}

// Used for channel and gain edits. Unlike ReportMonitoringChange, it keeps the preview frames and
// the monitored count.
void QVLDeviceItemWnd::ReportDeviceSettingsChange()
{
    m_Control->OnDeviceSettingsChanged(m_Device->id);
    m_Control->OnSettingsChanged(m_Device->id);
}

void QVLDeviceItemWnd::OnDeviceActiveChanged()
{
    // Ignores checkbox changes made before SetDevice.
    if (!m_Device)
        return;
    m_Device->is_active = m_Ui->cbxDeviceName->isChecked();
    m_Control->OnSettingsChanged(m_Device->id);
}

void QVLDeviceItemWnd::OnVideoInputChanged()
{
    // Row data is the input key. A cleared combo yields an invalid variant, which toInt turns into
    // 0.
    m_Device->default_input_index = m_Ui->cbxVideoInput->currentData().toInt();
    if (const SDeviceInput* input = CurrentInput()) {
        FillAudioSources(*input);
        ReportMonitoringChange();
    }
}

void QVLDeviceItemWnd::OnVideoFormatChanged()
{
    const int data = m_Ui->cbxVideoFormat->currentData().toInt();
    SDeviceAudioInput* source = CurrentAudioInput();
    if (!source)
        return;
    // Example: data 1003 turns auto on with key 3, and data 5 turns it off with key 5. The
    // placeholder's -1 maps to key 0.
    source->auto_default_format_index = data >= kAutoOffset;
    const int key = data >= kAutoOffset ? data - kAutoOffset : data;
    source->default_format_index = key == -1 ? 0 : key;
    const auto format = source->formats.find(source->default_format_index);
    // An unknown key stays stored as the default, but the channels are not refilled and nothing is
    // reported.
    if (format == source->formats.end())
        return;
    FillAudioChannels(format->second);
    ReportMonitoringChange();
}

void QVLDeviceItemWnd::OnAudioSourceChanged()
{
    const int key = m_Ui->cbxAudioSource->currentData().toInt();
    SDeviceInput* input = CurrentInput();
    if (!input)
        return;
    // The outgoing choice, carried over to the new source where it offers the same video.
    bool autoFormat = false;
    MediaVideoFormat video;
    if (const SDeviceAudioInput* old = CurrentAudioInput()) {
        autoFormat = old->auto_default_format_index;
        if (const SDeviceAudioInputFormat* format = CurrentFormat())
            video = format->video_format;
    }
    // The new key is stored even when no such source exists; in that case nothing is refilled or
    // reported.
    const auto next = input->audio_inputs.find(key);
    input->default_audio_input_index = key;
    if (next == input->audio_inputs.end())
        return;
    next->second.auto_default_format_index = autoFormat;
    // The first format in key order whose video matches the outgoing one becomes the default. With
    // no match, the new source keeps its own default.
    for (const auto& format : next->second.formats) {
        if (SameVideoFormat(format.second.video_format, video)) {
            next->second.default_format_index = format.first;
            break;
        }
    }
    FillVideoFormats(next->second);
    ReportMonitoringChange();
}

void QVLDeviceItemWnd::OnAudioChannelLChanged() { SetAudioChannel(true); }

void QVLDeviceItemWnd::OnAudioChannelRChanged() { SetAudioChannel(false); }

void QVLDeviceItemWnd::SetAudioChannel(bool left)
{
    SDeviceAudioInputFormat* format = CurrentFormat();
    if (!format)
        return;
    QComboBox* combo = left ? m_Ui->cbxAudioChannelLeft : m_Ui->cbxAudioChannelRight;
    (left ? format->default_left_audio_channel : format->default_right_audio_channel) = combo->currentData().toInt();
    ReportDeviceSettingsChange();
}

// Called by the audio inputs dialog, which has this panel as its IControl. Blocking keeps
// SetAudioChannel from reporting the same change twice, and -1 from an uncheck leaves that combo
// unselected.
void QVLDeviceItemWnd::OnAudioChannelsChanged(int left, int right)
{
    SDeviceAudioInputFormat* format = CurrentFormat();
    if (!format)
        return;
    format->default_left_audio_channel = left;
    format->default_right_audio_channel = right;
    {
        const QSignalBlocker leftBlocker(m_Ui->cbxAudioChannelLeft);
        const QSignalBlocker rightBlocker(m_Ui->cbxAudioChannelRight);
        SelectByKey(m_Ui->cbxAudioChannelLeft, left);
        SelectByKey(m_Ui->cbxAudioChannelRight, right);
    }
    ReportDeviceSettingsChange();
}

void QVLDeviceItemWnd::OnAudioChannelSetsChanged(const QVLDeviceInputSettingsWnd::ChannelSets&) {}

void QVLDeviceItemWnd::OnAudioGainsChanged(const QVLDeviceInputSettingsWnd::Gains& gains)
{
    // Copies the dialog's gains element by element, so audio_gain must have room for every gain.
    std::copy(gains.begin(), gains.end(), m_Device->audio_gain.begin());
    ReportDeviceSettingsChange();
}

void QVLDeviceItemWnd::OnShowSettingsClick()
{
    if (m_Ui->device_settings_widget->isVisible()) {
        m_Ui->btnShowSettings->setText(tr("SHOW SETTINGS"));
        m_Ui->device_settings_widget->hide();
        return;
    }
    m_Ui->btnShowSettings->setText(tr("HIDE SETTINGS"));
    m_Ui->device_settings_widget->show();
    // The preview params are copied under m_FrameLock. The resize is posted, so ResizePreview runs
    // later from the event loop, after the show has been handled.
    mmedia::SVideoChannelParams params;
    {
        const posix::CAutoLockMutex lock(m_FrameLock);
        params = m_PreviewParams;
    }
    QCoreApplication::postEvent(this, new OnResizePreviewEvent(params));
}

void QVLDeviceItemWnd::OnShowAudioInputsClick()
{
    // Created on first use with this panel as its IControl and reset after each run, so each open
    // starts from the current settings.
    if (!m_Dialog)
        m_Dialog = std::make_unique<QVLDeviceInputSettingsWnd>(this, m_DialogParent);
    m_Dialog->SetCaption(QString::fromStdWString(m_Device->name) + tr(" audio inputs settings"));
    QVLDeviceInputSettingsWnd::Gains gains;
    std::copy(m_Device->audio_gain.begin(), m_Device->audio_gain.end(), gains.begin());
    m_Dialog->SetAudioGains(gains);
    if (const SDeviceAudioInputFormat* format = CurrentFormat()) {
        // A record with only the count set makes the dialog show that many strips at the record's
        // default levels.
        SAudioLevels levels;
        levels.channel_count = ChannelsOf(*format);
        m_Dialog->SetAudioChannels(levels);
        m_Dialog->SetSelectedChannels(format->default_left_audio_channel, format->default_right_audio_channel);
    }
    // exec runs a nested event loop in which the panel may be destroyed. The QPointer is null
    // afterwards in that case, and no member may then be touched.
    const QPointer<QVLDeviceItemWnd> alive(this);
    // event() forwards level updates to the dialog only while this flag is set.
    m_DialogOpen = true;
    m_Dialog->exec();
    if (!alive)
        return; // the panel went while the dialog ran
    m_DialogOpen = false;
    m_Dialog.reset();
}

void QVLDeviceItemWnd::SetDeviceEnabled(bool enabled)
{
    m_Ui->device_settings_widget->setEnabled(enabled);
    if (!enabled)
        ClearPreviewFrames();
    // An open dialog's channel page follows the panel's enabled state.
    if (m_Dialog)
        m_Dialog->SetChannelsEnabled(enabled);
}

void QVLDeviceItemWnd::ClearPreviewFrames()
{
    const posix::CAutoLockMutex lock(m_FrameLock);
    m_Frames.clear();
    // Sets m_NoSignal along with the clear, which DropQueuedFrames does not do.
    m_NoSignal = true;
}

void QVLDeviceItemWnd::DropQueuedFrames()
{
    const posix::CAutoLockMutex lock(m_FrameLock);
    m_Frames.clear();
}

void QVLDeviceItemWnd::SetDeviceDefunct()
{
    m_Ui->device_settings_widget->setEnabled(false);
    m_Defunct = true;
    m_PlaceholderShown = false;
    m_NoSignal = true;
}

// The loss time is stored and logged under m_SignalLossLock. After that the frames are dropped,
// the defunct mark is cleared and m_NoSignal is set.
void QVLDeviceItemWnd::OnDeviceSignalLost(std::int64_t time)
{
    {
        const posix::CAutoLockMutex lock(m_SignalLossLock);
        m_SignalLossTime = time;
        const std::string text =
            base::CFmtTxt<char>("[QVLDeviceItemWnd::OnDeviceSignalLost] %0%").Arg(base::ToString(time)).Str();
        utils::LogWrite(utils::LogInfo, text.data(), text.size());
    }
    DropQueuedFrames();
    m_Defunct = false;
    m_PlaceholderShown = false;
    m_NoSignal = true;
}

void QVLDeviceItemWnd::OnMonitoringDeviceChanged(int input, int audioInput, const std::set<int>&)
{
    // Only the path on show: a report for another input or source must not fill its formats here.
    if (m_Device->default_input_index != input)
        return;
    const SDeviceInput* current = CurrentInput();
    if (!current || current->default_audio_input_index != audioInput)
        return;
    // The reported detected set is not used; the formats are refilled from the stored record.
    if (const SDeviceAudioInput* source = CurrentAudioInput()) {
        FillVideoFormats(*source);
        NoteMonitoredChannels();
    }
}

bool QVLDeviceItemWnd::event(QEvent* event)
{
    switch (static_cast<int>(event->type())) {
    case OnSetVideoFormatEvent::kType: {
        const SDeviceAudioInput* source = m_Device ? CurrentAudioInput() : nullptr;
        // When the combo sits on its first row or none, nothing is detected and the stored default
        // key has a plain row, that row is selected without firing OnVideoFormatChanged.
        const int row = source ? m_Ui->cbxVideoFormat->findData(source->default_format_index) : -1;
        if (m_Ui->cbxVideoFormat->currentIndex() <= 0 && source && source->detected_formats.empty() && row >= 0) {
            const QSignalBlocker blocker(m_Ui->cbxVideoFormat);
            m_Ui->cbxVideoFormat->setCurrentIndex(row);
        }
        return true;
    }
    case OnAudioPreviewEvent::kType:
        // Levels are dropped unless the dialog is running.
        if (m_DialogOpen && m_Dialog)
            m_Dialog->UpdateAudioLevels(static_cast<OnAudioPreviewEvent*>(event)->m_Levels);
        // Handled custom events return true, so QWidget::event never sees them.
        return true;
    case OnResizePreviewEvent::kType:
        ResizePreview(static_cast<OnResizePreviewEvent*>(event)->m_Params);
        return true;
    default:
        return QWidget::event(event);
    }
}

void QVLDeviceItemWnd::ResizePreview(const mmedia::SVideoChannelParams& params)
{
    // Unpacks a 15-bit numerator from the high half and a denominator from the low half, then fits
    // the preview to the audio panel's width. Example: 16:9 at width 354 gives h = 9·354/16 = 199
    // and w = 16·199/9 = 353, using integer division.
    const unsigned num = static_cast<unsigned>(params.aspect >> 16) & 0x7fff;
    const unsigned den = static_cast<unsigned>(params.aspect) & 0x7fff;
    if (num == 0 || den == 0)
        return;
    const unsigned width = static_cast<unsigned>(m_Ui->widget_audio_inputs->width());
    const unsigned h = den * width / num;
    const unsigned w = num * h / den;
    m_Ui->render_form->setMinimumSize(static_cast<int>(w), static_cast<int>(h));
    m_Ui->render_form->setMaximumSize(static_cast<int>(w), static_cast<int>(h));
}

// The paint is handed to PaintStyleSheetBackground so that the panel's style sheet background gets
// drawn.
void QVLDeviceItemWnd::paintEvent(QPaintEvent* event) { PaintStyleSheetBackground(*this, *event); }
