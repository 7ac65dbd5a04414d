/*
 * Each message type applies one queued change to a QRenderForm, naming its view by id. Messages
 * that call view setters look the view up first and do nothing when it is absent. The others hand
 * the id to a form method. Meter messages act only on views that are RenderViewPpm.
 */
#include "render/RenderViewMessage.h"

#include "render/QRenderForm.h"
#include "render/RenderViewPpm.h"

namespace {

template <class F>
void OnMeter(QRenderForm* form, int id, F&& change)
{
    // dynamic_cast yields null both for a missing view and for one of another type, and either way
    // the change is skipped.
    if (auto* meter = dynamic_cast<RenderViewPpm*>(form->FindView(id)))
        change(*meter);
}

} // namespace

void RenderViewMessageCreate::Apply(QRenderForm* form)
{
    // Creation and reparenting go through the form, which owns the id table and the tree.
    form->CreateView(m_Type, m_ViewId, m_ParentId, m_X, m_Y, m_Width, m_Height, m_Visible);
}

void RenderViewMessageUpdateChildOrder::Apply(QRenderForm* form)
{
    if (RenderView* view = form->FindView(m_ViewId))
        view->SetChildOrder(m_Order);
}

void RenderViewMessageUpdateParent::Apply(QRenderForm* form) { form->ReparentView(m_ViewId, m_ParentId); }

void RenderViewMessageRenderFormResize::Apply(QRenderForm* form) { form->ResizeForm(m_Width, m_Height); }

void RenderViewMessageMove::Apply(QRenderForm* form) { form->MoveView(m_ViewId, m_X, m_Y); }

void RenderViewMessageResize::Apply(QRenderForm* form)
{
    if (RenderView* view = form->FindView(m_ViewId))
        view->SetSize(m_Width, m_Height);
}

void RenderViewMessageSetVisible::Apply(QRenderForm* form)
{
    if (RenderView* view = form->FindView(m_ViewId))
        view->SetVisible(m_Visible);
}

void RenderViewMessageSetBorderImageIndex::Apply(QRenderForm* form)
{
    if (RenderView* view = form->FindView(m_ViewId))
        view->SetBorderImageIndex(m_Index);
}

void RenderViewMessageSetBackgroundImage_QImage::Apply(QRenderForm* form)
{
    form->SetViewBackgroundImage(m_ViewId, m_Image, m_Index);
}

void RenderViewMessageSetBackgroundImageIndex::Apply(QRenderForm* form)
{
    if (RenderView* view = form->FindView(m_ViewId))
        view->SetBackgroundImageIndex(m_Index);
}

void RenderViewMessagePpm_SetMinMax::Apply(QRenderForm* form)
{
    // The lambda runs within Apply, so capturing this is enough.
    OnMeter(form, m_ViewId, [this](RenderViewPpm& meter) { meter.SetMinMax(m_Minimum, m_Maximum); });
}

void RenderViewMessagePpm_SetPpm::Apply(QRenderForm* form)
{
    OnMeter(form, m_ViewId, [this](RenderViewPpm& meter) { meter.SetPpm(m_Colour, m_Level); });
}

void RenderViewMessagePpm_SetPeak::Apply(QRenderForm* form)
{
    OnMeter(form, m_ViewId, [this](RenderViewPpm& meter) { meter.SetPeak(m_Colour, m_Peak); });
}
