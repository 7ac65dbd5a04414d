#include "CrashLogArchive.h"

#include "QtZipFormat/QZipFormatWriter.h"
#include "base/FmtTxt.h"

CrashLogArchive::CrashLogArchive(const QString& logsFolder, utils::CWLogManager::IObserver& sink)
    : m_LogsFolder(logsFolder), m_Sink(sink)
{
}

void CrashLogArchive::CrashEvent(QString&, QString& dumpFilePath, QByteArray& archive)
{
    base::LogRecord(base::CFmtTxt<char>("[QVLFieldcast::CrashEvent] "), utils::LogInfo);
    m_Sink.Flush();
    archive = QZipFormatWriter::create({dumpFilePath, m_LogsFolder + QStringLiteral("fieldcast.log"),
                                        m_LogsFolder + QStringLiteral("fieldcast_old.log")});
}
