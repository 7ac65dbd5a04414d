/*
 * Checks the update feed, downloads the offered archive and its signature, and starts the
 * installer. CheckUpdate fetches the feed through m_Network, capped in size and time, and
 * downloadConfigFinished parses it into m_ServerInfo. setConfigInfo then sets which offer is newer
 * and emits checkUpdateFinished. DownloadInstaller runs next on the worker thread: one
 * QFileDownloader fetches the archive and then its 64-byte signature, the signature is checked,
 * and downloadInstallerFinished is queued to the main thread. StartInstaller checks again, clears
 * the folder except those two files, unpacks with tar, removes them and starts VLUpdater detached.
 * m_Downloader is shared between threads under m_DownloaderLock, while the atomic flags
 * m_AbortRequested and m_InstallCancelled carry aborts from the main thread to the worker thread.
 */
#include "update/QUpdater.h"

#include "QtUtils/QFileDownloader.h"
#include "StagingFolder.h"
#include "UpdateAddress.h"
#include "UpdateArchive.h"
#include "UpdateNames.h"
#include "UpdateSignature.h"
#include "update/CleanUpAfterUpdate.h"

#include <limited_xml/LimitedXml.h>

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtXml/QDomDocument>

#include <stdexcept>
#include <utility>

namespace {
constexpr int kDefaultFeedTimeoutMs = 30000;
constexpr int kArchiveInactivityMs = 15000;
constexpr int kInstallTimeoutMs = 30000; // all of tar's runs together
// An Ed25519 signature is 64 bytes, so this is also the download cap for the signature file.
constexpr qint64 kSignatureBytes = 64;

// A missing child, or a null parent such as an absent offer element, yields an empty string.
QString ChildText(const QDomElement& parent, const char* name)
{
    return parent.firstChildElement(QLatin1String(name)).text();
}

// A symbolic link to a file does not count, so the checks below never read through a link.
bool IsRegularFile(const QString& path)
{
    const QFileInfo info(path);
    return !info.isSymLink() && info.isFile();
}
} // namespace

QUpdater::QUpdater(const QString& productName, const QString& currentVersion, const QString& feedAddress,
                   const QString& archiveName, QObject* parent)
    : QAbstructUpdater(parent), m_ProductName(productName), m_CurrentVersion(currentVersion),
      m_ArchiveName(archiveName), m_FeedAddress(feedAddress),
      m_ArchivePath(QDir::tempPath() + QLatin1Char('/') + archiveName + QLatin1String(".pkg")),
      m_SigningKey(UpdateSigningKey()), m_MaxArchiveBytes(kMaxUpdateArchiveBytes), m_InstallTimeoutMs(kInstallTimeoutMs)
{
    // Every reply of m_Network ends here, including aborted and stale ones.
    connect(&m_Network, &QNetworkAccessManager::finished, this, &QUpdater::downloadConfigFinished);
    m_FeedTimer.setSingleShot(true);
    m_FeedTimer.setInterval(kDefaultFeedTimeoutMs);
    connect(&m_FeedTimer, &QTimer::timeout, this, &QUpdater::terminateDownloadingByTimeout);
}

QUpdater::~QUpdater() { ReleaseDownloader(); }

void QUpdater::SetServerAddress(const QString& address) { m_Server = QUrl(address); }

void QUpdater::SetTargetDir(const QString& folder)
{
    m_TargetDir = folder;
    // The folder is joined without a separator, so it must end with one: "/cache/upd/" + "a.tar"
    // gives "/cache/upd/a.tar".
    m_ArchivePath = folder + m_ArchiveName;
}

QString QUpdater::SignaturePath() const { return m_ArchivePath + QLatin1String(".sig"); }

