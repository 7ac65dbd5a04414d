// Installs the crash-handler wrapper the way the tray object does, then crashes as told:
//   crash_test_program MODE [IDENTIFICATION]
// MODE: null-write, abort, stack-overflow, log-lock, before-observer, write-now, full-log (a null
// write once the log has reached the size at which it is moved aside).
// With the crash-report switch first it runs the crash-report mode, as the program does.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <thread>

#include "CrashLogArchive.h"
#include "QtVLMixdeskBreakpad.h"
#include "utils/CLogger.h"
#include "utils/CThread.h"

namespace {

struct SNode {
    char pad[16];
    int value;
};

SNode* volatile g_pNullNode = nullptr;
std::atomic<bool> g_LogLockHeld{false};

__attribute__((noinline)) void CrashByNullWrite() { g_pNullNode->value = 1; }

__attribute__((noinline)) int RecurseWithoutEnd(int depth)
{
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return depth < 1 << 30 ? RecurseWithoutEnd(depth + 1) + frame[0] : 0;
}

void WaitFor(const std::atomic<bool>& flag)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!flag && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Crashes once the main thread holds the log lock.
void CrashWhileLogLocked(void*)
{
    WaitFor(g_LogLockHeld);
    CrashByNullWrite();
}

void OverflowStack(void*) { RecurseWithoutEnd(0); }

// The log sink, except that a record "[hold]" keeps the log lock until the process ends.
class CHoldingSink : public utils::CWLogManager::IObserver {
public:
    explicit CHoldingSink(utils::CWLogManager::IObserver& sink) : m_Sink(sink) {}
    void Write(logrec level, const wchar_t* text, std::size_t length) override
    {
        if (length == 6 && std::wmemcmp(text, L"[hold]", 6) == 0) {
            g_LogLockHeld = true;
            const std::atomic<bool> never{false};
            WaitFor(never);
        }
        m_Sink.Write(level, text, length);
    }
    void Flush() override { m_Sink.Flush(); }

private:
    utils::CWLogManager::IObserver& m_Sink;
};

void FillLog(const QString& logPath)
{
    const std::string line(1000, 'x');
    while (QFileInfo(logPath).size() < vl_screen_sharing_log::CLogger::kRotateSize)
        utils::LogText(utils::LogInfo, line.c_str());
}

int Crash(const QString& mode, const QString& logs, QtVLMixdeskBreakpad& breakpad)
{
    if (mode == QLatin1String("full-log"))
        FillLog(logs + QStringLiteral("fieldcast.log"));
    if (mode == QLatin1String("abort"))
        abort();
    if (mode == QLatin1String("stack-overflow"))
        utils::CThread worker(&OverflowStack, nullptr);
    if (mode == QLatin1String("log-lock")) {
        utils::CThread worker(&CrashWhileLogLocked, nullptr);
        utils::LogText(utils::LogInfo, "[hold]");
    }
    if (mode == QLatin1String("write-now"))
        return breakpad.WriteDumpNow() ? 0 : 1;
    CrashByNullWrite();
    return 3;
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    const QString logs = QDir::homePath() + QStringLiteral("/logs/");
    QDir().mkpath(logs);
    if (arguments.value(0) == QLatin1String(QtVLMixdeskBreakpad::kCrashReportSwitch))
        return CrashLogArchive::RunCrashReport(logs, arguments.mid(1));
    vl_screen_sharing_log::CLogger sink(logs);
    CHoldingSink holdingSink(sink);
    utils::CWLogManager logging(&holdingSink);
    utils::LogText(utils::LogInfo, "[crash test] started");
    const QString mode = arguments.value(0);
    const QString identification = arguments.size() > 1 ? arguments[1] : QStringLiteral("Fieldcast 1.0.15");
    QtVLMixdeskBreakpad breakpad(identification, QString(), QStringLiteral("pipe"), {}, QString(), QString());
    CrashLogArchive observer(logs, sink);
    if (mode != QLatin1String("before-observer"))
        breakpad.SetCrashObserver(&observer);
    return Crash(mode, logs, breakpad);
}
