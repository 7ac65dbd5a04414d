#pragma once

#include <QtCore/QString>

// Removes what the last update left in the updater's folder: the "Update.app" tree, the
// "VLUpdater" program and a leftover archive with its signature. Symbolic links are removed
// themselves, never followed. Failures are silent. For the first start with "--updated".
void CleanUpAfterUpdate(const QString& stagingFolder);

// Removes the folder and everything below it; a symbolic link, there or inside, is removed as a
// link and never followed. Stops at the first entry that cannot be removed. True when the folder
// is gone or never existed.
bool RemoveFolderTree(const QString& path);
