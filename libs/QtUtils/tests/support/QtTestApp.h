#pragma once

#include <QtCore/QString>

class QWidget;

// The suites' QApplication is made by a GoogleTest environment before the first test; it needs an
// X server on DISPLAY (the test command starts Xvfb) and fails the run clearly without one.

// Saves a grab of the widget to <temp>/vl-shots/<name>.png and returns the path.
QString SaveShot(QWidget& widget, const QString& name);
