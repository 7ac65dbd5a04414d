/*
 * Keeps one node of a view tree: absolute and parent-relative position, size, visibility, and
 * child views held both by id and in draw order. The border and the background are each a picture
 * picked by index from a set of surfaces. Setters only flag geometry as changed, and Draw rebuilds
 * the affected quads lazily before drawing the border, the background and then the children.
 * ReleaseResources drops the quads and pictures, and CreateResources makes new quads on a back
 * end.
 */
#include "render/RenderView.h"

#include <algorithm>

namespace {

bool SameSize(const RenderSurface* a, const RenderSurface* b)
{
    // Returns false if either surface is null, so a missing picture always counts as a size
    // change.
    return a && b && a->GetWidth() == b->GetWidth() && a->GetHeight() == b->GetHeight();
}

// One axis of a background picture: a smaller one centred at its size, a larger one cropped
// around its centre. Returns the quad's start and end and the texture range.
void PlaceAxis(int viewStart, int viewSize, int surfaceSize, float& p1, float& p2, float& t1, float& t2)
{
    // Example for start 10 and size 100: a 60-wide surface spans 30 to 90 with the full texture. A
    // 160-wide surface spans 10 to 110 with texture 30/160 to 130/160.
    if (surfaceSize < viewSize) {
        p1 = static_cast<float>(viewStart + (viewSize - surfaceSize) / 2);
        p2 = p1 + static_cast<float>(surfaceSize);
        t1 = 0.0f;
        t2 = 1.0f;
        return;
    }
    const int crop = (surfaceSize - viewSize) / 2;
    p1 = static_cast<float>(viewStart);
    p2 = static_cast<float>(viewStart + viewSize);
    t1 = static_cast<float>(crop) / static_cast<float>(surfaceSize);
    t2 = static_cast<float>(crop + viewSize) / static_cast<float>(surfaceSize);
}

} // namespace

void RenderView::SImages::Set(RenderSurface* surface, int at)
{
    auto found = byIndex.find(at);
    // A surface is stored at any index, but only the selected index changes current. Geometry is
    // flagged when it is the first picture there or its size differs.
    if (at == index) {
        if (found == byIndex.end() || !SameSize(found->second.Get(), surface))
            geometryChanged = true;
        current = base::CSharedObj<RenderSurface>::Share(surface);
    }
    byIndex[at] = base::CSharedObj<RenderSurface>::Share(surface);
}

void RenderView::SImages::Select(int at)
{
    // Selecting an index with nothing stored clears current but keeps the index, so a later Set at
    // that index becomes current.
    if (at == index)
        return;
    auto found = byIndex.find(at);
    if (found != byIndex.end()) {
        if (!current || !SameSize(current.Get(), found->second.Get()))
            geometryChanged = true;
        current = found->second;
    } else {
        current.Reset();
    }
    index = at;
}

void RenderView::SImages::Clear()
{
    // The selected index is kept.
    current.Reset();
    byIndex.clear();
}

RenderView::RenderView(RenderBase* backend, int id, int parentId, int absX, int absY, int x, int y, int width,
                       int height, bool visible)
    : m_Visible(visible), m_Width(width), m_Height(height), m_AbsX(absX), m_AbsY(absY), m_Id(id), m_ParentId(parentId),
      m_X(x), m_Y(y)
{
    // Only RenderView's own quads are made here; RenderViewPpm creates its extra quads in its own
    // constructor.
    RenderView::CreateResources(backend);
}

void RenderView::ReleaseResources()
{
    m_Border.Clear();
    m_Background.Clear();
    m_BorderQuad.Reset();
    m_BackgroundQuad.Reset();
}

void RenderView::CreateResources(RenderBase* backend)
{
    m_BorderQuad = base::CSharedObj<RenderQuad>(backend->CreateQuad(1));
    m_BackgroundQuad = base::CSharedObj<RenderQuad>(backend->CreateQuad(1));
    // New quads hold no vertices yet, so the next Draw rebuilds them.
    m_Border.geometryChanged = true;
    m_Background.geometryChanged = true;
}

void RenderView::AddChild(int id, RenderView* view)
{
    const auto handle = base::CSharedObj<RenderView>::Share(view);
    // The child is kept by id for lookup and appended to the draw order, so it draws after the
    // existing children.
    m_Children.emplace(id, handle);
    m_DrawOrder.push_back(handle);
}