void QUpdater::CheckUpdate()
{
    const QUrl feed(m_FeedAddress);
    if (!IsAllowedUpdateAddress(feed)) {
        emit error(QStringLiteral("Update feed address refused (%1)").arg(m_FeedAddress));
        return;
    }
    QNetworkRequest request(feed);
    // Redirects are not followed, so a 301 reply fails the status check in downloadConfigFinished
    // instead of fetching from elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    m_FeedBody.clear();
    m_FeedReply = m_Network.get(request);
    QNetworkReply* reply = m_FeedReply;
    // The body is taken as it arrives, so the reply's bounded buffer never fills and stalls the
    // transfer; no more than one byte past the limit is read, and that byte ends the transfer.
    reply->setReadBufferSize(kMaxFeedBytes + 1);
    const auto takeOrRefuse = [this, reply] {
        // RefuseFeed and a newer CheckUpdate both replace m_FeedReply, so late signals of an older
        // reply change nothing.
        if (reply != m_FeedReply)
            return;
        // Only what is left up to the limit plus one is read. With 65530 bytes held, at most 7
        // more are read, and reaching 65537 triggers the refusal.
        m_FeedBody += reply->read(kMaxFeedBytes + 1 - m_FeedBody.size());
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        // An announced Content-Length above the limit is refused from metaDataChanged, before any
        // body arrives.
        if (m_FeedBody.size() > kMaxFeedBytes || (announced.isValid() && announced.toLongLong() > kMaxFeedBytes))
            RefuseFeed(QStringLiteral("Update feed larger than %1 bytes").arg(kMaxFeedBytes));
    };
    // The reply is the context object, so both connections go away with the reply.
    connect(reply, &QNetworkReply::metaDataChanged, reply, takeOrRefuse);
    connect(reply, &QNetworkReply::readyRead, reply, takeOrRefuse);
    m_FeedTimer.start();
}

void QUpdater::terminateDownloadingByTimeout()
{
    // After a timeout, OfferedArchive no longer picks the forced entry.
    m_ForcedIsNewer = false;
    RefuseFeed(QStringLiteral("Check app version timeout"));
}

// Aborts the pending feed reply, whose end is then ignored; the check fails from the event loop.
void QUpdater::RefuseFeed(const QString& text)
{
    m_FeedTimer.stop();
    // m_FeedReply is cleared before the abort, so the finished signal of the aborted reply fails
    // the identity check in downloadConfigFinished and no second error is emitted.
    if (QNetworkReply* reply = std::exchange(m_FeedReply, nullptr))
        reply->abort();
    ReportErrorLater(text);
}

void QUpdater::downloadConfigFinished(QNetworkReply* reply)
{
    // Every reply is deleted from the event loop, stale ones included, since m_Network does not
    // delete them itself.
    reply->deleteLater();
    if (reply != m_FeedReply)
        return; // timed out, or replaced by a newer check
    m_FeedReply = nullptr;
    m_FeedTimer.stop();
    if (reply->error() != QNetworkReply::NoError) {
        emit error(QStringLiteral("Network error #%1").arg(int(reply->error())));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) {
        emit error(QStringLiteral("Unexpected HTTP status %1").arg(status));
        return;
    }
    // The bytes collected so far are moved out, leaving m_FeedBody empty for the next check.
    QByteArray body = std::exchange(m_FeedBody, QByteArray());
    body += reply->read(kMaxFeedBytes + 1 - body.size()); // more is refused by ParseConfig
    SServerInfo info;
    try {
        // On a parse error setConfigInfo is not called, so m_ServerInfo and the newer-flags keep
        // the values of the previous successful check.
        ParseConfig(body, info.force_update_version, info.force_update_text, info.force_update_url,
                    info.suggest_update_version, info.suggest_update_text, info.suggest_update_url, info.release_notes);
    } catch (const std::runtime_error& e) {
        emit error(QStringLiteral("Parse answer error (%1)").arg(QString::fromUtf8(e.what())));
        return;
    }
    setConfigInfo(info.force_update_version, info.force_update_text, info.force_update_url, info.suggest_update_version,
                  info.suggest_update_text, info.suggest_update_url, info.release_notes);
}

