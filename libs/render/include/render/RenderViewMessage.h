/*
 * Commands that each carry one change to a render view, or to the whole form, from the widget side
 * to the render side. Every message stores its arguments as const fields when it is built and does
 * its work only later, in Apply, which is handed the form. Messages are reference counted through
 * CRetainableBase. The form's PostMessage queues a message, and the sender then releases its own
 * reference. ProcessMessages later calls Apply on the queued messages in the order they were
 * posted.
 */
#pragma once

#include <QColor>
#include <QImage>

#include <vector>

#include "utils/CRetainableBase.h"

class QRenderForm;

// A change to one view of a render form: made on the GUI thread, applied on the render thread.
class RenderViewMessage : public utils::CRetainableBase {
public:
    explicit RenderViewMessage(int viewId) : m_ViewId(viewId) {}
    virtual void Apply(QRenderForm* form) = 0;

    // Id of the view the message targets. The form-resize message fixes it at 0.
    const int m_ViewId;
};

class RenderViewMessageCreate : public RenderViewMessage {
public:
    // type is the value that the form's CreateView switches on: 0 builds a plain view, 1 builds a
    // level meter, and any other value throws. x and y are relative to the parent view.
    RenderViewMessageCreate(int viewId, int type, int parentId, int x, int y, int width, int height, bool visible)
        : RenderViewMessage(viewId), m_Type(type), m_ParentId(parentId), m_X(x), m_Y(y), m_Width(width),
          m_Height(height), m_Visible(visible)
    {
    }
    void Apply(QRenderForm* form) override;

    const int m_Type, m_ParentId, m_X, m_Y, m_Width, m_Height;
    const bool m_Visible;
};

class RenderViewMessageUpdateChildOrder : public RenderViewMessage {
public:
    // order holds child frame ids in the parent widget's children order. The base id is the
    // parent's id, not a child's.
    RenderViewMessageUpdateChildOrder(int viewId, std::vector<int> order)
        : RenderViewMessage(viewId), m_Order(std::move(order))
    {
    }
    void Apply(QRenderForm* form) override;

    const std::vector<int> m_Order;
};

class RenderViewMessageUpdateParent : public RenderViewMessage {
public:
    RenderViewMessageUpdateParent(int viewId, int parentId) : RenderViewMessage(viewId), m_ParentId(parentId) {}
    void Apply(QRenderForm* form) override;

    const int m_ParentId;
};

class RenderViewMessageRenderFormResize : public RenderViewMessage {
public:
    // The message targets the whole form, so the id is 0 rather than a view. width and height are
    // the form widget's new size.
    RenderViewMessageRenderFormResize(int width, int height) : RenderViewMessage(0), m_Width(width), m_Height(height) {}
    void Apply(QRenderForm* form) override;

    const int m_Width, m_Height;
};

class RenderViewMessageMove : public RenderViewMessage {
public:
    // x and y are relative to the parent view. The form's MoveView adds the parent's absolute
    // position.
    RenderViewMessageMove(int viewId, int x, int y) : RenderViewMessage(viewId), m_X(x), m_Y(y) {}
    void Apply(QRenderForm* form) override;

    const int m_X, m_Y;
};

class RenderViewMessageResize : public RenderViewMessage {
public:
    RenderViewMessageResize(int viewId, int width, int height)
        : RenderViewMessage(viewId), m_Width(width), m_Height(height)
    {
    }
    void Apply(QRenderForm* form) override;

    const int m_Width, m_Height;
};

class RenderViewMessageSetVisible : public RenderViewMessage {
public:
    RenderViewMessageSetVisible(int viewId, bool visible) : RenderViewMessage(viewId), m_Visible(visible) {}
    void Apply(QRenderForm* form) override;

    const bool m_Visible;
};

class RenderViewMessageSetBorderImageIndex : public RenderViewMessage {
public:
    RenderViewMessageSetBorderImageIndex(int viewId, int index) : RenderViewMessage(viewId), m_Index(index) {}
    void Apply(QRenderForm* form) override;

    const int m_Index;
};

class RenderViewMessageSetBackgroundImage_QImage : public RenderViewMessage {
public:
    // The picture is held by value in the message, so the sender's own QImage may change after
    // posting without affecting it.
    RenderViewMessageSetBackgroundImage_QImage(int viewId, const QImage& image, int index)
        : RenderViewMessage(viewId), m_Image(image), m_Index(index)
    {
    }
    void Apply(QRenderForm* form) override;

    const QImage m_Image;
    const int m_Index;
};

class RenderViewMessageSetBackgroundImageIndex : public RenderViewMessage {
public:
    RenderViewMessageSetBackgroundImageIndex(int viewId, int index) : RenderViewMessage(viewId), m_Index(index) {}
    void Apply(QRenderForm* form) override;

    const int m_Index;
};

class RenderViewMessagePpm_SetMinMax : public RenderViewMessage {
public:
    RenderViewMessagePpm_SetMinMax(int viewId, double minimum, double maximum)
        : RenderViewMessage(viewId), m_Minimum(minimum), m_Maximum(maximum)
    {
    }
    void Apply(QRenderForm* form) override;

    const double m_Minimum, m_Maximum;
};

class RenderViewMessagePpm_SetPpm : public RenderViewMessage {
public:
    // The sender computes colour from the level, so the receiver does not derive a colour of its
    // own.
    RenderViewMessagePpm_SetPpm(int viewId, const QColor& colour, double level)
        : RenderViewMessage(viewId), m_Level(level), m_Colour(colour)
    {
    }
    void Apply(QRenderForm* form) override;

    const double m_Level;
    const QColor m_Colour;
};

class RenderViewMessagePpm_SetPeak : public RenderViewMessage {
public:
    RenderViewMessagePpm_SetPeak(int viewId, const QColor& colour, double peak)
        : RenderViewMessage(viewId), m_Peak(peak), m_Colour(colour)
    {
    }
    void Apply(QRenderForm* form) override;

    const double m_Peak;
    const QColor m_Colour;
};
