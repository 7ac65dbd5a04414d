#pragma once

#include <QPoint>
#include <QTimer>

#include "render/QWidgetPlatform.h"

// A widget inside a render form: the form routes the mouse to it through these hooks (positions
// in the widget's coordinates), and it shows its tooltip after a second of hovering.
class QRenderWidget : public QWidgetPlatform {
    Q_OBJECT
public:
    explicit QRenderWidget(QWidget* parent);

    virtual void OnMouseActivity() {}
    virtual void OnLeftPress(const QPoint&, Qt::KeyboardModifiers) { OnMouseActivity(); }
    virtual bool OnLeftRelease(const QPoint&, Qt::KeyboardModifiers)
    {
        OnMouseActivity();
        return false;
    }
    virtual void OnClick(const QPoint&, Qt::KeyboardModifiers) {}
    virtual void OnDoubleClick(const QPoint&, Qt::KeyboardModifiers) {}
    virtual void OnRightPress(const QPoint&, Qt::KeyboardModifiers) { OnMouseActivity(); }
    virtual bool OnRightRelease(const QPoint&, Qt::KeyboardModifiers)
    {
        OnMouseActivity();
        return false;
    }
    virtual void OnRightClick(const QPoint&, Qt::KeyboardModifiers) {}
    virtual void OnMouseMove(const QPoint&, Qt::KeyboardModifiers) { OnMouseActivity(); }
    virtual void OnMouseEnter();
    virtual void OnMouseLeave();
    virtual bool OnWheel(const QPoint&, int, Qt::KeyboardModifiers) { return false; }

private slots:
    void OnShowToolTip();

private:
    QTimer m_ToolTipTimer;
    bool m_ToolTipShown = false;
};
