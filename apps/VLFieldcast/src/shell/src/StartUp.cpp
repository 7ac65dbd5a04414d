/*
 * Runs the program's start-up in a fixed order: update clean-up and popup, look, single-instance
 * check, resources, then the tray run inside a catch-all. Errors and a second instance are
 * reported in a modal box and end with exit code 0.
 */
#include "shell/StartUp.h"

#include "about/AboutResources.h"
#include "about/QVLFirstAfterUpdatePopupWnd.h"
#include "shell/CSingleInstanceGuard.h"
#include "widgets/QVLMessageWindow.h"

#include <QtWidgets/QApplication>

#include <exception>

namespace {

const QString kTitle = QStringLiteral("Velmora Mixdesk Fieldcast");

void ShowErrorBox(const QString& message, Qt::TextFormat format, Qt::WindowFlags flags)
{
    QVLMessageWindow box(nullptr, kTitle, message, QVLMessageWindow_Ok, format, flags);
    box.ExecError();
}

void ShowAfterUpdatePopup()
{
    QVLFirstAfterUpdatePopupWnd popup(nullptr);
    popup.setModal(true);
    popup.exec();
}

void SetApplicationLook()
{
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::PreferAntialias);
    QApplication::setFont(font);
    QPalette palette = QApplication::palette();
    palette.setBrush(QPalette::All, QPalette::Light, QBrush(QColor(0, 0, 0, 0), Qt::SolidPattern));
    QApplication::setPalette(palette);
}

int RunGuarded(const SStartUpSteps& steps)
{
    try {
        // Without a runTray step the plain event loop runs.
        return steps.runTray ? steps.runTray() : QApplication::exec();
    } catch (const std::exception& error) {
        ShowErrorBox(QStringLiteral("Application error: %1").arg(QString::fromLocal8Bit(error.what())), Qt::AutoText,
                     Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    } catch (...) {
        ShowErrorBox(QStringLiteral("Unknown error"), Qt::AutoText, Qt::Dialog | Qt::FramelessWindowHint);
    }
    // After an error box the exit code is 0, the same as for a refused second instance.
    return 0;
}

} // namespace

bool IsUpdatedLaunch(const QStringList& arguments)
{
    return arguments.size() >= 2 && arguments.at(1) == QStringLiteral("--updated");
}

int RunFieldcast(QApplication& app, const SStartUpSteps& steps)
{
    if (IsUpdatedLaunch(QCoreApplication::arguments())) {
        if (steps.cleanUpAfterUpdate)
            steps.cleanUpAfterUpdate();
        // The popup is modal and comes before the instance check, so it shows even when another
        // instance is already running.
        ShowAfterUpdatePopup();
    }
    SetApplicationLook();

    // The guard stays on the stack until the tray run returns, so this instance holds the segment
    // for its whole life.
    CSingleInstanceGuard guard;
    if (guard.IsAnotherInstanceRunning()) {
        ShowErrorBox(QStringLiteral("Another instance of %1 is already running").arg(kTitle), Qt::RichText,
                     Qt::Dialog | Qt::FramelessWindowHint);
        return 0;
    }
    InitAboutResources();
    // Closing the last window then does not end the event loop.
    app.setQuitOnLastWindowClosed(false);
    return RunGuarded(steps);
}