void QUpdater::ParseConfig(const QByteArray& document, QString& forceVersion, QString& forceText, QString& forceUrl,
                           QString& suggestVersion, QString& suggestText, QString& suggestUrl, QString& releaseNotes)
{
    QDomDocument dom;
    SXmlRefusal refusal;
    // The document is refused when it passes kMaxFeedBytes or nests deeper than kMaxFeedDepth;
    // refusal then carries the message, line and column used below.
    if (!SetLimitedXmlContent(dom, document, {kMaxFeedBytes, kMaxFeedDepth}, refusal))
        throw std::runtime_error(QStringLiteral("Error parcing xml (%1, line %2, col %3)")
                                     .arg(refusal.message)
                                     .arg(refusal.line)
                                     .arg(refusal.column)
                                     .toStdString());
    const QDomElement root = dom.documentElement();
    // A missing offer element gives empty fields. An empty version never counts as newer: ""
    // splits into one part, which does not match a current version with more parts.
    const QDomElement forced = root.firstChildElement(QStringLiteral("force_update"));
    forceVersion = ChildText(forced, "Version1");
    forceText = ChildText(forced, "Messagetext");
    forceUrl = ChildText(forced, "URL");
    const QDomElement suggested = root.firstChildElement(QStringLiteral("suggest_update"));
    suggestVersion = ChildText(suggested, "Version");
    suggestText = ChildText(suggested, "Messagetext");
    suggestUrl = ChildText(suggested, "URL");
    // HTML notes are preferred, and the plain notes are used only when the HTML element is missing
    // or empty.
    releaseNotes = ChildText(suggested, "RELEASE_NOTES_HTML");
    if (releaseNotes.isEmpty())
        releaseNotes = ChildText(suggested, "RELEASE_NOTES");
}

void QUpdater::setConfigInfo(QString force_update_version, QString force_update_text, QString force_update_url,
                             QString suggest_update_version, QString suggest_update_text, QString suggest_update_url,
                             QString release_notes)
{
    m_ServerInfo = {true,
                    force_update_version,
                    force_update_text,
                    force_update_url,
                    suggest_update_version,
                    suggest_update_text,
                    suggest_update_url,
                    release_notes};
    qDebug() << QStringLiteral("Updater info received (force_ver=%1, suggest_ver=%2)")
                    .arg(force_update_version, suggest_update_version);
    // Each offer counts as newer only when the current version compares lower than it.
    m_ForcedIsNewer = IsVersionLower(m_CurrentVersion, force_update_version);
    m_SuggestedIsNewer = IsVersionLower(m_CurrentVersion, suggest_update_version);
    m_FeedReply = nullptr;
    m_AbortRequested = false; // a new offer: an abort of an earlier download no longer counts
    // A newer forced offer wins over a newer suggested one. When neither is newer, an empty
    // version tells the receiver that no update is offered.
    if (m_ForcedIsNewer)
        emit checkUpdateFinished(force_update_version, force_update_text, true);
    else if (m_SuggestedIsNewer)
        emit checkUpdateFinished(suggest_update_version, suggest_update_text, false);
    else
        emit checkUpdateFinished(QString(), QString(), false);
}

// Compares dotted numeric versions part by part. "1.2.3" against "1.10.0" is lower because 2 < 10.
// Versions with different numbers of parts ("1.2" against "1.2.1"), any part that is not a decimal
// number, and equal versions all give false.
bool QUpdater::IsVersionLower(const QString& a, const QString& b)
{
    const QStringList left = a.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList right = b.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (left.size() != right.size())
        return false;
    for (int i = 0; i < left.size(); ++i) {
        bool leftOk = false;
        bool rightOk = false;
        const int x = left.at(i).toInt(&leftOk, 10);
        const int y = right.at(i).toInt(&rightOk, 10);
        if (!leftOk || !rightOk)
            return false;
        if (x != y)
            return x < y;
    }
    return false;
}

// The entry that was offered: the forced one when it is newer, else the suggested one.
QUrl QUpdater::OfferedArchive() const
{
    // The flags come from the last setConfigInfo, so an empty URL results when no offer was newer.
    if (m_ForcedIsNewer)
        return QUrl(m_ServerInfo.force_update_url);
    if (m_SuggestedIsNewer)
        return QUrl(m_ServerInfo.suggest_update_url);
    return QUrl();
}

