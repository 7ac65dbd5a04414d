#pragma once

#include <QtCore/QtGlobal>

// Names of what an update puts in the updater's folder.
inline constexpr char kUpdateArchiveName[] = "Update.tar.gz";
inline constexpr char kUpdateSignatureName[] = "Update.tar.gz.sig";
inline constexpr char kUpdaterProgramName[] = "VLUpdater";
inline constexpr char kUpdateBundleName[] = "Update.app";

// The largest update archive that is downloaded or checked.
inline constexpr qint64 kMaxUpdateArchiveBytes = qint64(512) << 20;
