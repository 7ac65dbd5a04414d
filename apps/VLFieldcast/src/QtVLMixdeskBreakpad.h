#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace crash {
class CExceptionHandler;
}

// The crash-handler wrapper: every crash of the process becomes a minidump in the private dump
// folder; then a process started for it (this program in crash-report mode) writes the archive
// "crashreport.zip" with the dump and what the crash observer adds, and starts the crash reporter.
class QtVLMixdeskBreakpad {
public:
    class CrashObserver {
    public:
        // Must fill the archive bytes with a complete zip archive and may fill the description; leaves
        // the dump file path as it is. Runs in crash-report mode.
        virtual void CrashEvent(QString& description, QString& dumpFilePath, QByteArray& archive) = 0;

    protected:
        ~CrashObserver() = default;
    };

    // The first argument that starts the program in crash-report mode.
    static const char kCrashReportSwitch[];

    // Constructed and destroyed on the same thread, the main thread.
    QtVLMixdeskBreakpad();
    // Only the identification text is used on this platform.
    QtVLMixdeskBreakpad(const QString& identification, const QString& unused, const QString& pipeName,
                        const QStringList& unusedList, const QString& unused2, const QString& unused3);
    ~QtVLMixdeskBreakpad();
    QtVLMixdeskBreakpad(const QtVLMixdeskBreakpad&) = delete;
    QtVLMixdeskBreakpad& operator=(const QtVLMixdeskBreakpad&) = delete;

    // Set once at start-up; never freed here.
    void SetCrashObserver(CrashObserver* observer);
    // Writes a dump now and handles it as a crash; the process goes on. True when it was written.
    bool WriteDumpNow();
    // Starts the crash reporter without arguments.
    bool OpenCrashReporter();

    // Crash-report mode, given the arguments after the switch: writes the archive, starts the crash
    // reporter and empties the reporter's scratch folder. Returns the exit code.
    static int RunCrashReport(const QStringList& arguments, CrashObserver* observer);

private:
    static bool OnMinidumpWritten(const char* dumpFolder, const char* dumpId, void* context, bool succeeded);
    static void ForwardCrashEvent(CrashObserver* observer, QString& description, QString& dumpFilePath,
                                  QByteArray& archive);
    void Install();

    QString m_DumpFolder;
    std::unique_ptr<crash::CExceptionHandler> m_pExceptionHandler;
    QString m_Identification;
    std::atomic<CrashObserver*> m_pCrashObserver{nullptr};
    // The crash-report process's command line, made before any crash: program, switch,
    // identification, dump folder, dump id (filled at the crash), observer flag.
    std::vector<std::string> m_ReportArguments;
    std::vector<char*> m_ReportArgv;
};
