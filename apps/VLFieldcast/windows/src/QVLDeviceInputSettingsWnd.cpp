/*
 * A frameless dialog of per-channel audio strips. It builds one strip for every channel slot up
 * front, and the host shows, meters and selects them through the setters. A click on a strip's
 * left or right button makes that channel the left or right selection and reports both sides to
 * the IControl. A gain edit is stored per channel and reported as the whole gain array.
 * SetAudioChannels decides which strips are visible and sizes the dialog, while UpdateAudioLevels
 * refreshes only the meters of the first Count() strips.
 */
#include "windows/QVLDeviceInputSettingsWnd.h"

#include "Ui_QVLDeviceInputSettingsWnd.h"
#include "WindowsResources.h"
#include "windows/QVLDeviceRawAudioChannel.h"

#include <utils/CWLogManager.h>

#include <algorithm>

namespace {
// A channel shows as overloaded only when its clip count exceeds this, so 6 clipped samples show
// overload and 5 do not.
constexpr std::uint64_t kOverloadClips = 5;
// If the visible strips fit within this total width, the dialog takes their width plus 2;
// otherwise it takes kFullWidth.
constexpr int kMaxWidthSum = 736;
constexpr int kFullWidth = 738;
constexpr int kHeight = 350;
} // namespace

QVLDeviceInputSettingsWnd::QVLDeviceInputSettingsWnd(IControl* control, QWidget* parent)
    : QDialog(parent), m_Ui(new Ui_QVLDeviceInputSettingsWnd), m_Control(control)
{
    InitWindowsResources();
    m_Gains.fill(1.0);
    m_Ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // Every slot gets a strip that is only hidden later, so index i of m_Strips is always channel
    // i.
    for (int i = 0; i < kChannels; ++i) {
        auto* strip = new QVLDeviceRawAudioChannel(i);
        m_Strips[static_cast<std::size_t>(i)] = strip;
        m_Ui->audio_channels->addWidget(strip);
        strip->SetMonoMode(false);
        strip->SetGain(1.0);
        // Direct connections run the handlers inside the strip's emit, so the selection and the
        // control report finish before the click returns.
        connect(strip, &QVLDeviceRawAudioChannel::OnLeftChannelClick, this,
                &QVLDeviceInputSettingsWnd::OnAudioChannel0Click, Qt::DirectConnection);
        connect(strip, &QVLDeviceRawAudioChannel::OnRightChannelClick, this,
                &QVLDeviceInputSettingsWnd::OnAudioChannel1Click, Qt::DirectConnection);
        connect(strip, &QVLDeviceRawAudioChannel::OnGainChanged, this, &QVLDeviceInputSettingsWnd::OnAudioGainChanged,
                Qt::DirectConnection);
    }
    m_Ui->btnCancel->hide();
    m_Ui->audio_channels->addStretch();
}

QVLDeviceInputSettingsWnd::~QVLDeviceInputSettingsWnd()
{
    delete m_Ui;
    utils::LogText(utils::LogInfo, "[QVLDeviceInputSettingsWnd] destroy done");
}

void QVLDeviceInputSettingsWnd::SetCaption(const QString& text) { m_Ui->label_caption->setText(text); }

void QVLDeviceInputSettingsWnd::SetChannelsEnabled(bool enabled) { m_Ui->audio_channels_page->setEnabled(enabled); }

void QVLDeviceInputSettingsWnd::SetAudioGains(const Gains& gains)
{
    m_Gains = gains;
    for (std::size_t i = 0; i < m_Strips.size(); ++i)
        m_Strips[i]->SetGain(gains[i]);
}

