#pragma once

// The program's login item: an XDG autostart entry ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart) whose Exec names this executable's absolute path.

// Adds the entry (true) or removes every entry that starts this executable (false).
void SetLoginItem(bool add);

// True when an autostart entry starts this executable.
bool IsLoginItem();
