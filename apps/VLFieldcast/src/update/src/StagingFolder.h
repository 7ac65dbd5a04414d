#pragma once

#include <QtCore/QString>

// The updater's private folder: made when missing (mode 0700), and accepted only as a real folder
// (not a symbolic link) of this user that nobody else may enter. On failure `why` says why.
bool PrepareStagingFolder(const QString& folder, QString* why);

// Removes the entry itself when it is a file or a symbolic link (a link is never followed);
// anything else stays. True when nothing of that name is left but a folder.
bool RemoveFileEntry(const QString& path);

// True for a regular file (not a link) that its owner may execute.
bool IsRegularExecutable(const QString& path);

// True for a folder that is not reached through a symbolic link of that name.
bool IsRealFolder(const QString& path);
