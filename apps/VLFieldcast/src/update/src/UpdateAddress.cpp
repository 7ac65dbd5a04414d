/*
 * Decides which URLs the updater may contact, and whether an address stays under the configured
 * server prefix, by comparing scheme, host, effective port and percent-encoded path.
 */
#include "UpdateAddress.h"

#include <QtNetwork/QHostAddress>

namespace {
int PortOf(const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }
} // namespace

bool IsAllowedUpdateAddress(const QUrl& url)
{
    if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // Plain HTTP only to this machine, named by address (a name could resolve elsewhere).
    const QHostAddress host(url.host());
    return url.scheme() == QLatin1String("http") && !host.isNull() && host.isLoopback();
}

bool IsOnUpdateServer(const QUrl& url, const QUrl& server)
{
    if (!IsAllowedUpdateAddress(url) || !IsAllowedUpdateAddress(server))
        return false;
    if (url.scheme() != server.scheme() || url.host().compare(server.host(), Qt::CaseInsensitive) != 0 ||
        PortOf(url) != PortOf(server))
        return false;
    QString base = server.path(QUrl::FullyEncoded);
    // The trailing slash keeps server path /a from matching /ab/file.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString path = url.path(QUrl::FullyEncoded);
    // A ".." segment is refused even when it would stay under the base.
    return path.startsWith(base) && !path.contains(QLatin1String("/../")) && !path.endsWith(QLatin1String("/.."));
}

QUrl SignatureAddress(const QUrl& archive)
{
    QUrl signature = archive;
    // StrictMode makes an invalid resulting path leave the URL invalid.
    signature.setPath(archive.path(QUrl::FullyEncoded) + QLatin1String(".sig"), QUrl::StrictMode);
    return signature;
}
