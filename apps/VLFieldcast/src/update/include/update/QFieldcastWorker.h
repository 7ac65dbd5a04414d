#pragma once

#include <QtCore/QObject>

class QUpdater;

// Lives on the tray's worker thread and runs the archive download there.
class QFieldcastWorker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    void DoDownloadWork(QUpdater* updater);
};
