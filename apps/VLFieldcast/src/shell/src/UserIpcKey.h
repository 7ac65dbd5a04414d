#pragma once

#include <sys/ipc.h>

#include <QtCore/QString>

// A System V key made of a file, which is created (mode 0600) when missing; -1 when there is none.
key_t UserIpcKey(const QString& keyFile);

// True when this user both made and owns the object: one that another user made under the same
// key is never used.
bool IsOwnIpcObject(const ipc_perm& permissions);
