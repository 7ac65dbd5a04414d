#pragma once

#include <QtCore/QStringList>

#include <functional>

class QApplication;

// What the program's start-up calls beyond its own steps.
struct SStartUpSteps {
    // Removes what an installed update left behind; run for "--updated".
    std::function<void()> cleanUpAfterUpdate;
    // Builds the render thread and the tray object and runs the event loop; returns its result.
    // Whatever it throws is shown as an error box.
    std::function<int()> runTray;
};

// True when the second argument (the first after the program path) is exactly "--updated".
bool IsUpdatedLaunch(const QStringList& arguments);

// The program's start-up after the application object exists: the update clean-up and popup,
// the font and palette, the single-instance check, the resources, then the tray run inside the
// exception guard. Returns the exit code.
int RunFieldcast(QApplication& app, const SStartUpSteps& steps);
