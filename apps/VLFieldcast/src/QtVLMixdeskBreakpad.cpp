/*
 * Installs the crash handler and, after a crash, builds the report. Install prepares the full
 * crash-report command line ahead of time, with a 36-character placeholder for the dump id.
 * OnMinidumpWritten then only copies in the id and the observer flag, spawns this program in
 * crash-report mode and waits for it. That second process runs RunCrashReport: it checks the
 * arguments, lets the observer (if the crashed process had one) build the archive, falls back to a
 * zip of the dump alone, writes it to crashreport.zip and starts the reporter.
 */
#include "QtVLMixdeskBreakpad.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <cstring>

#include "JiraReport/CrashFolders.h"
#include "QtZipFormat/QZipFormatWriter.h"
#include "crash/CExceptionHandler.h"
#include "crash/ProcessLauncher.h"

namespace {

const char kObserverSet[] = "observer";
const char kNoObserver[] = "none";
const std::size_t kDumpIdLength = 36;
// Positions in the crash-report argv. After the switch, ArgCount - ArgIdentification = 4 arguments
// remain: identification, dump folder, dump id and observer flag.
enum { ArgProgram, ArgSwitch, ArgIdentification, ArgDumpFolder, ArgDumpId, ArgObserver, ArgCount };
// How long the crashed process waits for the archive and the reporter's start.
const int kReportWaitMs = 60 * 1000;

std::string ProgramPath()
{
    // Resolves the running executable through the /proc/self/exe symbolic link.
    return QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).toStdString();
}

// The reporter beside the program, or in the libexec folder beside the program's folder.
QString ReporterPath()
{
    const QString folder = QFileInfo(QString::fromStdString(ProgramPath())).absolutePath();
    const QString beside = folder + QStringLiteral("/VLMixdeskCrashReporter");
    if (QFileInfo(beside).isFile())
        return beside;
    // For a program in /opt/x/bin, the fallback is /opt/x/libexec/VLMixdeskCrashReporter.
    return QDir::cleanPath(folder + QStringLiteral("/../libexec/VLMixdeskCrashReporter"));
}

bool StartDetached(const QString& program, const QStringList& arguments)
{
    // `texts` owns the strings that the char pointers in argv point into, so it must outlive the
    // spawn. argv ends with a null pointer.
    std::vector<std::string> texts{QFile::encodeName(program).toStdString()};
    for (const QString& argument : arguments)
        texts.push_back(QFile::encodeName(argument).toStdString());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    // A positive process id counts as started.
    return crash::SpawnProcess(argv.data()) > 0;
}

// Removes the plain files of the folder; sub-folders stay.
void EmptyFolder(const QString& path)
{
    const QDir folder(path);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(folder.absolutePath() + '/' + name);
}

// Substitutes "EMPTY" so every positional reporter argument is non-empty.
QString OrEmptyWord(const QString& text) { return text.isEmpty() ? QStringLiteral("EMPTY") : text; }

} // namespace

const char QtVLMixdeskBreakpad::kCrashReportSwitch[] = "--crash-report";

QtVLMixdeskBreakpad::QtVLMixdeskBreakpad() { Install(); }

QtVLMixdeskBreakpad::QtVLMixdeskBreakpad(const QString& identification, const QString&, const QString&,
                                         const QStringList&, const QString&, const QString&)
    : m_Identification(identification)
{
    Install();
}

// Resets the handler explicitly, before the other members it calls back into are destroyed.
QtVLMixdeskBreakpad::~QtVLMixdeskBreakpad() { m_pExceptionHandler.reset(); }

void QtVLMixdeskBreakpad::Install()
{
    const QString scratch = CrashFolders::ScratchFolder();
    // Without a private folder (the log says why) no dump is written.
    if (scratch.isEmpty())
        return;
    m_DumpFolder = scratch + QStringLiteral("/savedumps/");
    // Not checked: without the folder the dump is missing, and the rest goes on.
    CrashFolders::MakePrivateFolder(scratch);
    CrashFolders::MakePrivateFolder(m_DumpFolder);
    const std::string dumpFolder = QFile::encodeName(m_DumpFolder).toStdString();
    m_ReportArguments = {ProgramPath(),
                         kCrashReportSwitch,
                         QFile::encodeName(m_Identification).toStdString(),
                         dumpFolder,
                         std::string(kDumpIdLength, '0'),
                         kNoObserver};
    // The pointers refer to the strings' own buffers, so m_ReportArguments must not change size or
    // be reassigned after this.
    for (std::string& argument : m_ReportArguments)
        m_ReportArgv.push_back(argument.data());
    m_ReportArgv.push_back(nullptr);
    m_pExceptionHandler =
        std::make_unique<crash::CExceptionHandler>(dumpFolder, &QtVLMixdeskBreakpad::OnMinidumpWritten, this);
}

