/*
 * Extends QSlider so callers hear valueModifying while the user changes the value by mouse, keys
 * or wheel, and valueModifyComplete once that change ends. m_ModificationCount counts held keys
 * and carries a separate bit while the left button is down; completion is emitted when it drops
 * back to zero. A restartable timer ends changes that have no release to wait for, such as wheel
 * turns or moves made without the button. Two optional style sheets are swapped as the pointer
 * enters and leaves.
 */
#include "QtUtils/QTrackValueSlider.h"

#include "QtUtils/QtUtilsResources.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QStyleOptionSlider>

namespace {
// The 8 px left and right borders keep the ends of the groove picture unscaled; only the columns
// between them stretch to the slider's width.
const char* const kGrooveRule =
    "QSlider::groove:horizontal{border-image: "
    "url(:/QtUtils/QTrackValueSlider.data/header-monitor-background.png); border-left: 8px; "
    "border-right: 8px;}";
const char* const kSubPageRule = "QSlider::sub-page:horizontal{ border-image: "
                                 "url(:/QtUtils/QTrackValueSlider.data/header-monitor-volume.png); margin-left: 7px; "
                                 "margin-right: 0px; border-left: 1px; border-right: 1px;}";
const char* const kHandleNormalRule =
    "QSlider::handle:horizontal{ border-image: none; margin-left: -8px; margin-right: -8px;}";
const char* const kHandlePressedRule =
    "QSlider::handle:horizontal:pressed{ border-image: "
    "url(:/QtUtils/QTrackValueSlider.data/header-monitor-control-pressed.png); width: 16px;}";
const char* const kHandleOverRule =
    "QSlider::handle:horizontal{ border-image: "
    "url(:/QtUtils/QTrackValueSlider.data/header-monitor-control-over.png); width: 16px; }";
} // namespace

QString QTrackValueSlider::BuiltInStyleSheetNormal()
{
    // Three rules joined one per line give two newlines.
    return QStringList{kGrooveRule, kSubPageRule, kHandleNormalRule}.join(QChar(10));
}

QString QTrackValueSlider::BuiltInStyleSheetMouseOver()
{
    // Four rules give three newlines; the pressed and hover handle rules both apply while the
    // pointer is over the slider.
    return QStringList{kGrooveRule, kSubPageRule, kHandlePressedRule, kHandleOverRule}.join(QChar(10));
}

QTrackValueSlider::QTrackValueSlider(QWidget* parent)
    : QSlider(parent), m_InternalStyleSheetNormal(BuiltInStyleSheetNormal()),
      m_InternalStyleSheetMouseOver(BuiltInStyleSheetMouseOver())
{
    // Registered before any sheet is applied so its url(:/QtUtils/...) pictures resolve.
    RegisterQtUtilsResources();
    connect(this, &QSlider::sliderPressed, this, &QTrackValueSlider::OnSliderPressed);
    connect(this, &QSlider::sliderMoved, this, &QTrackValueSlider::OnSliderMoved);
    connect(this, &QSlider::sliderReleased, this, &QTrackValueSlider::OnSliderReleased);
    // actionTriggered arrives after QAbstractSlider moves the position but before it commits the
    // value, which lets onActionTriggered cancel the move.
    connect(this, &QSlider::actionTriggered, this, &QTrackValueSlider::onActionTriggered);
    applyInternalStyleSheet(underMouse());
}

void QTrackValueSlider::setUseInternalStyleSheet(bool use)
{
    m_UseInternalStyleSheet = use;
    // Turning the sheets off leaves the last sheet set in place; it is not cleared.
    applyInternalStyleSheet(underMouse());
}

void QTrackValueSlider::setInternalStyleSheetNormal(const QString& sheet)
{
    m_InternalStyleSheetNormal = sheet;
    // The new sheet shows now only if it matches the hover state; otherwise leaveEvent or
    // enterEvent applies it later.
    if (!underMouse())
        applyInternalStyleSheet(false);
}

void QTrackValueSlider::setInternalStyleSheetMouseOver(const QString& sheet)
{
    m_InternalStyleSheetMouseOver = sheet;
    if (underMouse())
        applyInternalStyleSheet(true);
}

