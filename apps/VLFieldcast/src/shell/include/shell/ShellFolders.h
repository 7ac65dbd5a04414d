#pragma once

#include <QtCore/QString>

// The program's folders, each with a trailing "/", made with their parents and readable by the
// user alone: preferences under $XDG_CONFIG_HOME (else ~/.config), logs under $XDG_STATE_HOME
// (else ~/.local/state), both named after the product.
QString PreferencesFolder();
QString LogsFolder();
// The folder of what lasts no longer than the session, with a trailing "/", the user's alone:
// under $XDG_RUNTIME_DIR, else under $XDG_CACHE_HOME (else ~/.cache), named after the product.
// One that another user owns or may write is not used; empty when there is none.
QString RuntimeFolder();

// The "Config" folder inside the preferences folder, made when missing; throws
// std::runtime_error "Can't create local resources config dir" when it cannot be made.
QString ConfigFolder(const QString& preferencesFolder);

// The whole text of "v4enc.cfg" in the config folder; the default lines are written first when
// the file is missing, and an existing file is never rewritten. Empty when it cannot be read.
QString LoadEncoderParameters(const QString& configFolder);
