#pragma once

// The program's login item: an XDG autostart entry ($XDG_CONFIG_HOME/autostart, else
// ~/.config/autostart) whose Exec names this executable's absolute path.

// Writes the program's one entry, vlfieldcast.desktop, in place of every entry that starts this
// executable (true), or removes every such entry (false).
void SetLoginItem(bool add);

// True when an autostart entry starts this executable.
bool IsLoginItem();
