/*
 * Gives tests direct access to a QUpdater's private feed timeout, signing key, archive size limit,
 * tar program and install bound, so a test can shorten waits or swap in its own key and scripts.
 */
#include "update/QUpdaterTesting.h"

#include "update/QUpdater.h"

void SUpdaterTestAccess::SetFeedTimeout(QUpdater& updater, int milliseconds)
{
    updater.m_FeedTimer.setInterval(milliseconds);
}

void SUpdaterTestAccess::SetSigningKey(QUpdater& updater, const QByteArray& rawPublicKey)
{
    updater.m_SigningKey = rawPublicKey;
}

void SUpdaterTestAccess::SetMaxArchiveBytes(QUpdater& updater, qint64 bytes) { updater.m_MaxArchiveBytes = bytes; }

// The program and its time bound are set together because the bound covers all of that program's
// runs during one installation.
void SUpdaterTestAccess::SetTar(QUpdater& updater, const QString& program, int installTimeoutMs)
{
    updater.m_TarProgram = program;
    updater.m_InstallTimeoutMs = installTimeoutMs;
}
