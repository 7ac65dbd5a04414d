/*
 * Inspects and unpacks the gzip tar update archive by running the system tar as a child process.
 * ExtractArchive lists the archive twice, once for bare names and once verbose.
 * CheckArchiveListing pairs the two line by line, and extraction follows only if it accepts them,
 * with stored owners and permissions dropped. All tar runs share one STarRun, so its deadline
 * bounds the whole sequence, and its cancel flag is polled between short waits.
 */
#include "UpdateArchive.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>

namespace {
constexpr int kPollMs = 100;
constexpr int kKillWaitMs = 2000;
// Caps the number of entries an accepted listing may have.
constexpr int kMaxEntries = 20000;

// tar and the gzip it starts come from the system folders, with no options from the environment.
QProcessEnvironment TarEnvironment()
{
    // Starts from the caller's environment and removes only what alters tar or gzip behaviour.
    // LC_ALL=C keeps the listing format the checker expects.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TAR_OPTIONS"));
    env.remove(QStringLiteral("GZIP"));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    return env;
}

// Waits for tar in short steps, so that a cancel is seen; false on the deadline, a cancel or a
// failed start.
bool WaitForTar(QProcess& process, const STarRun& run)
{
    while (!run.deadline.hasExpired() && !(run.cancelled && *run.cancelled)) {
        // Each wait is clamped between 1 and kPollMs. For example, 250 ms remaining gives a 100 ms
        // wait, and 30 ms remaining gives 30.
        if (process.waitForFinished(int(qBound<qint64>(1, run.deadline.remainingTime(), kPollMs))))
            return true;
        // A process that never started or already ended makes waitForFinished return false at
        // once, so this ends the loop instead of spinning.
        if (process.state() == QProcess::NotRunning)
            return false;
    }
    return false;
}

// Runs tar with the arguments; returns its standard output, or false when it did not end well.
bool RunTar(const STarRun& run, const QStringList& arguments, QByteArray* output, QString* why)
{
    const QString tar = !run.program.isEmpty()
                            ? run.program
                            : QStandardPaths::findExecutable(QStringLiteral("tar"),
                                                             {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (tar.isEmpty()) {
        *why = QStringLiteral("tar not found");
        return false;
    }
    QProcess process;
    process.setProcessEnvironment(TarEnvironment());
    // With standard input on the null device, tar cannot wait for input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(tar, arguments, QIODevice::ReadOnly);
    if (!WaitForTar(process, run)) {
        // The wait after kill is bounded, so a stuck child cannot hold the installation
        // indefinitely.
        process.kill();
        process.waitForFinished(kKillWaitMs);
        *why = QStringLiteral("tar did not finish");
        return false;
    }
    // A crash or any nonzero exit fails the run, and tar's error output goes into `why`.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *why = QStringLiteral("tar failed (%1): %2")
                   .arg(process.exitCode())
                   .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        return false;
    }
    *output = process.readAllStandardOutput();
    return true;
}

QStringList Lines(const QByteArray& output)
{
    // The final newline leaves an empty last element, which is dropped.
    QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool IsSafeName(const QString& name)
{
    // Refuses empty names, absolute names and backslashes.
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return false;
    const QStringList parts = name.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".."));
}
} // namespace

bool CheckArchiveListing(const QStringList& names, const QStringList& verboseLines, QString* why)
{
    if (names.size() != verboseLines.size() || names.size() > kMaxEntries) {
        *why = QStringLiteral("listings disagree or too many entries");
        return false;
    }
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names.at(i);
        const QString& line = verboseLines.at(i);
        // The first character of a verbose line is the entry type. Any character but '-' (regular
        // file) or 'd' (folder) is refused, including those of links.
        const QChar type = line.isEmpty() ? QChar() : line.at(0);
        if (type != QLatin1Char('-') && type != QLatin1Char('d')) {
            *why = QStringLiteral("entry of type '%1': %2").arg(type).arg(name);
            return false;
        }
        // The verbose line must end in a space and the same name. Example: "a/b.txt" passes with
        // "-rw-r--r-- 0/0 12 ... a/b.txt", but a link line ending in "-> target" does not.
        if (!IsSafeName(name) || !line.endsWith(QLatin1Char(' ') + name)) {
            *why = QStringLiteral("entry name refused: %1").arg(name);
            return false;
        }
    }
    return true;
}

bool ExtractArchive(const QString& folder, const QString& archivePath, const STarRun& run, QString* why)
{
    // Names are listed as stored (-P), so absolute names and ".." show up to be refused.
    const QStringList list = {QStringLiteral("-P"), QStringLiteral("--quoting-style=escape"), QStringLiteral("-tzf"),
                              archivePath};
    QByteArray names;
    QByteArray verbose;
    // The verbose run repeats the same arguments with owners shown as numbers.
    if (!RunTar(run, list, &names, why) ||
        !RunTar(run, QStringList{QStringLiteral("--numeric-owner"), QStringLiteral("-v")} + list, &verbose, why))
        return false;
    if (!CheckArchiveListing(Lines(names), Lines(verbose), why))
        return false;
    QByteArray ignored;
    // Runs only after the listing is accepted; the extracted files belong to the current user with
    // default permissions.
    return RunTar(run,
                  {QStringLiteral("-xzf"), archivePath, QStringLiteral("-C"), folder, QStringLiteral("--no-same-owner"),
                   QStringLiteral("--no-same-permissions")},
                  &ignored, why);
}
