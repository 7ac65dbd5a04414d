/*
 * One input's strip in the raw audio panel: a gain dial, a PPM meter with an overload lamp,
 * left/right/mono selection buttons and a dB scale. Dial positions map linearly to dB on two
 * segments (-900..0 for -90..0 dB, 0..900 for 0..+30 dB), and dB maps to a linear gain referenced
 * to 32767. User changes go out as signals tagged with the channel index. Moving the dial shows a
 * floating tip with the gain text that hides 500 ms later unless the dial is held. A right-click
 * over the dial opens a one-entry popup that resets the dial to 0 dB.
 */
#include "windows/QVLDeviceRawAudioChannel.h"

#include "FormStyles.h"
#include "Ui_QVLDeviceRawAudioChannel.h"
#include "WindowsResources.h"

#include <QtUtils/QTrackValueSlider.h>
#include <render/QRenderPpm.h>
#include <widgets/QVLDrawButton.h>
#include <widgets/QVLPopupMenu.h>

#include <QtGui/QMouseEvent>
#include <QtWidgets/QAction>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>

namespace {

// GainToDb subtracts this value, so a gain of 1.0 comes out as 0 dB.
constexpr double kFullScaleDb = 90.30873362283398; // 20 * log10(32767)
// This is ln(10). It lets DbToGain compute 10^((db + kFullScaleDb) / 20) through exp.
constexpr double kLn10 = 2.302585092994046;
constexpr int kTipHideMs = 500;

struct SScaleMark {
    int value;
    const char* text;
};
// The marks run from 0 dB at the top down to -72 dB. There are nine entries, one per label in
// m_ScaleMarks.
constexpr SScaleMark kScale[9] = {{0, "0"},     {-4, "-4"},   {-10, "-10"}, {-14, "-14"}, {-24, "-24"},
                                  {-36, "-36"}, {-48, "-48"}, {-60, "-60"}, {-72, "-72"}};

const QString kLampOff = QStringLiteral("background-image: url(:/res/res/ppm/ppm_ovr_off_color.png);");
const QString kLampOn = QStringLiteral("background-image: url(:/res/res/ppm/ppm_ovr_on_color.png);");

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
double RoundHalfAway(double value) { return value >= 0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5); }

} // namespace

// This equals 20 * log10(gain); for example, 0.5 gives about -6.02 dB. Callers check for gain > 0
// first, because log10 of a non-positive value is not finite.
double GainToDb(double gain) { return 20.0 * std::log10(32767.0 * gain) - kFullScaleDb; }

// This is the inverse of GainToDb. 0 dB gives exp(kFullScaleDb / 20 * ln10) / 32767 = 32767 /
// 32767 = 1.
double DbToGain(double db) { return std::exp((db + kFullScaleDb) / 20.0 * kLn10) / 32767.0; }

QVLDeviceRawAudioChannel::QVLDeviceRawAudioChannel(int channel, QWidget* parent)
    : QWidget(parent), m_Ui(new Ui_QVLDeviceRawAudioChannel), m_Channel(channel)
{
    InitWindowsResources();
    // The tip label is parented to the free-floating tip window, not to the strip.
    m_TipLabel.setParent(&m_TipWindow);
    m_Ui->setupUi(this);
    m_Ui->edit_input_name->setText(QStringLiteral("INPUT %1").arg(channel + 1));
    m_Ui->ppm->SetMinMax(kMeterMin, kMeterMax);
    m_Ui->ppm->SetPpm(kMeterMin);
    // The loop is bounded by m_ScaleMarks and indexes kScale, and both have nine entries.
    for (std::size_t i = 0; i < m_ScaleMarks.size(); ++i) {
        m_ScaleMarks[i] = new QLabel(m_Ui->widget_db_list);
        m_ScaleMarks[i]->resize(20, 11);
        m_ScaleMarks[i]->setText(QString::fromLatin1(kScale[i].text));
        m_ScaleMarks[i]->setAlignment(Qt::AlignLeft);
    }
    PlaceScaleMarks();
    SetupValueTip();
    m_Ui->dial->setUseInternalStyleSheet(true);
    setMaximumWidth(minimumWidth());
    SetupResetPopup();
}

