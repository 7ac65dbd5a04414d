/*
 * Declares a node of the view tree that a render form draws. Each view keeps its children twice,
 * by id and in a draw-order list, and two picture slots, border and background, each holding
 * surfaces by index with one of them current. Device objects (the quads) are released and created
 * again against a back end that is passed in, and Draw also takes the back end to draw with.
 */
#pragma once

#include <map>
#include <vector>

#include "base/SharedObj.h"
#include "render/RenderBase.h"
#include "render/RenderQuad.h"
#include "render/RenderSurface.h"
#include "utils/CRetainableBase.h"

// A rectangle of a render form (form pixels) showing a stretched border picture, a centred
// background picture and its children on top.
class RenderView : public utils::CRetainableBase {
public:
    RenderView(RenderBase* backend, int id, int parentId, int absX, int absY, int x, int y, int width, int height,
               bool visible);

    virtual void ReleaseResources();
    virtual void CreateResources(RenderBase* backend);
    virtual void Draw(RenderBase* backend);

    void AddChild(int id, RenderView* view);
    void RemoveChild(int id);
    void SetChildOrder(const std::vector<int>& ids);
    void SetPosition(int absX, int absY, int x, int y);
    void SetSize(int width, int height);
    void SetVisible(bool visible) { m_Visible = visible; }
    void SetBorderImage(RenderSurface* surface, int index);
    void SetBackgroundImage(RenderSurface* surface, int index);
    void SetBorderImageIndex(int index);
    void SetBackgroundImageIndex(int index);

    int GetId() const { return m_Id; }
    int GetParentId() const { return m_ParentId; }
    void SetParentId(int id) { m_ParentId = id; }
    int GetAbsX() const { return m_AbsX; }
    int GetAbsY() const { return m_AbsY; }
    int GetX() const { return m_X; }
    int GetY() const { return m_Y; }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    bool IsVisible() const { return m_Visible; }
    const std::vector<base::CSharedObj<RenderView>>& Children() const { return m_DrawOrder; }

protected:
    // One picture slot: the pictures by index, the current one and the geometry flag.
    struct SImages {
        std::map<int, base::CSharedObj<RenderSurface>> byIndex;
        base::CSharedObj<RenderSurface> current;
        int index = 0;
        // Starts true, so a new slot counts as changed.
        bool geometryChanged = true;

        void Set(RenderSurface* surface, int at);
        void Select(int at);
        void Clear();
    };

    bool m_Visible;
    int m_Width;
    int m_Height;
    int m_AbsX;
    int m_AbsY;
    SImages m_Border;
    // These quads and m_Border are protected so subclasses can reach them. The background slot is
    // private and laid out by PlaceBackground.
    base::CSharedObj<RenderQuad> m_BorderQuad;
    base::CSharedObj<RenderQuad> m_BackgroundQuad;

private:
    void PlaceBackground();

    int m_Id;
    int m_ParentId;
    int m_X;
    int m_Y;
    // The map finds children by id, and m_DrawOrder is the order that Children() returns.
    std::map<int, base::CSharedObj<RenderView>> m_Children;
    std::vector<base::CSharedObj<RenderView>> m_DrawOrder;
    SImages m_Background;
};
