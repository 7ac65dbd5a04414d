// VLFieldcast: the single-instance tray program, or, given the crash-report switch first, the
// archive and the crash reporter's start after a crash.
#include "CrashLogArchive.h"
#include "QtVLMixdeskBreakpad.h"
#include "TestBuildOptions.h"

#include <posix/HeapPolicy.h>
#include <render/RenderThread.h>
#include <shell/CTerminationSignals.h>
#include <shell/ShellFolders.h>
#include <shell/StartUp.h>
#include <tray/QVLFieldcast.h>
#include <update/CleanUpAfterUpdate.h>
#include <update/UpdateSettings.h>

#include <QtWidgets/QApplication>

#include <cstring>

namespace {

int RunCrashReportMode(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    return CrashLogArchive::RunCrashReport(LogsFolder(), QCoreApplication::arguments().mid(2));
}

int RunTray(CTerminationSignals& termination, const CTestBuildOptions& testOptions)
{
    RenderThread renderThread;
    QVLFieldcast tray(&renderThread);
    QObject::connect(&termination, &CTerminationSignals::Requested, &tray, &QVLFieldcast::OnClosing);
    testOptions.AfterStart();
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], QtVLMixdeskBreakpad::kCrashReportSwitch) == 0)
        return RunCrashReportMode(argc, argv);
    posix::ApplyHeapPolicy();
    const CTestBuildOptions testOptions(argc, argv);
    QApplication app(argc, argv);
    CTerminationSignals termination;
    // Before the tray object exists a termination request ends whatever runs (the after-update
    // popup) and the program does not go on to the tray.
    const QMetaObject::Connection early =
        QObject::connect(&termination, &CTerminationSignals::Requested, &app, [] { QCoreApplication::exit(0); });
    SStartUpSteps steps;
    steps.cleanUpAfterUpdate = [] { CleanUpAfterUpdate(UpdateStagingFolder()); };
    steps.runTray = [&] {
        QObject::disconnect(early);
        return termination.WasRequested() ? 0 : RunTray(termination, testOptions);
    };
    return RunFieldcast(app, steps);
}