QVLDeviceRawAudioChannel::~QVLDeviceRawAudioChannel()
{
    for (QLabel* mark : m_ScaleMarks)
        delete mark;
    delete m_Ui;
}

void QVLDeviceRawAudioChannel::SetupValueTip()
{
    // The tip is a frameless, always-on-top tool window with a transparent background, so only the
    // styled label shows. ShowValueTip later resizes it to fit the text.
    m_TipWindow.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_TipWindow.setAttribute(Qt::WA_TranslucentBackground);
    m_TipWindow.resize(76, 16);
    m_TipWindow.setStyleSheet(QStringLiteral("background: transparent none;"));
    m_TipLabel.setGeometry(0, 0, 76, 16);
    m_TipLabel.setAlignment(Qt::AlignCenter);
    m_TipLabel.setStyleSheet(QStringLiteral("QLabel { border: 1px solid black; border-radius: 2px;"
                                            " border-image: url(:/res/res/tooltip_bg.png); color: #ffffff;"
                                            " font: 10px \"Arial\"; padding: 3px; }"));
}

// The popup holds a single action. Triggering it resets the dial, and the popup is hidden when it
// deactivates.
void QVLDeviceRawAudioChannel::SetupResetPopup()
{
    QFont font(QStringLiteral("Arial"), 13, 0);
    m_ResetPopup = new QVLPopupMenu(this, font, false, 1);
    QAction* reset = m_ResetPopup->AddAction(tr("Reset volume"), QPixmap(), QPixmap());
    connect(reset, &QAction::triggered, this, &QVLDeviceRawAudioChannel::OnResetVolumeClick);
    connect(m_ResetPopup, &QPopupBase::deactivated, this, &QVLDeviceRawAudioChannel::OnHideResetVolumePopup);
}

int QVLDeviceRawAudioChannel::GainToPosition(double gain)
{
    // Zero, negative and NaN gains all land on the lowest position.
    if (!(gain > 0.0))
        return kMinPosition;
    const double db = GainToDb(gain);
    double position = 0.0;
    // Below 0 dB the formula reduces to db * 10, so -6.02 dB gives -60.2 and rounds to -60. Above
    // 0 dB it is db * 30, so +3 dB gives 90.
    if (db < 0.0)
        position = (db + 90.0) / 90.0 * 900.0 - 900.0;
    else if (db > 0.0)
        position = db / 30.0 * 900.0;
    position = std::clamp(position, double(kMinPosition), double(kMaxPosition));
    return static_cast<int>(RoundHalfAway(position));
}

double QVLDeviceRawAudioChannel::PositionToGain(int position)
{
    double db = 0.0;
    // This inverts GainToPosition. -300 gives -30 dB, 450 gives +15 dB, and 0 gives 0 dB, which is
    // a gain of 1.
    if (position < 0)
        db = (position + 900.0) / 900.0 * 90.0 - 90.0;
    else if (position > 0)
        db = position / 900.0 * 30.0;
    return DbToGain(db);
}

QString QVLDeviceRawAudioChannel::GainText(double gain)
{
    if (!(gain > 0.0))
        return QStringLiteral("-Inf");
    // The dB value is capped before it is scaled and cast, so the tenths count stays bounded.
    const double db = std::min(GainToDb(gain), 1.0e6);
    const long tenths = static_cast<long>(RoundHalfAway(db * 10.0));
    // Rounded to tenths, a gain of 0.5 gives -60 and the text "Gain: -6.0 dB". Only a value that
    // rounds to exactly -90.0 dB reads "Mute".
    if (tenths == -900)
        return tr("Mute");
    return QStringLiteral("Gain: %1 dB").arg(QString::number(tenths / 10.0, 'f', 1));
}

void QVLDeviceRawAudioChannel::SetGain(double gain)
{
    // Signals are blocked so that a gain set from outside does not emit OnGainChanged or pop the
    // tip. The previous blocking state is restored afterwards rather than forced off.
    const bool blocked = m_Ui->dial->blockSignals(true);
    m_Ui->dial->setMinimum(kMinPosition);
    m_Ui->dial->setMaximum(kMaxPosition);
    m_Ui->dial->setValue(GainToPosition(gain));
    m_Ui->dial->blockSignals(blocked);
    m_TipLabel.setText(GainText(gain));
}

