#pragma once

#include <QString>
#include <QStringList>

#include "QtVLMixdeskBreakpad.h"
#include "utils/CWLogManager.h"

// The tray object's part of the crash archive: a log record, the log file flushed, then the dump
// with the current and the rotated log file.
class CrashLogArchive : public QtVLMixdeskBreakpad::CrashObserver {
public:
    // `logsFolder` ends with a separator; `sink` is the log file sink there.
    CrashLogArchive(const QString& logsFolder, utils::CWLogManager::IObserver& sink);

    void CrashEvent(QString& description, QString& dumpFilePath, QByteArray& archive) override;

    // Crash-report mode with the logs of `logsFolder` (ending with a separator), given the
    // arguments after the switch; the log is archived as the crash left it, never moved aside.
    // Returns the exit code.
    static int RunCrashReport(const QString& logsFolder, const QStringList& arguments);

private:
    const QString m_LogsFolder;
    utils::CWLogManager::IObserver& m_Sink;
};
