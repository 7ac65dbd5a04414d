/*
 * A log observer writing each record, with a timestamp, thread id and level tag, to fieldcast.log
 * in the given folder and to stdout. The file is opened once, at construction. With WhenFull
 * rotation, a log of at least kRotateSize is renamed to the old-log name and a fresh one is
 * started. File writes are serialised by m_FileMutex and flushed one by one, and Flush waits at
 * most a second for that mutex.
 */
#include "utils/CLogger.h"

#include <QDateTime>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace vl_screen_sharing_log {

namespace {

// Appended directly to logsFolder, so the folder must end with a path separator.
const QString g_LogName = QStringLiteral("fieldcast.log");
const QString g_OldLogName = QStringLiteral("fieldcast_old.log");

const char* LevelTag(logrec level)
{
    switch (level) {
    case 0:
        return ") [INFO] ";
    case 1:
        return ") [WARNING] ";
    case 2:
        return ") [ERROR] ";
    case 3:
        return ") [DEBUG] ";
    default:
        // Write drops records with any other level.
        return nullptr;
    }
}

} // namespace

CLogger::CLogger(const QString& logsFolder, ERotation rotation)
    : m_LogsFolder(logsFolder), m_File(logsFolder + g_LogName)
{
    Open(rotation);
}

void CLogger::Open(ERotation rotation)
{
    const QString oldPath = m_LogsFolder + g_OldLogName;
    if (!m_File.exists()) {
        m_File.open(QIODevice::WriteOnly | QIODevice::Truncate);
        return;
    }
    if (rotation == ERotation::WhenFull && m_File.size() >= kRotateSize) {
        // QFile::rename fails if the target exists, so the old log is removed first.
        QFile::remove(oldPath);
        // When the full log cannot be moved aside it is kept and appended to.
        if (m_File.rename(oldPath)) {
            // After a successful rename the QFile refers to the old-log path, so it is pointed
            // back at the log name.
            m_File.setFileName(m_LogsFolder + g_LogName);
            m_File.open(QIODevice::WriteOnly | QIODevice::Truncate);
            return;
        }
    }
    m_File.open(QIODevice::WriteOnly | QIODevice::Append);
}

void CLogger::Write(logrec level, const wchar_t* text, std::size_t length)
{
    const char* tag = LevelTag(level);
    if (!tag)
        return;
    const auto threadId = static_cast<quint64>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    const QString head = QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz")) +
                         QStringLiteral(" (Thread ID=") + QString::number(threadId) + QLatin1String(tag);
    // Reads the text as UCS-4, which requires a 32-bit wchar_t.
    const QString body = QString::fromUcs4(reinterpret_cast<const char32_t*>(text), static_cast<int>(length));
    {
        std::lock_guard<std::mutex> lock(m_FileMutex);
        m_File.write((head + body + QStringLiteral("\r\n")).toUtf8());
        m_File.flush();
    }
    // The console line is Latin-1, '?' for each other character, and ends at its first zero.
    std::string console = head.toStdString();
    for (std::size_t i = 0; i < length; ++i)
        console += static_cast<uint32_t>(text[i]) <= 0xff ? static_cast<char>(text[i]) : '?';
    console += "\r\n";
    std::fputs(console.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void CLogger::Flush()
{
    // A crashed writer may hold the file for good: give up after a second rather than hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
        std::unique_lock<std::mutex> lock(m_FileMutex, std::try_to_lock);
        if (lock) {
            m_File.flush();
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace vl_screen_sharing_log
