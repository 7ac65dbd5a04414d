#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSslError>
#include <QString>
#include <QUrl>

#include <QAuthenticator>

#include "JiraReport/HttpRedirection.h"

// A request with its operation and body, carrying the default Accept and User-Agent headers.
class HttpRequest {
public:
    HttpRequest(QNetworkAccessManager::Operation operation, const QNetworkRequest& request);
    HttpRequest(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, const QByteArray& body);

    void SetDefaultHeaders();
    void Referer(const QString& text);
    // The Referer is the path of the request's own URL, without scheme, host or query.
    void RefererToSelf();

    QNetworkAccessManager::Operation m_Operation;
    QNetworkRequest m_Request;
    QByteArray m_Body;
};

// One part of a multipart/form-data body: a plain field or a file.
class HttpPart {
public:
    HttpPart(const QString& name, const QString& value);
    HttpPart(const QString& name, const QString& fileName, QByteArray data);

    void AppendPart(QByteArray& body) const;

    QString m_Disposition;
    QString m_ContentType;
    QByteArray m_Data;
};

// The parts of a multipart/form-data body, written in the order they were added.
class HttpMultiPart {
public:
    static const char* const kBoundary;

    void append(const HttpPart& part) { m_Parts.append(part); }
    // Puts the body and its Content-Type and Content-Length headers into the request.
    void WriteToRequest(HttpRequest& request) const;

private:
    // The fixed boundary, or a new one drawn while it occurs in a part.
    QByteArray Boundary() const;

    QList<HttpPart> m_Parts;
};

// Cookie jars whose whole cookie list their users can read.
class PublicCookie : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::QNetworkCookieJar;
};

class PublicCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::allCookies;
    using QNetworkCookieJar::QNetworkCookieJar;
};

// Builds requests with the default headers and runs one at a time with a 15 s time-out.
class QHttpHandler : public QObject {
    Q_OBJECT
public:
    explicit QHttpHandler(bool acceptSslErrors);

    HttpRequest CreateRequestGet(const QUrl& url) const;
    HttpRequest CreateRequestPost(const QUrl& url, const QByteArray& body) const;
    // Sends the request and waits for its answer or 15000 ms; code is the network error, -1 on
    // a time-out. Redirections are followed on the request's server only, at most 10.
    void ProcessRequest(HttpRequest& request, QString& text, int& code);
    QList<QNetworkCookie> Cookies() const;

signals:
    void signalFinished();

private slots:
    void slotAuthenticationRequired(QNetworkReply* reply, QAuthenticator* authenticator);
    void slotSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);
    void slotFinished(QNetworkReply* reply);
    void slotDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    QNetworkReply* Send(HttpRequest& request);

    bool m_AcceptSslErrors;
    QNetworkAccessManager m_Manager;
    PublicCookieJar* m_Jar;
    QString m_Text;
    QNetworkReply* m_CurrentReply = nullptr;
    HttpRedirection m_Redirection;
    bool m_Success = false;
    int m_ErrorCode = 0;
};

// The body as Latin-1 text up to its first zero byte.
QString BodyText(const QByteArray& body);
