/*
 * Removes what an update left in the staging folder without ever following a symbolic link.
 * RemoveFolderTree descends depth-first, going only into entries that IsRealFolder accepts. It
 * hands every other entry, links included, to RemoveFileEntry and removes each folder once it is
 * empty. CleanUpAfterUpdate applies this to the bundle and to the three fixed file names, ignoring
 * every result.
 */
#include "update/CleanUpAfterUpdate.h"

#include "StagingFolder.h"
#include "UpdateNames.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

bool RemoveFolderTree(const QString& path)
{
    // A link, a file or a missing path is never descended into. A link that points at a folder is
    // removed as a link, and its target stays.
    if (!IsRealFolder(path))
        return RemoveFileEntry(path);
    const QDir dir(path);
    const QFileInfoList entries =
        dir.entryInfoList(QDir::NoDotAndDotDot | QDir::System | QDir::Hidden | QDir::AllEntries, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString entryPath = entry.absoluteFilePath();
        const bool removed = IsRealFolder(entryPath) ? RemoveFolderTree(entryPath) : RemoveFileEntry(entryPath);
        if (!removed)
            return false;
    }
    // rmdir succeeds only on an empty folder, which the loop has just made it.
    return QDir().rmdir(path);
}

void CleanUpAfterUpdate(const QString& stagingFolder)
{
    const QDir folder(stagingFolder);
    const QString bundle = folder.filePath(QLatin1String(kUpdateBundleName));
    // The bundle is checked first because it may be a real folder or a mere file or link, and each
    // needs its own removal.
    if (IsRealFolder(bundle))
        RemoveFolderTree(bundle);
    else
        RemoveFileEntry(bundle);
    for (const char* name : {kUpdaterProgramName, kUpdateArchiveName, kUpdateSignatureName})
        RemoveFileEntry(folder.filePath(QLatin1String(name)));
}