void QVLDeviceRawAudioChannel::SetSelection(bool left, bool right)
{
    // The left and mono buttons share the left state. setChecked is called only on buttons whose
    // state actually differs.
    for (QVLDrawButton* button : {m_Ui->btn_left, m_Ui->btn_mono}) {
        if (button->isChecked() != left)
            button->setChecked(left);
    }
    if (m_Ui->btn_right->isChecked() != right)
        m_Ui->btn_right->setChecked(right);
}

void QVLDeviceRawAudioChannel::SetSideSelected(int side, bool checked)
{
    // Side 1 is right and side 0 is left together with mono. Any other value is ignored.
    if (side == 1) {
        m_Ui->btn_right->setChecked(checked);
    } else if (side == 0) {
        m_Ui->btn_mono->setChecked(checked);
        m_Ui->btn_left->setChecked(checked);
    }
}

void QVLDeviceRawAudioChannel::SetMonoMode(bool mono)
{
    m_Ui->btn_left->setVisible(!mono);
    m_Ui->btn_right->setVisible(!mono);
    m_Ui->btn_mono->setVisible(mono);
}

void QVLDeviceRawAudioChannel::SetLevels(bool overload, double level, double peak)
{
    m_Ui->ppm->SetPpm(level);
    m_Ui->ppm->SetPeak(peak);
    // The lamp's style sheet is rewritten only when the overload state changes. The meter refresh
    // runs after both level and peak are set.
    if (overload != m_Overload) {
        m_Overload = overload;
        m_Ui->ovr->setStyleSheet(overload ? kLampOn : kLampOff);
        m_Ui->ovr->update();
    }
    m_Ui->ppm->RefreshIfChanged();
}

void QVLDeviceRawAudioChannel::on_btn_left_clicked()
{
    emit OnLeftChannelClick(m_Channel, m_Ui->btn_left->isChecked());
}

void QVLDeviceRawAudioChannel::on_btn_right_clicked()
{
    emit OnRightChannelClick(m_Channel, m_Ui->btn_right->isChecked());
}

void QVLDeviceRawAudioChannel::on_btn_mono_clicked()
{
    // The mono button reports through the left-channel signal.
    emit OnLeftChannelClick(m_Channel, m_Ui->btn_mono->isChecked());
}

// This also runs for OnResetVolumeClick's setValue(0), so a reset emits the new gain and shows the
// tip. It does not run for SetGain, which blocks signals.
void QVLDeviceRawAudioChannel::on_dial_valueChanged(int value)
{
    const double gain = PositionToGain(value);
    emit OnGainChanged(m_Channel, gain);
    m_TipLabel.setText(GainText(gain));
    ShowValueTip();
}

void QVLDeviceRawAudioChannel::on_dial_sliderPressed()
{
    // The pressed flag is set before the tip is shown, so ShowValueTip does not start the hide
    // timer while the dial is held.
    m_DialPressed = true;
    on_dial_valueChanged(m_Ui->dial->value());
}

void QVLDeviceRawAudioChannel::on_dial_sliderReleased()
{
    m_TipWindow.hide();
    m_DialPressed = false;
}

void QVLDeviceRawAudioChannel::on_dial_sliderMoved(int) {}

void QVLDeviceRawAudioChannel::OnResetVolumeClick() { m_Ui->dial->setValue(0); }

void QVLDeviceRawAudioChannel::OnHideResetVolumePopup() { m_ResetPopup->hide(); }

void QVLDeviceRawAudioChannel::ShowValueTip()
{
    // The tip is the text width plus 10 px. It is centred over the dial and placed one tip height
    // above it: for a 41 px dial and a 60 px tip, x is 20 - 30 = -10.
    const int width = m_TipLabel.fontMetrics().horizontalAdvance(m_TipLabel.text()) + 10;
    m_TipWindow.resize(width, 16);
    m_TipLabel.setGeometry(0, 0, width, 16);
    const QPoint local((m_Ui->dial->width() - 1) / 2 - m_TipWindow.width() / 2, -m_TipWindow.height());
    m_TipWindow.move(m_Ui->dial->mapToGlobal(local));
    m_TipWindow.show();
    // Any running hide timer is replaced, so the tip stays up for a full kTipHideMs after the last
    // change.
    if (m_TipTimer != -1) {
        killTimer(m_TipTimer);
        m_TipTimer = -1;
    }
    if (!m_DialPressed)
        m_TipTimer = startTimer(kTipHideMs);
}

