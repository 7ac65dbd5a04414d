/*
 * Wraps one System V segment handle: Attach opens only an existing segment this user made, Create
 * makes a fresh one exclusively, and both end in AttachTo, which records the id and address.
 */
#include "CUserSegment.h"

#include "UserIpcKey.h"

#include <sys/shm.h>

CUserSegment::CUserSegment(const QString& keyFile) : m_Key(UserIpcKey(keyFile)) {}

CUserSegment::~CUserSegment()
{
    if (!m_Address)
        return;
    shmdt(m_Address);
    shmid_ds status{};
    // At zero attachments the segment is removed, so a handle that attaches and lets go clears a
    // segment whose holders have all ended, even by crashing.
    if (shmctl(m_Id, IPC_STAT, &status) == 0 && status.shm_nattch == 0)
        shmctl(m_Id, IPC_RMID, nullptr);
}

bool CUserSegment::Attach()
{
    if (m_Key == -1 || m_Address)
        return false;
    const int id = shmget(m_Key, 0, 0600);
    shmid_ds status{};
    return id >= 0 && shmctl(id, IPC_STAT, &status) == 0 && IsOwnIpcObject(status.shm_perm) && AttachTo(id);
}

bool CUserSegment::Create()
{
    if (m_Key == -1 || m_Address)
        return false;
    const int id = shmget(m_Key, 1, IPC_CREAT | IPC_EXCL | 0600);
    return id >= 0 && AttachTo(id);
}

bool CUserSegment::AttachTo(int id)
{
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1))
        return false;
    m_Id = id;
    m_Address = address;
    return true;
}