void QVLDeviceInputSettingsWnd::SetAudioChannelSets(const ChannelSet* sets, std::uint8_t count)
{
    // Copies no more sets than m_ChannelSets holds and empties the rest, so a short list clears
    // stale selections, and a count of 0 never reads `sets`.
    const std::size_t used = std::min<std::size_t>(count, m_ChannelSets.size());
    for (std::size_t i = 0; i < m_ChannelSets.size(); ++i)
        m_ChannelSets[i] = i < used ? sets[i] : ChannelSet();
    // With exactly one set the strips go mono and the right mark is forced off. Set 0 drives the
    // left mark and set 1 the right.
    const bool mono = count == 1;
    for (std::size_t i = 0; i < m_Strips.size(); ++i) {
        m_Strips[i]->SetMonoMode(mono);
        m_Strips[i]->SetSelection(m_ChannelSets[0].count(i) != 0, !mono && m_ChannelSets[1].count(i) != 0);
    }
}

void QVLDeviceInputSettingsWnd::SetAudioChannels(const SAudioLevels& levels)
{
    const int count = levels.Count();
    // Page 1 shows when there are no channels; page 0 holds the strips.
    m_Ui->audioStackedWidget->setCurrentIndex(count == 0 ? 1 : 0);
    int sum = 0;
    for (int i = 0; i < kChannels; ++i) {
        QVLDeviceRawAudioChannel* strip = m_Strips[static_cast<std::size_t>(i)];
        if (i < count) {
            strip->setVisible(true);
            const SAudioChannelLevel& level = levels.channels[i];
            strip->SetLevels(level.clip_count > kOverloadClips, level.level, level.peak);
            sum += strip->width();
        } else {
            strip->setVisible(false);
        }
    }
    // Example: three visible strips 100 px wide give a sum of 300, so the dialog becomes 302 by
    // kHeight. A sum above kMaxWidthSum uses kFullWidth instead.
    resize(sum <= kMaxWidthSum ? sum + 2 : kFullWidth, kHeight);
}

void QVLDeviceInputSettingsWnd::SetSelectedChannels(int left, int right)
{
    m_LeftChannel = left;
    m_RightChannel = right;
    ShowSelection();
}

void QVLDeviceInputSettingsWnd::UpdateAudioLevels(const SAudioLevels& levels)
{
    const int count = levels.Count();
    // Only the meters change; visibility and size stay as the last SetAudioChannels left them.
    for (int i = 0; i < count; ++i) {
        const SAudioChannelLevel& level = levels.channels[i];
        m_Strips[static_cast<std::size_t>(i)]->SetLevels(level.clip_count > kOverloadClips, level.level, level.peak);
    }
}

void QVLDeviceInputSettingsWnd::OnAudioChannel0Click(int j, bool checked) { SelectSide(0, j, checked); }

void QVLDeviceInputSettingsWnd::OnAudioChannel1Click(int j, bool checked) { SelectSide(1, j, checked); }

// A checked strip becomes the only channel on its side, and an uncheck sets that side to -1 and
// empties its set. The strips are redrawn before the control is told, and the control always
// receives both sides.
void QVLDeviceInputSettingsWnd::SelectSide(int side, int j, bool checked)
{
    (side == 0 ? m_LeftChannel : m_RightChannel) = checked ? j : -1;
    ChannelSet& set = m_ChannelSets[static_cast<std::size_t>(side)];
    set.clear();
    if (checked)
        set.insert(static_cast<std::uint64_t>(j));
    ShowSelection();
    m_Control->OnAudioChannelsChanged(m_LeftChannel, m_RightChannel);
}

void QVLDeviceInputSettingsWnd::ShowSelection()
{
    for (int i = 0; i < kChannels; ++i)
        m_Strips[static_cast<std::size_t>(i)]->SetSelection(i == m_LeftChannel, i == m_RightChannel);
}

void QVLDeviceInputSettingsWnd::OnAudioGainChanged(int j, double value)
{
    // Gain reports for indexes outside the strip range are dropped.
    if (j < 0 || j >= kChannels)
        return;
    m_Gains[static_cast<std::size_t>(j)] = value;
    m_Control->OnAudioGainsChanged(m_Gains);
}

// Both buttons only close the dialog, because gains and channels were already reported to the
// control as they changed.
void QVLDeviceInputSettingsWnd::on_btnCancel_clicked() { close(); }

void QVLDeviceInputSettingsWnd::on_btnSave_clicked() { close(); }
