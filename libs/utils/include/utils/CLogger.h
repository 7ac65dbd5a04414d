#pragma once

#include "base/NoCopy.h"
#include "utils/CWLogManager.h"

#include <QFile>
#include <QString>

#include <mutex>

namespace vl_screen_sharing_log {

// The log file sink: one time-stamped line per record, appended to "fieldcast.log" in the logs
// folder and echoed to standard output. A log of 6291456 bytes or more is moved aside as
// "fieldcast_old.log" when the sink opens it, unless it is opened to keep the log as it is.
class CLogger : public utils::CWLogManager::IObserver, private base::CNoCopy {
public:
    static constexpr qint64 kRotateSize = 6291456;
    enum class ERotation { WhenFull, Never };

    // The folder ends with a separator; it is used as a prefix as it is.
    explicit CLogger(const QString& logsFolder, ERotation rotation = ERotation::WhenFull);

    void Write(logrec level, const wchar_t* text, std::size_t length) override;
    // Safe to call beside writers (the crash path calls it outside the log manager); gives up
    // after a second when the file stays busy, since every line is flushed when written.
    void Flush() override;

private:
    void Open(ERotation rotation);

    const QString m_LogsFolder;
    QFile m_File;
    std::mutex m_FileMutex;
};

} // namespace vl_screen_sharing_log
