#pragma once

#include <QtCore/QString>

// Where updates come from: the feed document and the server that holds the archives. Read from
// the platform settings store ("UpdateFeedAddress", "UpdateServerAddress"), defaults compiled in.
struct SUpdateSettings {
    QString feedAddress;
    QString serverAddress;
};

SUpdateSettings ReadUpdateSettings();

// The updater's private folder under the user's cache folder, with a trailing "/".
QString UpdateStagingFolder();
