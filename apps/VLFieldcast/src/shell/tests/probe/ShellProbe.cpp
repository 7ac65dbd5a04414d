// Stands in for the program's main in the tests. PROBE_MODE selects what the tray run does:
// "run" (prints RUNNING, quits when stdin closes), "throw" (a std::runtime_error with PROBE_TEXT),
// "throw-unknown", "remove" (prints RemoveFolderTree's answer for the first argument, alone), or
// "occupy" (alone: makes a system semaphore at count 0 on the first argument's key and a
// shared-memory segment on the second's, prints OCCUPIED and keeps them until stdin closes).
// Every modal window is reported on stdout and closed.
#include "about/QVLFirstAfterUpdatePopupWnd.h"
#include "shell/StartUp.h"
#include "update/CleanUpAfterUpdate.h"
#include "widgets/QVLMessageWindow.h"

#include <QtCore/QSharedMemory>
#include <QtCore/QSocketNotifier>
#include <QtCore/QSystemSemaphore>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

void Say(const QString& line)
{
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

void ReportAndCloseModal()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QVLMessageWindow*>(modal)) {
        QStringList texts;
        for (QLabel* label : box->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                texts << label->text();
        Say(QStringLiteral("BOX:") + texts.join(QStringLiteral("|")));
        box->reject();
    } else if (auto* popup = qobject_cast<QVLFirstAfterUpdatePopupWnd*>(modal)) {
        Say(QStringLiteral("POPUP"));
        popup->OnOKClick();
    }
}

int RunUntilStdinCloses(const QString& line)
{
    Say(line);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::exit(7);
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    const QString mode = QString::fromLocal8Bit(std::getenv("PROBE_MODE"));
    if (mode == QStringLiteral("remove")) {
        QCoreApplication app(argc, argv);
        Say(RemoveFolderTree(QCoreApplication::arguments().value(1)) ? QStringLiteral("REMOVED")
                                                                     : QStringLiteral("KEPT"));
        return 0;
    }
    if (mode == QStringLiteral("occupy")) {
        QCoreApplication app(argc, argv);
        QSystemSemaphore semaphore(QCoreApplication::arguments().value(1), 0, QSystemSemaphore::Create);
        QSharedMemory segment(QCoreApplication::arguments().value(2));
        segment.create(1);
        return RunUntilStdinCloses(QStringLiteral("OCCUPIED"));
    }
    QApplication app(argc, argv);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, ReportAndCloseModal);
    closer.start(20);

    SStartUpSteps steps;
    steps.cleanUpAfterUpdate = [] { Say(QStringLiteral("CLEANUP")); };
    steps.runTray = [&]() -> int {
        if (mode == QStringLiteral("throw"))
            throw std::runtime_error(std::getenv("PROBE_TEXT"));
        if (mode == QStringLiteral("throw-unknown"))
            throw 42;
        return RunUntilStdinCloses(QStringLiteral("RUNNING"));
    };
    const int code = RunFieldcast(app, steps);
    Say(QStringLiteral("EXIT:%1").arg(code));
    return code;
}
