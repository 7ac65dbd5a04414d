#pragma once

#include <QtCore/QObject>

#include <signal.h>

#include <memory>

class QSocketNotifier;

// Turns SIGTERM and SIGINT into the signal Requested() on the main thread, once; the handlers
// only write a byte to a pipe. One object at a time; the previous handlers come back when it is
// destroyed.
class CTerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit CTerminationSignals(QObject* parent = nullptr);
    ~CTerminationSignals() override;

    // True once Requested was emitted.
    bool WasRequested() const { return m_Reported; }

signals:
    void Requested(int signalNumber);

private:
    void OnReadable();

    int m_Pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_Notifier;
    struct sigaction m_PreviousTerm {};
    struct sigaction m_PreviousInt {};
    bool m_Reported = false;
};
