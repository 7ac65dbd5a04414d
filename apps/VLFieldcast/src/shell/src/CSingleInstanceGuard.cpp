#include "shell/CSingleInstanceGuard.h"

#include "CUserSegment.h"
#include "CUserSemaphore.h"
#include "shell/ShellFolders.h"

#include <unistd.h>

namespace {

const QString kSemaphoreKey = QStringLiteral("C6009068-1855-44DD-91CA-9CBB3CDF5824");
const QString kSegmentKey = QStringLiteral("88C6C8E1-478F-4D3B-B126-01571359C901");
// Another instance holds the semaphore only for a few system calls.
const int kSemaphoreWaitMs = 5000;

// Without a runtime folder there is no key file, and the guard runs without its objects.
QString KeyFile(const QString& key)
{
    const QString folder = RuntimeFolder();
    return folder.isEmpty() ? QString() : folder + key + QStringLiteral("-") + QString::number(getuid());
}

} // namespace

CSingleInstanceGuard::CSingleInstanceGuard() : m_Semaphore(std::make_unique<CUserSemaphore>(KeyFile(kSemaphoreKey))) {}

CSingleInstanceGuard::~CSingleInstanceGuard() = default;

bool CSingleInstanceGuard::IsAnotherInstanceRunning()
{
    // Past the wait the check goes on alone: an instance of this user that stopped while holding
    // the semaphore holds up a start, but does not stop it.
    const bool serialised = m_Semaphore->Acquire(kSemaphoreWaitMs);
    {
        // The last detach releases a segment that no live process holds any more.
        CUserSegment probe(KeyFile(kSegmentKey));
        probe.Attach();
    }
    m_SharedMemory = std::make_unique<CUserSegment>(KeyFile(kSegmentKey));
    const bool running = m_SharedMemory->Attach();
    if (!running)
        m_SharedMemory->Create();
    if (serialised)
        m_Semaphore->Release();
    return running;
}
