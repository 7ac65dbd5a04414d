#pragma once

#include <QColor>

#include "render/QRenderFrame.h"

// A level meter with a peak mark: meter messages for its view inside a render form; outside any
// form it paints itself (grey while disabled).
class QRenderPpm : public QRenderFrame {
    Q_OBJECT
public:
    explicit QRenderPpm(QWidget* parent, bool drawsItself = false);

    void SetMinMax(double minimum, double maximum);
    void SetPpm(double level);
    void SetPeak(double peak);
    // Repaints when level or peak moved by 1 or more, or the enabled state changed, since the last
    // repaint it asked for.
    void RefreshIfChanged();

    double GetLevel() const { return m_Level; }
    double GetPeak() const { return m_Peak; }
    // Green at the minimum to yellow at the maximum.
    QColor MeterColour(double value) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double Position(double value) const;

    double m_Level = -99.0;
    double m_Peak = -99.0;
    double m_Minimum = -99.0;
    double m_Maximum = 16.0;
    double m_RepaintLevel = -99.0;
    double m_RepaintPeak = -99.0;
    bool m_RepaintEnabled = true;
};
