/*
 * Decides whether a redirection target may be followed. Next resolves the target against the
 * answering URL, counts the hop and accepts it only on the same server. SameServer compares the
 * scheme, the host without regard to case, and the port, with 443 and 80 as the defaults.
 */
#include "JiraReport/HttpRedirection.h"

namespace {

int PortOf(const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }

} // namespace

bool HttpRedirection::SameServer(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && PortOf(a) == PortOf(b);
}

QUrl HttpRedirection::Next(const QUrl& from, const QUrl& target)
{
    const QUrl next = from.resolved(target);
    // The count rises before the checks, so the 11th call fails and TooMany becomes true. A change
    // of scheme, such as HTTPS to HTTP, is refused like a change of host.
    if (++m_Count > kMaxRedirections || !next.isValid() || !SameServer(next, from))
        return QUrl();
    return next;
}
