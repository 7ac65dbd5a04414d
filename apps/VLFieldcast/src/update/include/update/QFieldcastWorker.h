#pragma once

#include <QtCore/QObject>

class QUpdater;

// Lives on the tray's worker thread and runs the archive download and the installation there.
class QFieldcastWorker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void DoDownloadWork(QUpdater* updater);
    // Unpacks the archive and starts VLUpdater, away from the GUI thread.
    void DoInstallWork(QUpdater* updater);
};
