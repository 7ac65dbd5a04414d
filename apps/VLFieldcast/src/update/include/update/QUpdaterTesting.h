#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

class QUpdater;

// Test seams, built into the test-only library fieldcast_update_testing, never into the program.
struct SUpdaterTestAccess {
    // The time the feed request may take before the check fails.
    static void SetFeedTimeout(QUpdater& updater, int milliseconds);
    // The Ed25519 key (32 raw bytes) that this updater checks archives against.
    static void SetSigningKey(QUpdater& updater, const QByteArray& rawPublicKey);
    // The largest archive this updater downloads.
    static void SetMaxArchiveBytes(QUpdater& updater, qint64 bytes);
    // The program run in place of the system's tar, and the time all its runs of one
    // installation may take together.
    static void SetTar(QUpdater& updater, const QString& program, int installTimeoutMs);
};