void QtVLMixdeskBreakpad::SetCrashObserver(CrashObserver* observer) { m_pCrashObserver = observer; }

bool QtVLMixdeskBreakpad::WriteDumpNow() { return m_pExceptionHandler && m_pExceptionHandler->WriteDumpNow(); }

bool QtVLMixdeskBreakpad::OpenCrashReporter() { return StartDetached(ReporterPath(), {}); }

// On the handler thread of a crashed process: no allocation, no lock; the command line was made
// at install and only takes the dump id.
bool QtVLMixdeskBreakpad::OnMinidumpWritten(const char*, const char* dumpId, void* context, bool)
{
    auto* self = static_cast<QtVLMixdeskBreakpad*>(context);
    char* idSlot = self->m_ReportArgv[ArgDumpId];
    // strnlen caps the copy at 36 bytes, the slot's length. The terminator then lands at most on
    // index 36, the string's own terminator position.
    const std::size_t length = strnlen(dumpId, kDumpIdLength);
    memcpy(idSlot, dumpId, length);
    idSlot[length] = '\0';
    // The flag points at one of the static strings and is chosen at the moment of the crash from
    // the atomic, so an observer set after Install still counts.
    self->m_ReportArgv[ArgObserver] = const_cast<char*>(self->m_pCrashObserver.load() ? kObserverSet : kNoObserver);
    const pid_t report = crash::SpawnProcess(self->m_ReportArgv.data());
    // The crashed process stays until the report process ends or kReportWaitMs passes.
    if (report > 0)
        crash::WaitProcess(report, kReportWaitMs);
    // True is returned whether or not the report process started.
    return true;
}

void QtVLMixdeskBreakpad::ForwardCrashEvent(CrashObserver* observer, QString& description, QString& dumpFilePath,
                                            QByteArray& archive)
{
    if (observer)
        observer->CrashEvent(description, dumpFilePath, archive);
}

int QtVLMixdeskBreakpad::RunCrashReport(const QStringList& arguments, CrashObserver* observer)
{
    const QString scratch = CrashFolders::ScratchFolder();
    // Only a dump of this user's dump folder, named by a dump id, goes into the archive.
    static const QRegularExpression dumpId(QStringLiteral("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$"));
    // Arguments are identification, dump folder, dump id and observer flag. The folder must equal
    // this user's scratch folder plus "/savedumps/" exactly, and the id must be lower-case hex in
    // 8-4-4-4-12 form. Anything else returns exit code 2 without touching any file.
    if (scratch.isEmpty() || arguments.size() < ArgCount - ArgIdentification ||
        arguments[1] != scratch + QStringLiteral("/savedumps/") || !dumpId.match(arguments[2]).hasMatch()) {
        std::fputs("crash report: expected IDENTIFICATION DUMP_FOLDER DUMP_ID OBSERVER of a crash\n", stderr);
        return 2;
    }
    const QString identification = arguments[0];
    // For example, ".../savedumps/" + "0123abcd-0000-0000-0000-000000000000" + ".dmp".
    QString dumpFilePath = arguments[1] + arguments[2] + QStringLiteral(".dmp");
    const bool observerSet = arguments[3] == QLatin1String(kObserverSet);
    const QString reportPath = scratch + QStringLiteral("/crashreport.zip");
    QString description;
    CrashFolders::MakePrivateFolder(scratch);
    // Removing the old report first means a failed write below cannot leave a previous crash's
    // archive in place.
    QFile::remove(reportPath);
    QByteArray archive;
    // The observer is consulted only when the crashed process had one set.
    ForwardCrashEvent(observerSet ? observer : nullptr, description, dumpFilePath, archive);
    if (archive.isEmpty())
        archive = QZipFormatWriter::create({dumpFilePath});
    if (description.isEmpty())
        description = QStringLiteral("VLBreakpadQt generate crash report ");
    if (!archive.isEmpty()) {
        QFile report(reportPath);
        if (report.open(QIODevice::WriteOnly | QIODevice::Truncate))
            report.write(archive);
    }
    const QStringList reporterArguments{OrEmptyWord(identification), OrEmptyWord(description), OrEmptyWord(reportPath),
                                        OrEmptyWord(QString())};
    if (StartDetached(ReporterPath(), reporterArguments))
        EmptyFolder(scratch + QStringLiteral("/forzip/"));
    return 0;
}
