/*
 * Checks, through a backend that records each draw call, where views put their quads: background
 * centring and cropping, border stretching and picture indices, moves of a subtree, child order,
 * meter rows and the release of resources. Each test builds views, draws them and reads back the
 * corners and texture range of the recorded quads.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FakeBackend.h"
#include "base/SharedObj.h"
#include "render/RenderView.h"
#include "render/RenderViewPpm.h"

namespace {

using Surface = base::CSharedObj<RenderSurface>;
using View = base::CSharedObj<RenderView>;

// The corners and texture range of the first quad of a recorded draw.
struct SQuad {
    float x1, y1, x2, y2, s1, t1, s2, t2;
};

// Vertex 0 and vertex 2 are taken as opposite corners; each vertex keeps its texture coordinates
// at offsets 7 and 8 of its kFloatsPerVertex floats.
SQuad QuadOf(const FakeBackend::SDraw& draw)
{
    const std::vector<float>& v = draw.vertices;
    const int k = RenderQuad::kFloatsPerVertex;
    // Vertex 0 is (x1, y1), vertex 2 is (x2, y2).
    return {v[0], v[1], v[2 * k], v[2 * k + 1], v[7], v[8], v[2 * k + 7], v[2 * k + 8]};
}

class RenderViews : public ::testing::Test {
protected:
    Surface MakeSurface(int width, int height) { return Surface(m_Backend->CreateSurface(width, height, 32, 0)); }
    View MakeView(int id, int parentId, int absX, int absY, int x, int y, int w, int h)
    {
        return View(new RenderView(m_Backend.Get(), id, parentId, absX, absY, x, y, w, h, true));
    }
    std::vector<FakeBackend::SDraw> Draw(RenderView& view)
    {
        // The backend keeps recording across calls, so the list is emptied first and the returned
        // copy holds only this call's draws.
        m_Backend->m_Draws.clear();
        view.Draw(m_Backend.Get());
        return m_Backend->m_Draws;
    }

    base::CSharedObj<FakeBackend> m_Backend{new FakeBackend()};
};

TEST_F(RenderViews, BackgroundIsCentredOrCropped)
{
    // For a 320 x 240 view: a 100 x 50 picture is centred at (320 - 100) / 2 = 110 and (240 - 50)
    // / 2 = 95 with the whole texture; a 640 x 480 picture fills the view and shows its middle,
    // from 160 / 640 = 0.25 to 0.75; a 320 x 100 picture spans the width and sits at 70.
    const struct {
        int w, h;
        SQuad quad;
    } cases[] = {
        {100, 50, {110, 95, 210, 145, 0, 0, 1, 1}},
        {640, 480, {0, 0, 320, 240, 0.25f, 0.25f, 0.75f, 0.75f}},
        {320, 100, {0, 70, 320, 170, 0, 0, 1, 1}},
    };
    for (const auto& c : cases) {
        const View view = MakeView(2, 0, 0, 0, 0, 0, 320, 240);
        const Surface picture = MakeSurface(c.w, c.h);
        view->SetBackgroundImage(picture.Get(), 0);
        const auto draws = Draw(*view);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].surface, picture.Get());
        const SQuad q = QuadOf(draws[0]);
        EXPECT_FLOAT_EQ(q.x1, c.quad.x1) << c.w;
        EXPECT_FLOAT_EQ(q.y1, c.quad.y1) << c.w;
        EXPECT_FLOAT_EQ(q.x2, c.quad.x2) << c.w;
        EXPECT_FLOAT_EQ(q.y2, c.quad.y2) << c.w;
        EXPECT_FLOAT_EQ(q.s1, c.quad.s1) << c.w;
        EXPECT_FLOAT_EQ(q.t2, c.quad.t2) << c.w;
    }
}

TEST_F(RenderViews, BorderStretchesAndIndexSelectsThePicture)
{
    const View view = MakeView(2, 0, 10, 20, 10, 20, 100, 50);
    const Surface first = MakeSurface(8, 8);
    // The picture goes to index 1 while the view still shows index 0.
    view->SetBorderImage(first.Get(), 1);
    EXPECT_TRUE(Draw(*view).empty()) << "index 0 has no picture";
    view->SetBorderImageIndex(1);
    auto draws = Draw(*view);
    ASSERT_EQ(draws.size(), 1u);
    const SQuad q = QuadOf(draws[0]);
    // The quad covers the view's absolute rectangle, whatever the 8 x 8 size of the picture.
    EXPECT_FLOAT_EQ(q.x1, 10);
    EXPECT_FLOAT_EQ(q.y1, 20);
    EXPECT_FLOAT_EQ(q.x2, 110);
    EXPECT_FLOAT_EQ(q.y2, 70);
    view->SetBorderImageIndex(2);
    EXPECT_TRUE(Draw(*view).empty()) << "no picture at index 2 yet";
    const Surface second = MakeSurface(8, 8);
    view->SetBorderImage(second.Get(), 2);
    draws = Draw(*view);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].surface, second.Get());
}

TEST_F(RenderViews, MovingAViewMovesItsSubtreeAndChildOrderDecidesDrawing)
{
    const View root = MakeView(1, 0, 0, 0, 0, 0, 320, 240);
    const View child = MakeView(2, 1, 10, 10, 10, 10, 50, 50);
    const View grandChild = MakeView(3, 2, 15, 17, 5, 7, 10, 10);
    const View sibling = MakeView(4, 1, 100, 0, 100, 0, 20, 20);
    root->AddChild(2, child.Get());
    child->AddChild(3, grandChild.Get());
    root->AddChild(4, sibling.Get());
    // The grandchild's absolute position becomes 40 + 5, 60 + 7, while its relative x stays 5.
    child->SetPosition(40, 60, 40, 60);
    EXPECT_EQ(grandChild->GetAbsX(), 45);
    EXPECT_EQ(grandChild->GetAbsY(), 67);
    EXPECT_EQ(grandChild->GetX(), 5);

    const Surface picture = MakeSurface(4, 4);
    for (const View& v : {child, sibling}) {
        v->SetBorderImage(picture.Get(), 0);
    }
    // The root and the grandchild have no picture, so only the child and the sibling draw.
    EXPECT_EQ(Draw(*root).size(), 2u);
    // Id 2 is left out and 99 names no child, so only the sibling remains.
    root->SetChildOrder({4, 99});
    ASSERT_EQ(root->Children().size(), 1u);
    EXPECT_EQ(root->Children()[0]->GetId(), 4);
    EXPECT_EQ(Draw(*root).size(), 1u) << "a child left out of the order is no longer drawn";
    sibling->SetVisible(false);
    EXPECT_TRUE(Draw(*root).empty());
}

TEST_F(RenderViews, MeterBarAndPeakRows)
{
    RenderViewPpm meter(m_Backend.Get(), 5, 0, 0, 0, 0, 0, 10, 100, true);
    meter.SetMinMax(-72, 0);
    // On the range -72..0, -36 is half way, so the bar runs from 100 - 100 * 36 / 72 = 50 down to
    // 100.
    meter.SetPpm(QColor(127, 255, 0), -36);
    meter.SetPeak(QColor(255, 255, 0), -80);
    auto draws = Draw(meter);
    ASSERT_EQ(draws.size(), 2u);
    SQuad bar = QuadOf(draws[0]);
    EXPECT_FLOAT_EQ(bar.y1, 50);
    EXPECT_FLOAT_EQ(bar.y2, 100);
    const SQuad peak = QuadOf(draws[1]);
    EXPECT_FLOAT_EQ(peak.y1, 0);
    EXPECT_FLOAT_EQ(peak.y2, 0) << "a peak at the minimum is an empty quad";

    RenderViewPpm tall(m_Backend.Get(), 6, 0, 0, 0, 0, 0, 10, 165, true);
    tall.SetMinMax(-72, 0);
    tall.SetPeak(QColor(255, 255, 0), 0);
    draws = Draw(tall);
    EXPECT_FLOAT_EQ(QuadOf(draws[1]).y1, 1) << "a peak at the maximum is one row below the top";

    meter.SetPpm(QColor(255, 255, 0), 10);
    // The expected -100 is 100 - 100 * (0 + 72) / 36: the bar is drawn for a level of 0, not the
    // 10 passed in, on the narrowed 36-wide range.
    meter.SetMinMax(-72, -36);
    bar = QuadOf(Draw(meter)[0]);
    EXPECT_FLOAT_EQ(bar.y1, -100) << "a narrowed range does not clamp the level: the bar is taller than the view";
    meter.SetMinMax(-72, -72);
    bar = QuadOf(Draw(meter)[0]);
    EXPECT_FLOAT_EQ(bar.y1, bar.y2) << "an empty range draws an empty bar";
}

TEST_F(RenderViews, ReleasedResourcesDrawNothingUntilRecreated)
{
    const View view = MakeView(2, 0, 0, 0, 0, 0, 10, 10);
    const Surface picture = MakeSurface(4, 4);
    view->SetBorderImage(picture.Get(), 0);
    view->ReleaseResources();
    EXPECT_TRUE(Draw(*view).empty());
    view->CreateResources(m_Backend.Get());
    EXPECT_TRUE(Draw(*view).empty()) << "pictures must be given again";
    view->SetBorderImage(picture.Get(), 0);
    EXPECT_EQ(Draw(*view).size(), 1u);
}

} // namespace
