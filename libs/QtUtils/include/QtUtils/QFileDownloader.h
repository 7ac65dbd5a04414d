#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtNetwork/QNetworkAccessManager>

#include <memory>

class QNetworkReply;
class QSaveFile;
class QUrl;

// One HTTP download at a time into a file, with an inactivity time-out. The body streams through a
// bounded read window into a temporary file beside the target, which takes the target's name only
// when the whole body of a 200 answer has arrived; the network is held back while the file is
// written. A body over the size limit is refused as soon as it is announced or arrives, and nothing
// is kept.
// Exactly one of finished() or error(QString) follows each Download, unless another Download starts
// before it is reported: the new one then drops the earlier transfer and its outcome, whether it
// was still running or had ended by Abort() with its error() still to come.
// error() is emitted from the event loop, never inside the reply's abort(): an aborted transfer's
// connection is being dropped by then, and the receiver may run an event loop of its own (a modal box).
class QFileDownloader : public QObject {
    Q_OBJECT

public:
    explicit QFileDownloader(QObject* parent = nullptr);
    ~QFileDownloader() override;

    // For the downloads that follow; 0 (the default) sets no limit.
    void SetMaxBytes(qint64 maxBytes) { m_MaxBytes = maxBytes; }
    void Download(const QUrl& url, const QString& targetPath, int timeoutMs);
    void Abort();

signals:
    void error(const QString& message);
    void finished();
    void downloadProgress(qint64 received, qint64 total);

protected slots:
    void replyFinished();
    void OnDownloadProgress(qint64 received, qint64 total);

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void TakeBody();

private:
    enum class EFileState { None, Open, OpenFailed, WriteFailed, TooLarge };

    bool OpenTarget();
    bool WithinLimit(const QNetworkReply& reply, qint64 more) const;
    void DropBody(QNetworkReply& reply);
    void StopTimer();
    QString Finish(QNetworkReply& reply);
    void ReportPendingError();

    QNetworkAccessManager m_Manager;
    QNetworkReply* m_Reply = nullptr;
    QString m_TargetPath;
    int m_TimeoutTimer = 0;
    int m_Timeout = 0;
    qint64 m_MaxBytes = 0;
    qint64 m_Written = 0;
    QByteArray m_Piece; // what is read of the body on its way to the file
    std::unique_ptr<QSaveFile> m_File;
    EFileState m_FileState = EFileState::None;
    bool m_Aborted = false; // by Abort or the time-out: the answer counts as having no status
    QString m_PendingError; // the failure of the last transfer, not yet reported
};
