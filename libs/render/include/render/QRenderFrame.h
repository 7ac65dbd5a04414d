#pragma once

#include <QImage>

#include "render/QRenderWidget.h"

class QRenderForm;
class RenderViewMessage;

// The GUI side of one render view: its geometry, visibility, stacking and pictures become view
// messages queued on the form it lies in. Inside a form it paints nothing and covers nothing.
class QRenderFrame : public QRenderWidget {
    Q_OBJECT
public:
    // View types: 0 plain view, 1 meter view.
    explicit QRenderFrame(QWidget* parent, int viewType = 0, bool drawsItself = false);

    int GetViewId() const { return m_ViewId; }
    QRenderForm* Form() const { return m_Form; }
    bool IsPressed() const { return m_Pressed; }
    bool IsHovered() const { return m_Hovered; }
    // Called by the form as it goes: the frame posts nothing from now on.
    void DetachForm() { m_Form = nullptr; }

    void SetBorderImageIndex(int index);
    void SetBackgroundImage(const QImage& picture, int index);
    void SetBackgroundImageIndex(int index);

    void OnLeftPress(const QPoint& position, Qt::KeyboardModifiers modifiers) override;
    bool OnLeftRelease(const QPoint& position, Qt::KeyboardModifiers modifiers) override;
    void OnClick(const QPoint&, Qt::KeyboardModifiers) override { emit clicked(); }
    void OnDoubleClick(const QPoint&, Qt::KeyboardModifiers) override { emit dbl_clicked(); }
    void OnRightClick(const QPoint&, Qt::KeyboardModifiers) override { emit right_clicked(); }
    void OnMouseEnter() override;
    void OnMouseLeave() override;

signals:
    void dbl_clicked();
    void clicked();
    void right_clicked();

protected:
    // Hands the message to the form and lets it go; nothing without a form.
    void Post(RenderViewMessage* message);

    bool event(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The view id of a frame or form, the form's root for a form; -1 for any other widget.
    int ViewIdOf(QWidget* widget) const;

    bool m_DrawsItself;
    bool m_Pressed = false;
    bool m_Hovered = false;
    QRenderForm* m_Form = nullptr;
    int m_ParentViewId = 0;
    int m_ViewId = 0;
    int m_BorderIndex = 0;
    int m_BackgroundIndex = 0;
};
