#pragma once

#include <QWidget>

// The base of every render widget: a plain widget here; the OpenGL window that a render form
// hosts comes with its back end.
class QWidgetPlatform : public QWidget {
    Q_OBJECT
public:
    explicit QWidgetPlatform(QWidget* parent) : QWidget(parent) {}
};
