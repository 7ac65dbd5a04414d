#pragma once

#include <QtCore/QDeadlineTimer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <atomic>

// Checks tar's two listings of one archive (names alone, and the verbose lines, both from GNU tar
// under the C locale with names kept as stored): only regular files and folders, relative names
// without "..", nothing tar had to escape. On refusal `why` names the entry.
bool CheckArchiveListing(const QStringList& names, const QStringList& verboseLines, QString* why);

// How tar runs for one installation: the program (empty: the system's), one time bound for all its
// runs, and a flag that ends them early. A run still going then is killed.
struct STarRun {
    QString program;
    QDeadlineTimer deadline;
    const std::atomic<bool>* cancelled = nullptr;
};

// Lists the gzip-compressed tar archive, refuses it unless CheckArchiveListing accepts it, then
// unpacks it into the folder with tar (exit status checked). Blocks the calling thread.
bool ExtractArchive(const QString& folder, const QString& archivePath, const STarRun& run, QString* why);
