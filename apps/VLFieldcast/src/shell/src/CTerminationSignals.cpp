/*
 * Turns SIGTERM and SIGINT into a Qt signal through a self-pipe: the handler only writes the
 * signal number as one byte into a non-blocking pipe, and a notifier on the read end runs
 * OnReadable in the event loop. The global write end is shared by handler and object, and is
 * non-negative only while an object lives.
 */
#include "shell/CTerminationSignals.h"

#include <QtCore/QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

volatile sig_atomic_t g_WriteEnd = -1;

void OnSignal(int signalNumber)
{
    // write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (g_WriteEnd >= 0 && write(g_WriteEnd, &byte, 1) < 0) {
        // A full pipe already holds a request.
    }
    errno = savedErrno;
}

void Install(int signalNumber, struct sigaction& previous)
{
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, &previous);
}

} // namespace

CTerminationSignals::CTerminationSignals(QObject* parent) : QObject(parent)
{
    if (g_WriteEnd >= 0)
        throw std::logic_error("termination signals already handled");
    if (pipe2(m_Pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("pipe2 failed");
    g_WriteEnd = m_Pipe[1];
    m_Notifier = std::make_unique<QSocketNotifier>(m_Pipe[0], QSocketNotifier::Read);
    connect(m_Notifier.get(), &QSocketNotifier::activated, this, &CTerminationSignals::OnReadable);
    Install(SIGTERM, m_PreviousTerm);
    Install(SIGINT, m_PreviousInt);
}

CTerminationSignals::~CTerminationSignals()
{
    // Handlers are restored and the write end cleared before anything closes, so a late signal
    // never writes into a closed or reused descriptor; the notifier goes before the descriptor it
    // watches.
    sigaction(SIGTERM, &m_PreviousTerm, nullptr);
    sigaction(SIGINT, &m_PreviousInt, nullptr);
    g_WriteEnd = -1;
    m_Notifier.reset();
    close(m_Pipe[0]);
    close(m_Pipe[1]);
}

void CTerminationSignals::OnReadable()
{
    unsigned char byte = 0;
    const ssize_t got = read(m_Pipe[0], &byte, 1);
    if (got != 1 || m_Reported)
        return;
    m_Reported = true;
    emit Requested(byte);
}
