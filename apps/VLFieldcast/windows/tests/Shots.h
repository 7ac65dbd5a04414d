#pragma once

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionButton>
#include <QtWidgets/QWidget>

// Pictures the window tests save for a look: <temp>/vl-shots/<name>.png.
inline QString SaveImage(const QImage& image, const QString& name)
{
    const QString dir = QDir::temp().filePath(QStringLiteral("vl-shots"));
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    image.save(path);
    return path;
}

// Moves a shown window into a corner of the screen. Test programs that run beside each other show
// their windows in its middle, where they would cover what a test reads back from the screen.
inline void MoveToCorner(QWidget& window, Qt::Corner corner)
{
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize size = window.frameGeometry().size();
    const bool left = corner == Qt::TopLeftCorner || corner == Qt::BottomLeftCorner;
    const bool top = corner == Qt::TopLeftCorner || corner == Qt::TopRightCorner;
    window.move(left ? area.left() : area.right() + 1 - size.width(),
                top ? area.top() : area.bottom() + 1 - size.height());
}

// What the screen shows of a widget, OpenGL children included.
inline QImage ScreenOf(const QWidget& widget)
{
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), widget.width(), widget.height())
        .toImage();
}

// Whether a level meter's picture is lit at the given share of its height from the top.
inline bool LitAt(const QImage& meter, double fromTop)
{
    return qGreen(meter.pixel(meter.width() / 2, int(meter.height() * fromTop))) > 200;
}

// A radio button's indicator in a grab of `window` (an ancestor) taken at the window's origin.
inline QImage RadioIndicator(const QImage& shot, const QWidget& window, const QRadioButton* radio)
{
    QStyleOptionButton option;
    option.initFrom(radio);
    const QRect r = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
    return shot.copy(QRect(radio->mapTo(&window, r.topLeft()), r.size()));
}