// error() from the event loop: a transfer aborted before has its connection dropped by then, and
// the receiver may open a modal box.
void QUpdater::ReportErrorLater(const QString& text)
{
    // The call is queued to the thread of this object, the main thread, even when the error arises
    // on the worker thread.
    QMetaObject::invokeMethod(
        this, [this, text] { emit error(text); }, Qt::QueuedConnection);
}

void QUpdater::DownloadInstaller()
{
    const QUrl address = OfferedArchive();
    qDebug() << QStringLiteral("Downloading from '%1' to %2...").arg(address.toString(), m_ArchivePath);
    QString why;
    // Only addresses that IsOnUpdateServer accepts below m_Server are downloaded, whatever the
    // feed offered.
    if (!IsOnUpdateServer(address, m_Server)) {
        ReportErrorLater(QStringLiteral("Update address refused (%1)").arg(address.toString()));
        return;
    }
    if (!PrepareStagingFolder(m_TargetDir, &why)) {
        ReportErrorLater(QStringLiteral("Update folder refused (%1)").arg(why));
        return;
    }
    // An older signature is removed first, so it can never be paired with the new archive.
    RemoveFileEntry(SignaturePath());
    // The downloader is created here on the worker thread, so it lives there. The old one is
    // deleted under the lock, so OnAbortDownloading never queues Abort to a deleted object.
    auto* downloader = new QFileDownloader;
    {
        std::lock_guard<std::mutex> lock(m_DownloaderLock);
        delete m_Downloader;
        m_Downloader = downloader;
    }
    // Checked only after the downloader is published: an abort that came earlier is caught here,
    // and a later one finds m_Downloader and aborts it.
    if (m_AbortRequested) {
        ReportErrorLater(QStringLiteral("Download aborted"));
        return;
    }
    // Signals aimed at this object are queued to the main thread, where they are emitted again.
    connect(downloader, &QFileDownloader::error, this, &QUpdater::error);
    connect(downloader, &QFileDownloader::downloadProgress, this, &QUpdater::downloadProgress);
    // The downloader is the context object, so OnArchiveStored runs on the worker thread.
    connect(downloader, &QFileDownloader::finished, downloader, [this, downloader] { OnArchiveStored(downloader); });
    downloader->SetMaxBytes(m_MaxArchiveBytes);
    downloader->Download(address, m_ArchivePath, kArchiveInactivityMs);
}

// On the worker thread: the archive is complete; its signature follows. From here on a failure
// leaves nothing in the folder.
void QUpdater::OnArchiveStored(QFileDownloader* downloader)
{
    // The first disconnect stops forwarding errors and progress to this object. The second drops
    // the finished handler, so the signature's end does not run OnArchiveStored again.
    disconnect(downloader, nullptr, this, nullptr);
    disconnect(downloader, &QFileDownloader::finished, nullptr, nullptr);
    if (m_AbortRequested) {
        DiscardDownload();
        ReportErrorLater(QStringLiteral("Download aborted"));
        return;
    }
    // From here on, a failed signature download removes both files before reporting.
    connect(downloader, &QFileDownloader::error, downloader, [this](const QString& text) {
        DiscardDownload();
        ReportErrorLater(text);
    });
    connect(downloader, &QFileDownloader::finished, downloader, [this] { OnSignatureStored(); });
    downloader->SetMaxBytes(kSignatureBytes);
    // SignatureAddress derives the signature's address from the same offered archive address.
    downloader->Download(SignatureAddress(OfferedArchive()), SignaturePath(), kArchiveInactivityMs);
}

// On the worker thread: only an archive whose signature holds counts as downloaded.
void QUpdater::OnSignatureStored()
{
    QString why;
    if (!VerifyArchive(&why)) {
        DiscardDownload();
        ReportErrorLater(QStringLiteral("Update archive refused (%1)").arg(why));
        return;
    }
    // Queued so that the flow sees success on the main thread, after the worker's handler has
    // returned.
    QMetaObject::invokeMethod(
        this, [this] { emit downloadInstallerFinished(); }, Qt::QueuedConnection);
}

