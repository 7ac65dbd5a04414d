#pragma once

#include <QtCore/QString>

class QImage;
class QWidget;

// The suites' QApplication is made by a GoogleTest environment before the first test; it needs an
// X server on DISPLAY (the test command starts Xvfb) and fails the run clearly without one.

// Saves a grab of the widget to <temp>/vl-shots/<name>.png and returns the path.
QString SaveShot(QWidget& widget, const QString& name);

// Pixels of two pictures of one size that differ by more than `threshold` in some channel.
int PixelsApart(const QImage& a, const QImage& b, int threshold);

// What a widget shows of itself in a grab of `window` (an ancestor) taken at the window's origin.
QImage PartOf(const QImage& shot, const QWidget& window, const QWidget& widget);

// Whether the widget has the room its text asks for: its size hint fits in its size.
bool TextFits(const QWidget& widget);
