#pragma once

#include <QtCore/QUrl>

// An address the updater may fetch from: HTTPS with a host, or plain HTTP to a loopback address.
bool IsAllowedUpdateAddress(const QUrl& url);

// True when the address lies on the update server: same scheme, host and port, and a path at or
// below the server's path.
bool IsOnUpdateServer(const QUrl& url, const QUrl& server);

// The detached signature's address: the archive's path with ".sig" appended.
QUrl SignatureAddress(const QUrl& archive);