void QVLDeviceRawAudioChannel::timerEvent(QTimerEvent* event)
{
    // Timers other than the tip timer go to the base class. The tip timer is killed after its
    // first tick, so it acts as a single shot.
    if (event->timerId() != m_TipTimer) {
        QWidget::timerEvent(event);
        return;
    }
    if (!m_DialPressed)
        m_TipWindow.hide();
    killTimer(m_TipTimer);
    m_TipTimer = -1;
}

bool QVLDeviceRawAudioChannel::IsOverDial(const QPoint& globalPos) const
{
    return m_Ui->dial->isVisible() && m_Ui->dial->rect().contains(m_Ui->dial->mapFromGlobal(globalPos));
}

bool QVLDeviceRawAudioChannel::WheelSlider(QWheelEvent* event)
{
    // A wheel turn counts only with no mouse button held and the pointer over the visible dial.
    if (event->buttons() != Qt::NoButton || !IsOverDial(event->globalPosition().toPoint()))
        return false;
    // One notch is 120 units. Integer division drops partial deltas, so 60 units moves nothing.
    const int steps = event->angleDelta().y() / 120;
    const bool control = QApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
    const int step = control ? m_Ui->dial->pageStep() : m_Ui->dial->singleStep();
    // With Ctrl, each notch moves by the page step instead of the single step. The result is
    // clamped to the dial's range.
    const int value = std::clamp(m_Ui->dial->value() + steps * step, m_Ui->dial->minimum(), m_Ui->dial->maximum());
    if (value != m_Ui->dial->value())
        m_Ui->dial->setValue(value);
    // This returns true even when clamping left the value unchanged, so the wheel event is still
    // consumed.
    return true;
}

void QVLDeviceRawAudioChannel::wheelEvent(QWheelEvent* event)
{
    if (!WheelSlider(event)) {
        QWidget::wheelEvent(event);
        return;
    }
    event->accept();
    const int value = m_Ui->dial->value();
    // At a limit the clamped value may equal the old one, and then no valueChanged fires. The tip
    // is shown here so it still appears at the end of the range.
    if (value == m_Ui->dial->maximum() || value == m_Ui->dial->minimum())
        ShowValueTip();
}

void QVLDeviceRawAudioChannel::mousePressEvent(QMouseEvent* event)
{
    QWidget::mousePressEvent(event);
    // Base handling runs first. A right-click over the dial then opens the reset popup at the
    // cursor.
    if (event->button() == Qt::RightButton && IsOverDial(event->globalPos()))
        m_ResetPopup->ShowAt(event->globalPos(), 0, 0.0);
}

void QVLDeviceRawAudioChannel::paintEvent(QPaintEvent* event) { PaintStyleSheetBackground(*this, *event); }

void QVLDeviceRawAudioChannel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Mark positions depend on the height of widget_db_list, so they are recomputed on resize and
    // on show.
    PlaceScaleMarks();
}

void QVLDeviceRawAudioChannel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    PlaceScaleMarks();
}

void QVLDeviceRawAudioChannel::PlaceScaleMarks()
{
    const int height = m_Ui->widget_db_list->height();
    int lastShown = -99;
    for (std::size_t i = 0; i < m_ScaleMarks.size(); ++i) {
        QLabel* mark = m_ScaleMarks[i];
        // offset = (value + 72) * (height - 8) / 72, and y centres the label on that point. With
        // height 200 and 11 px labels, 0 dB gives offset 192 and y -1, while -4 dB gives offset
        // 181 and y 10.
        const int offset = static_cast<int>((kScale[i].value + 72) * (height - 8) / 72.0);
        const int y = height - 4 - offset - mark->height() / 2;
        mark->move(0, y);
        // Marks run top to bottom. A mark is shown only if its y is more than label height - 3
        // past the last shown mark: 10 > -1 + 8, so -4 is shown. Hidden marks do not move the
        // reference point.
        const bool show = lastShown + mark->height() - 3 < y;
        mark->setVisible(show);
        if (show)
            lastShown = y;
    }
}
