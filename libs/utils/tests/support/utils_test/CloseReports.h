#pragma once

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QProcess>
#include <QtCore/QString>

namespace utils_test {

// The "CLOSED <path> <bytes>" lines that a loopback test server (tests/support/loopback_http_server.py)
// prints when a client closes a connection it holds open.
class CCloseReports {
public:
    // The body bytes sent on each connection for the path (with its query, from "/") that the client
    // closed, in the order of the closes; reads what the server printed so far.
    QList<qint64> For(QProcess& server, const QString& path)
    {
        while (server.canReadLine()) {
            const QList<QByteArray> report = server.readLine().trimmed().split(' ');
            if (report.size() == 3 && report.at(0) == "CLOSED")
                m_Closed.append({QString::fromUtf8(report.at(1)), report.at(2).toLongLong()});
        }
        QList<qint64> sent;
        for (const auto& closed : m_Closed)
            if (closed.first == path)
                sent.append(closed.second);
        return sent;
    }

private:
    QList<QPair<QString, qint64>> m_Closed;
};

} // namespace utils_test
