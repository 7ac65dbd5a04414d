/*
 * Runs the updater's download and installation on this worker's thread.
 */
#include "update/QFieldcastWorker.h"

#include "update/QUpdater.h"

void QFieldcastWorker::DoDownloadWork(QUpdater* updater) { updater->DownloadInstaller(); }

void QFieldcastWorker::DoInstallWork(QUpdater* updater) { updater->StartInstaller(); }
