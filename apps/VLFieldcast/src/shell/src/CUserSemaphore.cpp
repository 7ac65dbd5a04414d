/*
 * Opens or makes one per-user System V semaphore on a file's key and takes it with a bounded wait
 * that restarts after signals. SEM_UNDO on take and give makes the kernel undo a hold when the
 * holding process ends.
 */
#include "CUserSemaphore.h"

#include "UserIpcKey.h"

#include <sys/sem.h>

#include <cerrno>
#include <ctime>

namespace {

// The caller defines semctl's fourth argument.
union USemaphoreArgument {
    int value;
    semid_ds* status;
};

bool IsOwnSemaphore(int id)
{
    semid_ds status{};
    USemaphoreArgument argument{};
    argument.status = &status;
    return semctl(id, 0, IPC_STAT, argument) == 0 && IsOwnIpcObject(status.sem_perm);
}

long long NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

} // namespace

CUserSemaphore::CUserSemaphore(const QString& keyFile)
{
    const key_t key = UserIpcKey(keyFile);
    if (key == -1)
        return;
    // Only the process that made the set gives it count 1 and removes it later; a set found
    // existing is used only when this user made and owns it.
    m_Id = semget(key, 1, IPC_CREAT | IPC_EXCL | 0600);
    if (m_Id >= 0) {
        m_Made = true;
        USemaphoreArgument argument{};
        argument.value = 1;
        semctl(m_Id, 0, SETVAL, argument);
        return;
    }
    const int existing = semget(key, 1, 0600);
    if (existing >= 0 && IsOwnSemaphore(existing))
        m_Id = existing;
}

CUserSemaphore::~CUserSemaphore()
{
    if (m_Made)
        semctl(m_Id, 0, IPC_RMID);
}

bool CUserSemaphore::Acquire(int timeoutMs)
{
    if (m_Id < 0)
        return false;
    // Monotonic time keeps the deadline fixed across signals: with 5000 ms, an EINTR after 1200 ms
    // retries with a 3800 ms wait, {3 s, 800000000 ns}.
    const long long deadline = NowMs() + timeoutMs;
    for (;;) {
        const long long left = deadline - NowMs();
        if (left <= 0)
            return false;
        const timespec wait{static_cast<time_t>(left / 1000), static_cast<long>(left % 1000) * 1000000};
        sembuf take{0, -1, SEM_UNDO};
        if (semtimedop(m_Id, &take, 1, &wait) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

void CUserSemaphore::Release()
{
    sembuf give{0, 1, SEM_UNDO};
    semop(m_Id, &give, 1);
}
