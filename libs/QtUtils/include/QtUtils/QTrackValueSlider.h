/*
 * Declares a slider that signals the course of a user's change and, separately, its end. It keeps
 * a modification count, a pressed flag and a completion timer to tell the two apart. It also
 * offers two built-in style sheets, one normal and one for while the pointer is over it. The
 * Q_PROPERTY entries make the settings reachable through setProperty and "qproperty-" style-sheet
 * rules.
 */
#pragma once

#include <QtWidgets/QSlider>

#include <cstdint>

// A slider that marks the course of a user's change with valueModifying(int) and its end with
// valueModifyComplete(), steps by whole wheel notches and can switch between two built-in style
// sheets (normal, and while the pointer is over it).
class QTrackValueSlider : public QSlider {
    Q_OBJECT
    Q_PROPERTY(int displaySpacing READ displaySpacing WRITE setDisplaySpacing)
    Q_PROPERTY(bool useInternalStyleSheet READ useInternalStyleSheet WRITE setUseInternalStyleSheet)
    Q_PROPERTY(QString internalStyleSheetNormal READ internalStyleSheetNormal WRITE setInternalStyleSheetNormal)
    Q_PROPERTY(
        QString internalStyleSheetMouseOver READ internalStyleSheetMouseOver WRITE setInternalStyleSheetMouseOver)
    Q_PROPERTY(int defaultValue READ defaultValue WRITE setDefaultValue)

public:
    explicit QTrackValueSlider(QWidget* parent = nullptr);

    int displaySpacing() const { return m_DisplaySpacing; }
    void setDisplaySpacing(int spacing) { m_DisplaySpacing = spacing; }
    bool useInternalStyleSheet() const { return m_UseInternalStyleSheet; }
    void setUseInternalStyleSheet(bool use);
    QString internalStyleSheetNormal() const { return m_InternalStyleSheetNormal; }
    void setInternalStyleSheetNormal(const QString& sheet);
    QString internalStyleSheetMouseOver() const { return m_InternalStyleSheetMouseOver; }
    void setInternalStyleSheetMouseOver(const QString& sheet);
    int defaultValue() const { return m_DefaultValue; }
    void setDefaultValue(int value) { m_DefaultValue = value; }

    // These are the sheets that applyInternalStyleSheet chooses between when the internal style
    // sheet is in use.
    static QString BuiltInStyleSheetNormal();
    static QString BuiltInStyleSheetMouseOver();

signals:
    // Emitted with the value while a user change is under way; valueModifyComplete marks its end.
    void valueModifying(int value);
    void valueModifyComplete();

private slots:
    void OnSliderPressed();
    void OnSliderReleased();
    void OnSliderMoved(int value);
    void onActionTriggered(int action);
    void OnResetVolumeClick();

protected:
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyInternalStyleSheet(bool mouseOver);
    void RestartCompletionTimer();
    void StopCompletionTimer();

    // 0x80000000 is the top bit of a 32-bit word, the same width as m_ModificationCount.
    static constexpr uint32_t kMouseHeldBit = 0x80000000u;
    // One second, in milliseconds.
    static constexpr int kCompletionMs = 1000;

    int m_DisplaySpacing = 2;
    int m_DefaultValue = 0;
    uint32_t m_ModificationCount = 0;
    bool m_Pressed = false;
    // -1 differs from every value startTimer returns: an id above 0, or 0 on failure.
    int m_CompletionTimer = -1;
    bool m_UseInternalStyleSheet = false;
    QString m_InternalStyleSheetNormal;
    QString m_InternalStyleSheetMouseOver;
};