void QTrackValueSlider::applyInternalStyleSheet(bool mouseOver)
{
    if (!m_UseInternalStyleSheet)
        return;
    const QString& sheet = mouseOver ? m_InternalStyleSheetMouseOver : m_InternalStyleSheetNormal;
    // Skipping an unchanged sheet avoids repolishing on every enter and leave.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

void QTrackValueSlider::RestartCompletionTimer()
{
    // Stopping first keeps a single pending timer, so each call moves the deadline instead of
    // stacking completions.
    StopCompletionTimer();
    m_CompletionTimer = startTimer(kCompletionMs);
}

void QTrackValueSlider::StopCompletionTimer()
{
    if (m_CompletionTimer != -1)
        killTimer(m_CompletionTimer);
    m_CompletionTimer = -1;
}

void QTrackValueSlider::OnSliderPressed() { m_Pressed = true; }

void QTrackValueSlider::OnSliderReleased() { m_Pressed = false; }

void QTrackValueSlider::OnSliderMoved(int value)
{
    // While the left button is held, mouseReleaseEvent reports completion; moves without it, such
    // as setSliderDown with setSliderPosition, rely on the timer.
    if (!(m_ModificationCount & kMouseHeldBit))
        RestartCompletionTimer();
    emit valueModifying(value);
}

void QTrackValueSlider::onActionTriggered(int)
{
    // A nonzero count means a key or the left button is held, so the step is reported at the
    // position about to be committed. With nothing held, resetting the position to value() undoes
    // the action, so a bare triggerAction does not move the slider.
    if (m_ModificationCount != 0)
        emit valueModifying(sliderPosition());
    else
        setSliderPosition(value());
}

void QTrackValueSlider::OnResetVolumeClick() { setValue(m_DefaultValue); }

void QTrackValueSlider::timerEvent(QTimerEvent* event)
{
    // Other timers, such as the base class's repeat-action timer, go on to QSlider.
    if (event->timerId() == m_CompletionTimer && m_CompletionTimer != -1) {
        StopCompletionTimer();
        emit valueModifyComplete();
        return;
    }
    QSlider::timerEvent(event);
}

void QTrackValueSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // Set before the base handler so the moves it emits already see the button held; a pending
        // timer is dropped because the release will report completion.
        m_ModificationCount |= kMouseHeldBit;
        StopCompletionTimer();
    }
    QSlider::mousePressEvent(event);
}

void QTrackValueSlider::mouseReleaseEvent(QMouseEvent* event)
{
    QSlider::mouseReleaseEvent(event);
    // The base runs first so its last moves are reported before completion; a non-left release or
    // one with nothing counted emits nothing.
    if (event->button() != Qt::LeftButton || m_ModificationCount == 0)
        return;
    m_ModificationCount &= ~kMouseHeldBit;
    if (m_ModificationCount == 0)
        emit valueModifyComplete();
}

void QTrackValueSlider::wheelEvent(QWheelEvent* event)
{
    // Integer division truncates toward zero: 60 gives 0 steps, -240 gives -2, -119 gives 0. The
    // base handler is skipped, so partial notches never accumulate.
    const int steps = event->angleDelta().y() / 120;
    RestartCompletionTimer();
    // setValue clamps to the range; valueModifying is emitted even when the value did not change.
    setValue(value() + steps * singleStep());
    emit valueModifying(value());
    event->accept();
}

void QTrackValueSlider::keyPressEvent(QKeyEvent* event)
{
    // Counted before the base handler so the actionTriggered it emits sees a held key; auto-repeat
    // presses move the value without adding holds.
    if (!event->isAutoRepeat())
        ++m_ModificationCount;
    QSlider::keyPressEvent(event);
}

void QTrackValueSlider::keyReleaseEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat() && m_ModificationCount != 0) {
        --m_ModificationCount;
        if (m_ModificationCount == 0)
            emit valueModifyComplete();
    }
    QWidget::keyReleaseEvent(event);
}

void QTrackValueSlider::focusOutEvent(QFocusEvent* event)
{
    QSlider::focusOutEvent(event);
    if (m_ModificationCount == 0)
        return;
    // All holds are dropped at once with a single completion; later key releases then find zero
    // and emit nothing.
    m_ModificationCount = 0;
    emit valueModifyComplete();
}

void QTrackValueSlider::enterEvent(QEvent* event)
{
    QSlider::enterEvent(event);
    applyInternalStyleSheet(true);
}

void QTrackValueSlider::leaveEvent(QEvent* event)
{
    QSlider::leaveEvent(event);
    applyInternalStyleSheet(false);
}

void QTrackValueSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (tickPosition() != NoTicks)
        option.subControls |= QStyle::SC_SliderTickmarks;
    // m_Pressed follows sliderPressed and sliderReleased; State_Sunken lets the :pressed handle
    // rule apply.
    if (m_Pressed)
        option.state |= QStyle::State_Sunken;
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}

void QTrackValueSlider::showEvent(QShowEvent* event)
{
    QSlider::showEvent(event);
    // The pointer may have moved while hidden, so the sheet is chosen again.
    applyInternalStyleSheet(underMouse());
}
