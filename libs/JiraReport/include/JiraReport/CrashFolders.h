#pragma once

#include <QString>

// The user's private folders for crash files, created on demand with owner-only permissions.
namespace CrashFolders {

// The user's folder of what lasts no longer than the session, without a trailing "/": the
// product's folder under $XDG_RUNTIME_DIR, else under the XDG cache folder, made (0700) when
// missing. A folder there is used only when it is a folder (not a link) of this user that no one
// else may write, and is then closed to all others; otherwise the log says so and the next one is
// tried. Empty when neither can be used.
QString RuntimeFolder();
// Scratch folder of the crash files (archives, dumps, "forzip", "savedumps"): "temp" in the
// runtime folder; empty when there is none.
QString ScratchFolder();
// Folder of what persists across runs (the user-id file, the reporter's log): the XDG state folder.
QString StateFolder();
// Creates the folder and its missing parents, readable by the user alone; false on failure.
bool MakePrivateFolder(const QString& path);
// True when `path` names an existing file inside the scratch folder (links resolved).
bool IsInsideScratchFolder(const QString& path);

} // namespace CrashFolders