void QUpdater::DiscardDownload()
{
    RemoveFileEntry(m_ArchivePath);
    RemoveFileEntry(SignaturePath());
}

void QUpdater::OnAbortDownloading()
{
    // The flag is set before the lock is taken, so a download that has not yet created its
    // downloader still sees the abort.
    m_AbortRequested = true;
    std::lock_guard<std::mutex> lock(m_DownloaderLock);
    if (m_Downloader)
        QMetaObject::invokeMethod(m_Downloader, &QFileDownloader::Abort, Qt::QueuedConnection);
}

void QUpdater::ReleaseDownloader()
{
    std::lock_guard<std::mutex> lock(m_DownloaderLock);
    delete m_Downloader;
    m_Downloader = nullptr;
}

bool QUpdater::StartInstaller()
{
    QString why;
    if (Install(&why)) {
        emit startInstallerFinished();
        return true;
    }
    // The receiver gets only this generic text; the reason goes to the debug log.
    emit error(QStringLiteral("Start installer failed"));
    qDebug() << QStringLiteral("Can't start installer %1 (%2)").arg(m_ArchivePath, why);
    return false;
}

bool QUpdater::VerifyArchive(QString* why) const
{
    QFile signatureFile(SignaturePath());
    // The signature file is opened only when both paths are regular files, not links.
    if (!IsRegularFile(m_ArchivePath) || !IsRegularFile(SignaturePath()) || !signatureFile.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("archive or signature missing");
        return false;
    }
    // One byte more than a signature is read, so a longer file reaches the check with its extra
    // byte instead of being cut to 64.
    return VerifyUpdateSignature(m_ArchivePath, signatureFile.read(kSignatureBytes + 1), m_SigningKey, why);
}

// Nothing is unpacked before the signature holds, and nothing runs before the archive unpacked.
bool QUpdater::Install(QString* why)
{
    // Checked again: the files may have changed since the download.
    if (!PrepareStagingFolder(m_TargetDir, why) || !VerifyArchive(why))
        return false;
    // Leftovers of an earlier update must not mix with this one.
    const QDir folder(m_TargetDir);
    // Paths are compared in absolute form, so the archive and signature are spared whatever form
    // m_TargetDir has.
    for (const QFileInfo& entry :
         folder.entryInfoList(QDir::NoDotAndDotDot | QDir::System | QDir::Hidden | QDir::AllEntries)) {
        const QString path = entry.absoluteFilePath();
        if (path == QFileInfo(m_ArchivePath).absoluteFilePath() ||
            path == QFileInfo(SignaturePath()).absoluteFilePath())
            continue;
        // Real folders are removed recursively and anything else, links included, as a single
        // entry. The first failure ends the installation.
        if (!(IsRealFolder(path) ? RemoveFolderTree(path) : RemoveFileEntry(path))) {
            *why = QStringLiteral("cannot clear %1").arg(path);
            return false;
        }
    }
    // tar gets the configured program (empty means the system's), a deadline that starts now and
    // covers all its runs, and the cancel flag that CancelInstall sets from any thread.
    if (!ExtractArchive(m_TargetDir, m_ArchivePath,
                        {m_TarProgram, QDeadlineTimer(m_InstallTimeoutMs), &m_InstallCancelled}, why))
        return false;
    // The archive and signature are removed only after a successful extraction, before the program
    // is checked.
    RemoveFileEntry(m_ArchivePath);
    RemoveFileEntry(SignaturePath());
    const QString program = folder.filePath(QLatin1String(kUpdaterProgramName));
    if (!IsRegularExecutable(program)) {
        *why = QStringLiteral("no VLUpdater program in the archive");
        return false;
    }
    // VLUpdater starts detached with no arguments and with the staging folder as its working
    // directory, so it keeps running after this program quits.
    if (!QProcess::startDetached(program, {}, m_TargetDir)) {
        *why = QStringLiteral("VLUpdater did not start");
        return false;
    }
    return true;
}
