/*
 * Builds and sends HTTP requests for the reporter. An HttpRequest carries the operation, the Qt
 * request with default headers, and the body. HttpMultiPart turns HttpParts into a
 * multipart/form-data body with a boundary that occurs in none of the parts. QHttpHandler sends
 * one request through its own manager and cookie jar and waits for it in a nested loop for at most
 * 15 s. Redirections on the same server are followed, and the final code and text are left in
 * m_ErrorCode and m_Text for ProcessRequest to return.
 */
#include "JiraReport/HttpHandler.h"

#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>

namespace {

const QByteArray kCrLf("\r\n");

} // namespace

// Reads the answer as Latin-1 up to the first NUL byte; a body without NUL is taken whole.
QString BodyText(const QByteArray& body)
{
    const int zero = body.indexOf('\0');
    return QString::fromLatin1(zero < 0 ? body : body.left(zero));
}

HttpRequest::HttpRequest(QNetworkAccessManager::Operation operation, const QNetworkRequest& request)
    : HttpRequest(operation, request, QByteArray())
{
}

HttpRequest::HttpRequest(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                         const QByteArray& body)
    : m_Operation(operation), m_Request(request), m_Body(body)
{
    // Every constructed request gets the Accept and User-Agent headers, overwriting any already
    // set on the passed request.
    SetDefaultHeaders();
}

void HttpRequest::SetDefaultHeaders()
{
    m_Request.setRawHeader("Accept", "*/*");
    m_Request.setRawHeader("User-Agent", "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; en)");
}

void HttpRequest::Referer(const QString& text) { m_Request.setRawHeader("Referer", text.toLocal8Bit()); }

// Uses only the path of the request's own URL, with no scheme, host or query.
void HttpRequest::RefererToSelf() { Referer(m_Request.url().path()); }

HttpPart::HttpPart(const QString& name, const QString& value)
    : m_Disposition(QStringLiteral("Content-Disposition: form-data; name=\"%1\"").arg(name)),
      m_Data(value.toLocal8Bit())
{
}

HttpPart::HttpPart(const QString& name, const QString& fileName, QByteArray data)
    : m_Disposition(QStringLiteral("Content-Disposition: form-data; name=\"%1\"; filename=\"%2\"").arg(name, fileName)),
      m_ContentType(QStringLiteral("Content-Type: application/octet-stream")), m_Data(std::move(data))
{
}

// Writes one part: the disposition line, the content type line for file parts only, a blank line,
// then the data and a closing CRLF.
void HttpPart::AppendPart(QByteArray& body) const
{
    body += m_Disposition.toLatin1() + kCrLf;
    if (!m_ContentType.isEmpty())
        body += m_ContentType.toLatin1() + kCrLf;
    body += kCrLf;
    body += m_Data;
    body += kCrLf;
}

const char* const HttpMultiPart::kBoundary = "--MULTI-PARTS-FORM-DATA-BOUNDARY";

// Starts from the fixed boundary and, while it appears in any part's data or disposition, tries
// the fixed text plus "-" and a random 64-bit hex number.
QByteArray HttpMultiPart::Boundary() const
{
    const auto occurs = [this](const QByteArray& boundary) {
        for (const HttpPart& part : m_Parts) {
            if (part.m_Data.contains(boundary) || part.m_Disposition.toLatin1().contains(boundary))
                return true;
        }
        return false;
    };
    QByteArray boundary(kBoundary);
    while (occurs(boundary))
        boundary = kBoundary + QByteArray("-") + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    return boundary;
}

// The body is each part preceded by "--boundary" and ends with "--boundary--". Content-Length is
// set from the finished body, so parts must all be appended before this call.
void HttpMultiPart::WriteToRequest(HttpRequest& request) const
{
    const QByteArray boundary = Boundary();
    QByteArray body;
    for (const HttpPart& part : m_Parts) {
        body += "--" + boundary + kCrLf;
        part.AppendPart(body);
    }
    body += "--" + boundary + "--" + kCrLf;
    request.m_Body = body;
    request.m_Request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.m_Request.setRawHeader("Content-Length", QByteArray::number(body.size()));
}

QHttpHandler::QHttpHandler(bool acceptSslErrors) : m_AcceptSslErrors(acceptSslErrors), m_Jar(new PublicCookieJar)
{
    connect(&m_Manager, &QNetworkAccessManager::finished, this, &QHttpHandler::slotFinished);
    connect(&m_Manager, &QNetworkAccessManager::authenticationRequired, this,
            &QHttpHandler::slotAuthenticationRequired);
    connect(&m_Manager, &QNetworkAccessManager::sslErrors, this, &QHttpHandler::slotSslErrors);
    m_Manager.setCookieJar(m_Jar);
}

