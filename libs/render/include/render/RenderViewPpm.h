/*
 * The render-side state of a level meter: level, peak, their colours and the range, plus one quad
 * for the bar and one for the peak mark. The form creates it for view type 1. The form's Restart
 * calls ReleaseResources and then CreateResources on it when the backend is rebuilt.
 */
#pragma once

#include <QColor>

#include "render/RenderView.h"

// The view of a level meter: a level bar from the bottom and a one-pixel peak mark.
class RenderViewPpm : public RenderView {
public:
    static constexpr int kPeakSteps = 165;

    RenderViewPpm(RenderBase* backend, int id, int parentId, int absX, int absY, int x, int y, int width, int height,
                  bool visible);

    void ReleaseResources() override;
    void CreateResources(RenderBase* backend) override;
    void Draw(RenderBase* backend) override;

    void SetMinMax(double minimum, double maximum);
    void SetPpm(const QColor& colour, double level);
    void SetPeak(const QColor& colour, double peak);

    double GetLevel() const { return m_Level; }
    double GetPeak() const { return m_Peak; }

private:
    double Clamped(double value) const;
    void PlaceLevel();
    void PlacePeak();

    // Level, peak and minimum all start at -99, so a new meter sits at the bottom of its range
    // until it is updated.
    double m_Level = -99.0;
    double m_Peak = -99.0;
    QColor m_LevelColour;
    QColor m_PeakColour;
    double m_Minimum = -99.0;
    double m_Maximum = 15.0;
    base::CSharedObj<RenderQuad> m_LevelQuad;
    base::CSharedObj<RenderQuad> m_PeakQuad;
};