void RenderView::RemoveChild(int id)
{
    m_Children.erase(id);
    const auto it = std::find_if(m_DrawOrder.begin(), m_DrawOrder.end(),
                                 [id](const base::CSharedObj<RenderView>& v) { return v->GetId() == id; });
    if (it != m_DrawOrder.end())
        m_DrawOrder.erase(it);
}

void RenderView::SetChildOrder(const std::vector<int>& ids)
{
    std::map<int, base::CSharedObj<RenderView>> children;
    std::vector<base::CSharedObj<RenderView>> order;
    // Unknown ids are ignored, repeated ids count once, and children not listed leave both
    // containers. Example: children {2, 3, 4} with ids [3, 9, 3, 2] give the order [3, 2], and 4
    // is dropped.
    for (const int id : ids) {
        const auto found = m_Children.find(id);
        if (found != m_Children.end() && children.emplace(id, found->second).second)
            order.push_back(found->second);
    }
    m_Children.swap(children);
    m_DrawOrder.swap(order);
}

void RenderView::SetPosition(int absX, int absY, int x, int y)
{
    if (absX != m_AbsX || absY != m_AbsY) {
        m_AbsX = absX;
        m_AbsY = absY;
        // Flagged only if a picture is shown, and an earlier flag is kept.
        m_Border.geometryChanged |= static_cast<bool>(m_Border.current);
        m_Background.geometryChanged |= static_cast<bool>(m_Background.current);
        // Children recompute their absolute position from their stored relative one, so the
        // recursion happens only when the absolute position moves.
        for (auto& child : m_Children)
            child.second->SetPosition(absX + child.second->m_X, absY + child.second->m_Y, child.second->m_X,
                                      child.second->m_Y);
    }
    m_X = x;
    m_Y = y;
}

void RenderView::SetSize(int width, int height)
{
    if (width == m_Width && height == m_Height)
        return;
    m_Width = width;
    m_Height = height;
    m_Border.geometryChanged |= static_cast<bool>(m_Border.current);
    m_Background.geometryChanged |= static_cast<bool>(m_Background.current);
}

void RenderView::SetBorderImage(RenderSurface* surface, int index) { m_Border.Set(surface, index); }
void RenderView::SetBackgroundImage(RenderSurface* surface, int index) { m_Background.Set(surface, index); }
void RenderView::SetBorderImageIndex(int index) { m_Border.Select(index); }
void RenderView::SetBackgroundImageIndex(int index) { m_Background.Select(index); }

void RenderView::PlaceBackground()
{
    float x1, x2, s1, s2, y1, y2, t1, t2;
    // Needs a current background; Draw calls this only when there is one.
    PlaceAxis(m_AbsX, m_Width, m_Background.current->GetWidth(), x1, x2, s1, s2);
    PlaceAxis(m_AbsY, m_Height, m_Background.current->GetHeight(), y1, y2, t1, t2);
    m_BackgroundQuad->SetTexturedQuad(0, x1, y1, x2, y2, s1, t1, s2, t2);
    m_BackgroundQuad->Commit();
}

void RenderView::Draw(RenderBase* backend)
{
    // A null border quad means resources are released and nothing can draw.
    if (!m_Visible || !m_BorderQuad)
        return;
    if (m_Border.geometryChanged && m_Border.current) {
        // The border is stretched over the whole view with the full texture.
        m_BorderQuad->SetTexturedQuad(0, static_cast<float>(m_AbsX), static_cast<float>(m_AbsY),
                                      static_cast<float>(m_AbsX + m_Width), static_cast<float>(m_AbsY + m_Height), 0.0f,
                                      0.0f, 1.0f, 1.0f);
        m_BorderQuad->Commit();
        m_Border.geometryChanged = false;
    }
    if (m_Background.geometryChanged && m_Background.current) {
        PlaceBackground();
        m_Background.geometryChanged = false;
    }
    // The border is drawn first, then the background, then the children in draw order.
    if (m_Border.current)
        backend->DrawQuad(m_BorderQuad.Get(), m_Border.current.Get());
    if (m_Background.current)
        backend->DrawQuad(m_BackgroundQuad.Get(), m_Background.current.Get());
    for (const auto& child : m_DrawOrder)
        child->Draw(backend);
}
