#pragma once

#include <QUrl>

// The redirections one request may follow: on the server it was sent to (same scheme, host and
// port) only, at most 10 in a row.
class HttpRedirection {
public:
    static constexpr int kMaxRedirections = 10;

    static bool SameServer(const QUrl& a, const QUrl& b);

    // Starts counting for a new request.
    void Reset() { m_Count = 0; }
    // The target resolved against the URL of the answer that named it, or an empty URL when it
    // may not be followed.
    QUrl Next(const QUrl& from, const QUrl& target);
    // Whether the last refusal was for the number of redirections.
    bool TooMany() const { return m_Count > kMaxRedirections; }

private:
    int m_Count = 0;
};
