/*
 * Crash-report-mode observer: it logs a record, flushes the log sink, and zips the dump with the
 * current and the rotated log file.
 */
#include "CrashLogArchive.h"

#include "QtZipFormat/QZipFormatWriter.h"
#include "base/FmtTxt.h"
#include "utils/CLogger.h"

CrashLogArchive::CrashLogArchive(const QString& logsFolder, utils::CWLogManager::IObserver& sink)
    : m_LogsFolder(logsFolder), m_Sink(sink)
{
}

void CrashLogArchive::CrashEvent(QString&, QString& dumpFilePath, QByteArray& archive)
{
    base::LogRecord(base::CFmtTxt<char>("[QVLFieldcast::CrashEvent] "), utils::LogInfo);
    // Flushing first puts the lines still buffered, including the record above, into the file
    // before it is zipped.
    m_Sink.Flush();
    archive = QZipFormatWriter::create({dumpFilePath, m_LogsFolder + QStringLiteral("fieldcast.log"),
                                        m_LogsFolder + QStringLiteral("fieldcast_old.log")});
}

int CrashLogArchive::RunCrashReport(const QString& logsFolder, const QStringList& arguments)
{
    vl_screen_sharing_log::CLogger sink(logsFolder, vl_screen_sharing_log::CLogger::ERotation::Never);
    utils::CWLogManager logging(&sink);
    // Locals are destroyed in reverse order, so the observer goes before the log manager and its
    // sink.
    CrashLogArchive observer(logsFolder, sink);
    return QtVLMixdeskBreakpad::RunCrashReport(arguments, &observer);
}
