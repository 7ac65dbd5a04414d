#pragma once

#include <QString>

// The user's private folders for crash files, created on demand with owner-only permissions.
namespace CrashFolders {

// Scratch folder of the crash files (archives, dumps, "forzip", "savedumps"): under
// $XDG_RUNTIME_DIR, or the XDG cache folder where there is none.
QString ScratchFolder();
// Folder of what persists across runs (the user-id file, the reporter's log): the XDG state folder.
QString StateFolder();
// Creates the folder and its missing parents, readable by the user alone; false on failure.
bool MakePrivateFolder(const QString& path);
// True when `path` names an existing file inside the scratch folder (links resolved).
bool IsInsideScratchFolder(const QString& path);

} // namespace CrashFolders
