#pragma once

#include <QtCore/QString>

#include <sys/types.h>

// A one-byte System V shared-memory segment of this user on the key of a file. One that another
// user made on the key is not used. Destroying the handle detaches it, and the last detach
// removes the segment, also one that a process left attached when it ended.
class CUserSegment {
public:
    explicit CUserSegment(const QString& keyFile);
    ~CUserSegment();
    CUserSegment(const CUserSegment&) = delete;
    CUserSegment& operator=(const CUserSegment&) = delete;

    // Attaches to this user's segment of the key; false when there is none.
    bool Attach();
    // Makes the segment and attaches to it; false when it cannot be made (it exists already).
    bool Create();

private:
    bool AttachTo(int id);

    key_t m_Key;
    int m_Id = -1;
    void* m_Address = nullptr;
};
