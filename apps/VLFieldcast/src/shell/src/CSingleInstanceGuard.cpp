#include "shell/CSingleInstanceGuard.h"

#include <unistd.h>

namespace {

const QString kSemaphoreKey = QStringLiteral("C6009068-1855-44DD-91CA-9CBB3CDF5824");
const QString kSegmentKey = QStringLiteral("88C6C8E1-478F-4D3B-B126-01571359C901");

QString UserKey(const QString& key) { return key + QStringLiteral("-") + QString::number(getuid()); }

} // namespace

CSingleInstanceGuard::CSingleInstanceGuard() : m_Semaphore(UserKey(kSemaphoreKey), 1, QSystemSemaphore::Open) {}

CSingleInstanceGuard::~CSingleInstanceGuard() = default;

bool CSingleInstanceGuard::IsAnotherInstanceRunning()
{
    m_Semaphore.acquire();
    {
        // The last detach releases a segment that no live process holds any more.
        QSharedMemory probe(UserKey(kSegmentKey));
        probe.attach(QSharedMemory::ReadWrite);
    }
    m_SharedMemory = std::make_unique<QSharedMemory>(UserKey(kSegmentKey));
    const bool running = m_SharedMemory->attach(QSharedMemory::ReadWrite);
    if (!running)
        m_SharedMemory->create(1, QSharedMemory::ReadWrite);
    m_Semaphore.release();
    return running;
}
