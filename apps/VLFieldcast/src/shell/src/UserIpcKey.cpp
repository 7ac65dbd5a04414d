/*
 * Turns a key file into a System V key and tells whether an IPC object belongs wholly to this
 * user.
 */
#include "UserIpcKey.h"

#include <fcntl.h>
#include <unistd.h>

#include <QtCore/QFile>

key_t UserIpcKey(const QString& keyFile)
{
    const QByteArray path = QFile::encodeName(keyFile);
    // O_NOFOLLOW makes a symbolic link at the path fail the open, giving -1.
    const int fd = open(path.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    close(fd);
    return ftok(path.constData(), 'Q');
}

bool IsOwnIpcObject(const ipc_perm& permissions) { return permissions.uid == getuid() && permissions.cuid == getuid(); }
