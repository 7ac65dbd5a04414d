/*
 * Draws a level meter in place of a RenderView's border, background and children. The level is a
 * coloured bar rising from the bottom, and the peak is a one-pixel line; both values are clamped
 * to the minimum and maximum. Draw rebuilds both quads on every call and draws them without a
 * texture.
 */
#include "render/RenderViewPpm.h"
#include <algorithm>

RenderViewPpm::RenderViewPpm(RenderBase* backend, int id, int parentId, int absX, int absY, int x, int y, int width,
                             int height, bool visible)
    : RenderView(backend, id, parentId, absX, absY, x, y, width, height, visible), m_LevelQuad(backend->CreateQuad(1)),
      m_PeakQuad(backend->CreateQuad(1))
{
}

void RenderViewPpm::ReleaseResources()
{
    RenderView::ReleaseResources();
    m_LevelQuad.Reset();
    m_PeakQuad.Reset();
}

void RenderViewPpm::CreateResources(RenderBase* backend)
{
    RenderView::CreateResources(backend);
    m_LevelQuad = base::CSharedObj<RenderQuad>(backend->CreateQuad(1));
    m_PeakQuad = base::CSharedObj<RenderQuad>(backend->CreateQuad(1));
}

void RenderViewPpm::SetMinMax(double minimum, double maximum)
{
    m_Minimum = minimum;
    m_Maximum = maximum;
}

double RenderViewPpm::Clamped(double value) const
{
    // If the minimum exceeds the maximum, every value ends at the minimum. With -72 to 0, an input
    // of -80 becomes -72.
    if (value > m_Maximum)
        value = m_Maximum;
    if (value < m_Minimum)
        value = m_Minimum;
    return value;
}

void RenderViewPpm::SetPpm(const QColor& colour, double level)
{
    m_Level = Clamped(level);
    m_LevelColour = colour;
    m_Border.geometryChanged = true;
}

void RenderViewPpm::SetPeak(const QColor& colour, double peak)
{
    m_Peak = Clamped(peak);
    m_PeakColour = colour;
    m_Border.geometryChanged = true;
}

void RenderViewPpm::PlaceLevel()
{
    // An empty range draws no bar.
    const double range = m_Maximum - m_Minimum;
    // Example: range -72 to 0, level -36 and height 100 give a fraction of 0.5 and h = 50, so the
    // bar covers the lower 50 rows.
    const float fraction = range > 0 ? static_cast<float>((m_Level - m_Minimum) / range) : 0.0f;
    // Rounded to the nearest whole pixel.
    const int h = static_cast<int>(static_cast<float>(m_Height) * fraction + 0.5f);
    m_LevelQuad->SetColoredQuad(0, static_cast<float>(m_AbsX), static_cast<float>(m_AbsY + m_Height - h),
                                static_cast<float>(m_AbsX + m_Width), static_cast<float>(m_AbsY + m_Height),
                                static_cast<float>(m_LevelColour.redF()), static_cast<float>(m_LevelColour.greenF()),
                                static_cast<float>(m_LevelColour.blueF()), static_cast<float>(m_LevelColour.alphaF()));
    m_LevelQuad->Commit();
}

void RenderViewPpm::PlacePeak()
{
    const double range = m_Maximum - m_Minimum;
    // A peak at or below the minimum, or an empty range, shows no mark.
    if (m_Peak <= m_Minimum || range <= 0) {
        m_PeakQuad->SetEmptyQuad(0);
        m_PeakQuad->Commit();
        return;
    }
    const double p = (m_Peak - m_Minimum) / range;
    const int steps = kPeakSteps;
    // The peak is snapped to one of kPeakSteps rows counted from the top. p = 1 gives int(1.5) =
    // 1, and a peak just above the minimum gives steps + 1, clamped to steps.
    const int i = std::min(static_cast<int>((steps + 1) - (steps * p - 0.5)), steps);
    if (i < 0)
        return;
    // Step i becomes a pixel row from the top of the view; the mark is one row tall.
    const int row = static_cast<int>(static_cast<float>(i) * (static_cast<float>(m_Height) / steps));
    m_PeakQuad->SetColoredQuad(0, static_cast<float>(m_AbsX), static_cast<float>(m_AbsY + row),
                               static_cast<float>(m_AbsX + m_Width), static_cast<float>(m_AbsY + row + 1),
                               static_cast<float>(m_PeakColour.redF()), static_cast<float>(m_PeakColour.greenF()),
                               static_cast<float>(m_PeakColour.blueF()), static_cast<float>(m_PeakColour.alphaF()));
    m_PeakQuad->Commit();
}

void RenderViewPpm::Draw(RenderBase* backend)
{
    if (!m_Visible || !m_LevelQuad)
        return;
    // Rebuilt on every Draw whether or not anything changed.
    PlaceLevel();
    PlacePeak();
    backend->DrawQuad(m_LevelQuad.Get(), nullptr);
    backend->DrawQuad(m_PeakQuad.Get(), nullptr);
}
