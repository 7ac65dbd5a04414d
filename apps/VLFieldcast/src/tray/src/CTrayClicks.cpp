#include "CTrayClicks.h"

#include <QtGui/QCursor>
#include <QtGui/QGuiApplication>
#include <QtGui/QStyleHints>

CTrayClicks::CTrayClicks(std::function<void(const QPoint&)> click, std::function<void()> doubleClick)
    : m_Click(std::move(click)), m_DoubleClick(std::move(doubleClick))
{
    m_Pending.setSingleShot(true);
    // Never before the interval ends, within which the platform still makes a double click.
    m_Pending.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_Pending, &QTimer::timeout, [this] { m_Click(m_Position); });
}

void CTrayClicks::Activated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // A second press restarts the wait: the double click, when it is one, follows at once.
        m_Position = QCursor::pos();
        m_Pending.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
        return;
    case QSystemTrayIcon::DoubleClick:
        m_Pending.stop();
        m_DoubleClick();
        return;
    default:
        return;
    }
}