HttpRequest QHttpHandler::CreateRequestGet(const QUrl& url) const
{
    return HttpRequest(QNetworkAccessManager::GetOperation, QNetworkRequest(url));
}

HttpRequest QHttpHandler::CreateRequestPost(const QUrl& url, const QByteArray& body) const
{
    return HttpRequest(QNetworkAccessManager::PostOperation, QNetworkRequest(url), body);
}

// Head, put, post and delete go to their own manager calls; any other operation is sent as GET.
QNetworkReply* QHttpHandler::Send(HttpRequest& request)
{
    switch (request.m_Operation) {
    case QNetworkAccessManager::HeadOperation:
        return m_Manager.head(request.m_Request);
    case QNetworkAccessManager::PutOperation:
        return m_Manager.put(request.m_Request, request.m_Body);
    case QNetworkAccessManager::PostOperation:
        // Only a POST with no Content-Type of its own gets the form-urlencoded type.
        if (!request.m_Request.hasRawHeader("Content-Type"))
            request.m_Request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        return m_Manager.post(request.m_Request, request.m_Body);
    case QNetworkAccessManager::DeleteOperation:
        return m_Manager.deleteResource(request.m_Request);
    default:
        return m_Manager.get(request.m_Request);
    }
}

// One 15 s single-shot timer bounds the whole exchange, redirections included. The loop quits on
// signalFinished or on the timeout, and the timer is still active only when the answer came first.
void QHttpHandler::ProcessRequest(HttpRequest& request, QString& text, int& code)
{
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(this, &QHttpHandler::signalFinished, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Resetting here gives each ProcessRequest call its own allowance of 10 redirections.
    m_Redirection.Reset();
    m_CurrentReply = Send(request);
    timer.start(15000);
    loop.exec();
    if (!timer.isActive()) {
        code = -1;
        // m_CurrentReply may by now be a followed redirection, so the request in flight is what
        // gets aborted.
        m_CurrentReply->abort();
        text = QStringLiteral("TCP Timeout of 15000ms");
        return;
    }
    code = m_ErrorCode;
    text = m_Text;
}

QList<QNetworkCookie> QHttpHandler::Cookies() const { return m_Jar->allCookies(); }

void QHttpHandler::slotAuthenticationRequired(QNetworkReply*, QAuthenticator*)
{
    m_Text = QStringLiteral("No Authentication Data Available.");
}

void QHttpHandler::slotSslErrors(QNetworkReply* reply, const QList<QSslError>& errors)
{
    // When errors are accepted, the handshake goes on despite them; otherwise the failure is noted
    // and the reply ends with an error.
    if (m_AcceptSslErrors) {
        reply->ignoreSslErrors(errors);
        return;
    }
    m_Text = QStringLiteral("SSL Error");
    m_Success = false;
}

void QHttpHandler::slotFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    // Next counts every hop, so a chain of more than 10 is refused even on the same server.
    if (!target.isEmpty() && target.isValid()) {
        const QUrl next = m_Redirection.Next(reply->url(), target);
        if (!next.isEmpty()) {
            // The followed request is a plain GET without the original body or the default
            // headers.
            QNetworkReply* followed = m_Manager.get(QNetworkRequest(next));
            if (reply == m_CurrentReply)
                m_CurrentReply = followed;
            return;
        }
        // TooMany separates a refusal for the count from one for leaving the server.
        m_ErrorCode =
            m_Redirection.TooMany() ? QNetworkReply::TooManyRedirectsError : QNetworkReply::InsecureRedirectError;
        m_Success = false;
        m_Text = QStringLiteral("Redirection refused: %1").arg(reply->url().resolved(target).toString());
        emit signalFinished();
        return;
    }
    m_ErrorCode = reply->error();
    const QString body = BodyText(reply->readAll());
    m_Success = reply->error() == QNetworkReply::NoError;
    // On failure with an empty body, Qt's error string is the text instead.
    m_Text = m_Success || !body.isEmpty() ? body : reply->errorString();
    emit signalFinished();
}

void QHttpHandler::slotDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (bytesReceived != bytesTotal && m_CurrentReply)
        m_CurrentReply->abort();
}
