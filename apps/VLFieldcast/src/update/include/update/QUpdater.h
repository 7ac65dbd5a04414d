#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtNetwork/QNetworkAccessManager>

#include <atomic>
#include <mutex>

class QFileDownloader;
class QNetworkReply;

class QAbstructUpdater : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
};

// Checks the update feed, downloads the offered archive with its detached signature into the
// updater's private folder, checks the signature as soon as both arrived (a download that fails the
// check leaves nothing), checks it again, unpacks the archive and starts VLUpdater.
// Lives on the main thread; only DownloadInstaller runs on the worker thread.
class QUpdater : public QAbstructUpdater {
    Q_OBJECT

public:
    struct SServerInfo {
        bool received = false;
        QString force_update_version;
        QString force_update_text;
        QString force_update_url;
        QString suggest_update_version;
        QString suggest_update_text;
        QString suggest_update_url;
        QString release_notes;
    };

    // A feed beyond these limits is refused unread: real ones are a few hundred bytes, three levels
    // deep (markup in the texts may add a few).
    static constexpr int kMaxFeedBytes = 64 * 1024;
    static constexpr int kMaxFeedDepth = 8;

    QUpdater(const QString& productName, const QString& currentVersion, const QString& feedAddress,
             const QString& archiveName, QObject* parent = nullptr);
    // The worker thread must have ended (or never run a download) by now.
    ~QUpdater() override;

    // Archives are fetched only from below this address.
    void SetServerAddress(const QString& address);
    // The private folder that receives the archive and its unpacked files; ends with a separator.
    void SetTargetDir(const QString& folder);
    QString TargetDir() const { return m_TargetDir; }

    void CheckUpdate();
    // On the worker thread, which must run an event loop.
    void DownloadInstaller();
    // True when VLUpdater was started; otherwise error("Start installer failed") was emitted. Blocks
    // while tar runs (30000 ms for all its runs at most): the update flow calls it on the worker
    // thread.
    bool StartInstaller();
    // From any thread: an installation that runs now or later ends at once, failed.
    void CancelInstall() { m_InstallCancelled = true; }
    // On the worker thread as it ends: drops the downloader that belongs to it.
    void ReleaseDownloader();
    // Removes the downloaded archive and its signature; not while a download runs.
    void DiscardDownload();

    static bool IsVersionLower(const QString& a, const QString& b);
    // Throws std::runtime_error "Error parcing xml (...)" on a document that is not well-formed.
    static void ParseConfig(const QByteArray& document, QString& forceVersion, QString& forceText, QString& forceUrl,
                            QString& suggestVersion, QString& suggestText, QString& suggestUrl, QString& releaseNotes);

    const SServerInfo& ServerInfo() const { return m_ServerInfo; }

signals:
    void checkUpdateFinished(QString available_version, QString release_notes, bool is_forced);
    void downloadInstallerFinished();
    void startInstallerFinished();
    void downloadProgress(qint64 current, qint64 total);
    void error(QString err_message);

public slots:
    void OnAbortDownloading();
    void setConfigInfo(QString force_update_version, QString force_update_text, QString force_update_url,
                       QString suggest_update_version, QString suggest_update_text, QString suggest_update_url,
                       QString release_notes);
    void terminateDownloadingByTimeout();
    void downloadConfigFinished(QNetworkReply* reply);

private:
    friend struct SUpdaterTestAccess;

    QString SignaturePath() const;
    QUrl OfferedArchive() const;
    void RefuseFeed(const QString& text);
    void ReportErrorLater(const QString& text);
    void OnArchiveStored(QFileDownloader* downloader);
    void OnSignatureStored();
    bool VerifyArchive(QString* why) const;
    bool Install(QString* why);

    QString m_ProductName;
    QString m_CurrentVersion;
    QString m_ArchiveName;
    QString m_FeedAddress;
    QString m_ArchivePath;
    QString m_TargetDir;
    QUrl m_Server;
    QByteArray m_SigningKey;
    qint64 m_MaxArchiveBytes;
    QString m_TarProgram; // empty: the system's
    int m_InstallTimeoutMs;
    std::atomic<bool> m_InstallCancelled{false};
    SServerInfo m_ServerInfo;
    std::mutex m_DownloaderLock; // m_Downloader is set on the worker thread, read by aborts
    QFileDownloader* m_Downloader = nullptr;
    std::atomic<bool> m_AbortRequested{false};
    bool m_ForcedIsNewer = false;
    bool m_SuggestedIsNewer = false;
    QNetworkAccessManager m_Network;
    QNetworkReply* m_FeedReply = nullptr;
    QByteArray m_FeedBody; // what the pending feed reply has delivered so far
    QTimer m_FeedTimer;
};
