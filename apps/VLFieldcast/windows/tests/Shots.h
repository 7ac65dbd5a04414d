#pragma once

#include <QtCore/QDir>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QScreen>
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

// What the screen shows of a widget, OpenGL children included.
inline QImage ScreenOf(const QWidget& widget)
{
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), widget.width(), widget.height())
        .toImage();
}
