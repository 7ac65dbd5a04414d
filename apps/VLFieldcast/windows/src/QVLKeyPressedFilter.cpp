/*
 * An event filter that turns Return and Enter key presses into ReturnKeyPressed and consumes them;
 * every other event takes the base filter's path.
 */
#include "windows/QVLKeyPressedFilter.h"

#include <QtGui/QKeyEvent>

QVLKeyPressedFilter::QVLKeyPressedFilter(QObject* parent) : QObject(parent) {}

bool QVLKeyPressedFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            emit ReturnKeyPressed();
            // Returning true stops the key from reaching the watched object.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
