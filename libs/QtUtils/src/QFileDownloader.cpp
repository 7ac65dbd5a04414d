#include "QtUtils/QFileDownloader.h"

#include <QtCore/QSaveFile>
#include <QtCore/QTimerEvent>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <utility>

namespace {
// What the reply may hold before the network is held back: the body streams through this window
// to the file, so a large body costs no memory of its own.
constexpr qint64 kReadWindowBytes = qint64(1) << 20;
// The window is emptied through one buffer of this size, made once: a piece read into a block of
// its own would cost fresh pages each time.
constexpr int kPieceBytes = 256 * 1024;
} // namespace

QFileDownloader::QFileDownloader(QObject* parent) : QObject(parent), m_Piece(kPieceBytes, Qt::Uninitialized) {}

QFileDownloader::~QFileDownloader()
{
    StopTimer();
    if (m_Reply) {
        m_Reply->disconnect(this);
        delete m_Reply;
        m_Reply = nullptr;
    }
}

void QFileDownloader::Download(const QUrl& url, const QString& targetPath, int timeoutMs)
{
    if (m_Reply) { // a caller that did not wait: the old transfer is dropped without an outcome
        m_Reply->disconnect(this);
        m_Reply->abort();
        m_Reply->deleteLater();
        m_Reply = nullptr;
    }
    m_TargetPath = targetPath;
    m_Timeout = timeoutMs;
    m_File.reset();
    m_FileState = EFileState::None;
    m_Written = 0;
    m_Aborted = false;
    m_PendingError.clear(); // the failure of a transfer that is no longer waited for
    m_Reply = m_Manager.get(QNetworkRequest(url));
    m_Reply->setReadBufferSize(kReadWindowBytes);
    connect(m_Reply, &QNetworkReply::metaDataChanged, this, &QFileDownloader::TakeBody);
    connect(m_Reply, &QNetworkReply::finished, this, &QFileDownloader::replyFinished);
    connect(m_Reply, &QNetworkReply::downloadProgress, this, &QFileDownloader::OnDownloadProgress);
    connect(m_Reply, &QNetworkReply::downloadProgress, this, &QFileDownloader::downloadProgress);
    connect(m_Reply, &QNetworkReply::readyRead, this, &QFileDownloader::TakeBody);
    StopTimer();
    m_TimeoutTimer = startTimer(m_Timeout);
}

void QFileDownloader::Abort()
{
    if (!m_Reply)
        return;
    m_Aborted = true;
    m_Reply->abort();
}

void QFileDownloader::StopTimer()
{
    if (m_TimeoutTimer != 0)
        killTimer(m_TimeoutTimer);
    m_TimeoutTimer = 0;
}

void QFileDownloader::OnDownloadProgress(qint64, qint64)
{
    StopTimer();
    m_TimeoutTimer = startTimer(m_Timeout);
}

void QFileDownloader::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_TimeoutTimer)
        Abort();
}

bool QFileDownloader::OpenTarget()
{
    if (m_FileState == EFileState::Open)
        return true;
    m_File = std::make_unique<QSaveFile>(m_TargetPath);
    if (!m_File->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_File.reset();
        m_FileState = EFileState::OpenFailed;
        return false;
    }
    m_FileState = EFileState::Open;
    return true;
}

bool QFileDownloader::WithinLimit(const QNetworkReply& reply, qint64 more) const
{
    if (m_MaxBytes <= 0)
        return true;
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    return (!announced.isValid() || announced.toLongLong() <= m_MaxBytes) && m_Written + more <= m_MaxBytes;
}

// Only the body of a 200 answer is kept; it goes to disk as it arrives. Called for the headers too,
// so that a length announced over the limit is refused before any body.
void QFileDownloader::TakeBody()
{
    QNetworkReply* reply = m_Reply;
    if (!reply)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || status.toInt() != 200 || m_FileState == EFileState::OpenFailed ||
        m_FileState == EFileState::WriteFailed || m_FileState == EFileState::TooLarge) {
        DropBody(*reply);
        return;
    }
    if (!WithinLimit(*reply, reply->bytesAvailable())) {
        if (m_File)
            m_File->cancelWriting();
        m_FileState = EFileState::TooLarge;
        reply->abort();
        return;
    }
    if (!OpenTarget()) {
        reply->abort();
        return;
    }
    qint64 piece = 0;
    while ((piece = reply->read(m_Piece.data(), m_Piece.size())) > 0) {
        m_Written += piece;
        if (m_File->write(m_Piece.constData(), piece) != piece) {
            m_FileState = EFileState::WriteFailed;
            m_File->cancelWriting();
            reply->abort();
            return;
        }
    }
}

// What arrived of a body that is not kept frees the window for the rest.
void QFileDownloader::DropBody(QNetworkReply& reply)
{
    while (reply.read(m_Piece.data(), m_Piece.size()) > 0)
        continue;
}

// Returns the error text, or an empty text when the target file is complete.
QString QFileDownloader::Finish(QNetworkReply& reply)
{
    if (m_FileState == EFileState::OpenFailed)
        return tr("Failed to open file \"%1\" for writing").arg(m_TargetPath);
    if (m_FileState == EFileState::WriteFailed)
        return tr("Failed to write file \"%1\" to disk").arg(m_TargetPath);
    if (m_FileState == EFileState::TooLarge)
        return tr("Download larger than %1 bytes").arg(m_MaxBytes);
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || m_Aborted)
        return tr("Invalid http response)");
    if (status.toInt() != 200) {
        const QString reason =
            QString::fromLatin1(reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toByteArray());
        return tr("Invalid http response (%1)").arg(reason);
    }
    if (reply.error() != QNetworkReply::NoError)
        return tr("Network error %1").arg(int(reply.error()));
    TakeBody();
    if (m_FileState == EFileState::None)
        OpenTarget(); // an empty body still makes an empty file
    if (m_FileState == EFileState::OpenFailed)
        return tr("Failed to open file \"%1\" for writing").arg(m_TargetPath);
    if (m_FileState != EFileState::Open || !m_File->commit())
        return tr("Failed to write file \"%1\" to disk").arg(m_TargetPath);
    return QString();
}

void QFileDownloader::replyFinished()
{
    QNetworkReply* reply = m_Reply;
    if (!reply || sender() != reply)
        return;
    reply->deleteLater();
    StopTimer();
    const QString failure = Finish(*reply);
    m_Reply = nullptr;
    m_File.reset(); // an uncommitted temporary file is removed here
    m_FileState = EFileState::None;
    if (failure.isEmpty()) {
        emit finished();
        return;
    }
    // An abort ends here, inside QNetworkReply::abort(), which drops the connection only after this
    // returns.
    m_PendingError = failure;
    QMetaObject::invokeMethod(this, &QFileDownloader::ReportPendingError, Qt::QueuedConnection);
}

void QFileDownloader::ReportPendingError()
{
    if (!m_PendingError.isEmpty())
        emit error(std::exchange(m_PendingError, QString()));
}
