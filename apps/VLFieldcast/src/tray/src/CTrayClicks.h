#pragma once

#include <QtCore/QPoint>
#include <QtCore/QTimer>
#include <QtWidgets/QSystemTrayIcon>

#include <functional>

// Tells the tray icon's click from its double click. A tray host hands the icon each press of a
// double click as a click, and the second as a double click as well; a menu opened at the first
// press would take the pointer, and the second press would never reach the icon. So a click counts
// once the platform's double-click interval has passed without another press. Main thread.
class CTrayClicks {
public:
    // `click` gets the pointer's position at the press.
    CTrayClicks(std::function<void(const QPoint&)> click, std::function<void()> doubleClick);

    void Activated(QSystemTrayIcon::ActivationReason reason);

private:
    std::function<void(const QPoint&)> m_Click;
    std::function<void()> m_DoubleClick;
    QTimer m_Pending;
    QPoint m_Position;
};
