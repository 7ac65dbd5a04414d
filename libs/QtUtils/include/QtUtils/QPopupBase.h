#pragma once

#include <QtCore/QEvent>
#include <QtCore/QRect>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>

// A frameless, translucent top-level widget that draws a shadowed frame cut from a frame picture,
// places itself below or above a point inside a screen area, and reports its deactivation.
class QPopupBase : public QWidget {
    Q_OBJECT

public:
    // Posted to the popup when its window is deactivated; deactivated() follows when it arrives.
    class QDeactivateEvent : public QEvent {
    public:
        static constexpr QEvent::Type kType = QEvent::Type(QEvent::User + 1);
        QDeactivateEvent() : QEvent(kType) {}
    };

    // One row of the frame style table; lengths in pixels.
    struct SFrameStyle {
        const char* frameImage;
        int inset;
        int border;
        int shadowLeft, shadowTop, shadowRight, shadowBottom;
        const char* arrowDownImage;
        const char* arrowUpImage;
        int arrowGap;
        int arrowHalfWidth;
        bool useArrowImages;
    };
    static const SFrameStyle& FrameStyle(int index);

    // direction 1 prefers below the point, 0 above it.
    QPopupBase(QWidget* parent, int direction, bool keepOffset, int style);

    void ShowAt(const QPoint& globalPoint, int offset, double arrowPosition);
    void ShowInArea(const QPoint& point, const QRect& area, int offset, double arrowPosition);

    QMargins FrameMargins() const;
    int ArrowOffset() const { return m_ArrowOffset; }
    QSize minimumSizeHint() const override;

signals:
    void deactivated();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    int Direction() const { return m_Direction; }

private:
    struct SPlacement {
        int anchorX = 0;
        int topY = 0;
        int shift = 0;
    };

    void CutSlices(const QImage& frame);
    void ResetMargins();
    QSize ContentSize() const;
    void PlaceWithoutArrow(SPlacement& place, int& width, int height, const QPoint& point, const QRect& area) const;
    void PlaceBelow(SPlacement& place, int offset, int py);
    void PlaceAbove(SPlacement& place, int height, int offset, int py);
    void FitArrowOffset(const SPlacement& place, int width, const QRect& area, double arrowPosition);
    void PaintRow(QPainter& painter, int y, bool bottomAligned, const QPixmap& leftCorner, const QPixmap& edge,
                  const QPixmap& arrow, const QPixmap& rightCorner) const;

    int m_Direction;
    bool m_KeepOffset;
    SFrameStyle m_Style;
    QPixmap m_ArrowDown, m_ArrowUp;
    QPixmap m_TopLeft, m_TopRight, m_BottomLeft, m_BottomRight;
    QPixmap m_Top, m_Bottom, m_Left, m_Right, m_Centre;
    QPixmap m_TopArrow, m_BottomArrow;
    int m_MarginLeft = 0, m_MarginTop = 0, m_MarginRight = 0, m_MarginBottom = 0;
    int m_ArrowOffset = 0;
    QPoint m_LastPoint;
    QRect m_LastArea;
    int m_LastOffset = 0;
    double m_LastArrowPosition = 0.0;
    bool m_Placing = false;
};
