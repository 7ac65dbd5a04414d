#pragma once

#include <QtCore/QByteArray>

class QUpdater;

// Test seams, built into the test-only library fieldcast_update_testing, never into the program.
struct SUpdaterTestAccess {
    // The time the feed request may take before the check fails.
    static void SetFeedTimeout(QUpdater& updater, int milliseconds);
    // The Ed25519 key (32 raw bytes) that this updater checks archives against.
    static void SetSigningKey(QUpdater& updater, const QByteArray& rawPublicKey);
    // The largest archive this updater downloads.
    static void SetMaxArchiveBytes(QUpdater& updater, qint64 bytes);
};
