/*
 * Starts the crash reporter. Without an argument it returns -1 at once; otherwise it hands up to
 * four arguments to the dialog, shows it and runs the event loop.
 */
#include <QApplication>
#include <QFile>
#include <QStringList>

#include "QVLMixdeskCrashReporterDialog.h"

// VLMixdeskCrashReporter IDENTIFICATION DESCRIPTION ARCHIVE SECOND_ATTACHMENT
int main(int argc, char** argv)
{
    if (argc < 2)
        return -1;
    QApplication application(argc, argv);
    QVLMixdeskCrashReporterDialog dialog;
    QStringList arguments;
    for (int i = 1; i < argc && i <= 4; ++i)
        arguments << QFile::decodeName(argv[i]);
    dialog.setArguments(arguments);
    dialog.show();
    return application.exec();
}
