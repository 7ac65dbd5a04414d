#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

// Checks tar's two listings of one archive (names alone, and the verbose lines, both from GNU tar
// under the C locale with names kept as stored): only regular files and folders, relative names
// without "..", nothing tar had to escape. On refusal `why` names the entry.
bool CheckArchiveListing(const QStringList& names, const QStringList& verboseLines, QString* why);

// Lists the gzip-compressed tar archive, refuses it unless CheckArchiveListing accepts it, then
// unpacks it into the folder with the system's tar (30000 ms at most, exit status checked).
bool ExtractArchive(const QString& folder, const QString& archivePath, QString* why);
