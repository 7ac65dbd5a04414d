/*
 * Drives the application's update cycle on the GUI thread: a check for a newer version, the user's
 * choice in a modal box, a download shown in a progress window, a five-second countdown, and a
 * hand-off to the installer that ends with the owner quitting. A QUpdater does the network and
 * install work and reports back through signals wired in the constructor. Its download and install
 * run on a dedicated worker thread through queued calls to QFieldcastWorker. Boolean flags shared
 * by the slots (download running, aborted, restart pending, guard fired, answer arrived) decide
 * which path a late signal takes. Paths that give up on the update hand control back through the
 * owner's StartCamera.
 */
#include "update/QVLFieldcastUpdateFlow.h"

#include "StagingFolder.h"
#include "UpdateNames.h"
#include "update/QFieldcastWorker.h"
#include "update/QUpdater.h"
#include "utils/CWLogManager.h"
#include "widgets/QVLMessageWindow.h"
#include "widgets/QWaitingDialog.h"

#include <QtCore/QSettings>
#include <QtCore/QThread>

namespace {
// Length of the countdown between a finished download and the restart into the installer. The
// progress window's title promises 5 sec, so the two must change together.
constexpr int kCountdownMs = 5000;
// Settings key holding the one version the user chose to ignore; a newer stored value replaces it.
const char kSkippedVersionKey[] = "SkippedVersion";

void Log(const char* text) { utils::LogText(utils::LogInfo, text); }

// Opened fresh on each call. UpdateSettings.cpp reads the update addresses from the same per-user
// store.
QSettings SettingsStore() { return QSettings(QStringLiteral("Velmora"), QStringLiteral("Fieldcast")); }
} // namespace

QVLFieldcastUpdateFlow::QVLFieldcastUpdateFlow(IOwner& owner, const SConfig& config, QWidget* windowParent,
                                               QObject* parent)
    : QObject(parent), m_Owner(owner), m_ProductName(config.productName), m_WindowParent(windowParent),
      m_Updater(std::make_unique<QUpdater>(config.productName, config.version, config.addresses.feedAddress,
                                           QLatin1String(kUpdateArchiveName))),
      m_WorkerThread(std::make_unique<QThread>()), m_Worker(new QFieldcastWorker)
{
    // Clearing the archive name before any check keeps a stale file from standing in for this
    // run's download. RemoveFileEntry deletes a file or link there but leaves a folder.
    RemoveFileEntry(config.stagingFolder + QLatin1String(kUpdateArchiveName)); // left by an earlier download
    m_Updater->SetServerAddress(config.addresses.serverAddress);
    m_Updater->SetTargetDir(config.stagingFolder);

    // The worker lives on its own thread so the blocking download and install do not stall the
    // GUI. The worker is deleted on that thread when the thread finishes.
    m_Worker->moveToThread(m_WorkerThread.get());
    connect(m_WorkerThread.get(), &QThread::finished, m_Worker, &QObject::deleteLater);
    QUpdater* updater = m_Updater.get();
    // A direct connection runs this on the finishing worker thread, before wait() in the
    // destructor returns, so the downloader is released while m_Updater still exists.
    connect(
        m_WorkerThread.get(), &QThread::finished, updater, [updater] { updater->ReleaseDownloader(); },
        Qt::DirectConnection);
    m_WorkerThread->start(QThread::InheritPriority);

    connect(updater, &QUpdater::checkUpdateFinished, this, &QVLFieldcastUpdateFlow::OnCheckUpdateFinished);
    connect(updater, &QUpdater::downloadInstallerFinished, this, &QVLFieldcastUpdateFlow::OnDownloadFinished);
    connect(updater, &QUpdater::error, this, &QVLFieldcastUpdateFlow::OnUpdaterError);
    connect(updater, &QUpdater::startInstallerFinished, this, [this] { m_Owner.QuitForUpdate(); });

    // One shot per finished download. It is started only in OnDownloadFinished and stopped by
    // either of the user's choices.
    m_WaitingWindowTimer.setSingleShot(true);
    m_WaitingWindowTimer.setInterval(kCountdownMs);
    connect(&m_WaitingWindowTimer, &QTimer::timeout, this, &QVLFieldcastUpdateFlow::WaitingWindowTimerEvent);
}

// Order matters: the window goes first, then the install is cancelled, then the thread is stopped
// and joined. The join deletes the worker and releases the downloader before the member m_Updater
// is destroyed after this body.
QVLFieldcastUpdateFlow::~QVLFieldcastUpdateFlow()
{
    delete m_ProgressWindow.data();
    m_Updater->CancelInstall();
    m_WorkerThread->quit();
    m_WorkerThread->wait();
}

QString QVLFieldcastUpdateFlow::GetSkippedVersion() { return SettingsStore().value(kSkippedVersionKey).toString(); }

void QVLFieldcastUpdateFlow::SetSkippedVersion(const QString& version)
{
    SettingsStore().setValue(kSkippedVersionKey, version);
}

// Resets the per-check flags so a new check is not steered by the previous one. During the startup
// check, a guard timer is armed so the camera starts after m_GuardMs even if no answer comes.
void QVLFieldcastUpdateFlow::BeginCheck()
{
    m_DownloadAborted = false;
    m_DownloadRunning = false;
    m_GuardFired = false;
    m_AnswerArrived = false;
    if (m_StartupCheckPending)
        QTimer::singleShot(m_GuardMs, this, &QVLFieldcastUpdateFlow::UpdateGuardTimerEvent);
    m_Updater->CheckUpdate();
}

void QVLFieldcastUpdateFlow::StartUpdateCheck() { BeginCheck(); }

void QVLFieldcastUpdateFlow::OnCoreStarted()
{
    // Clearing the pending flag disarms the startup guard and lets errors show their box. With
    // m_CoreStarted set, OnCheckUpdateFinished ignores the stored skipped version.
    m_CoreStarted = true;
    m_StartupCheckPending = false;
}

// A manual check disables the menu action and marks itself so that an up-to-date answer is
// reported in a box instead of silently.
void QVLFieldcastUpdateFlow::CheckForUpdate()
{
    m_Owner.SetCheckForUpdatesEnabled(false);
    m_ManualCheck = true;
    BeginCheck();
}

// Fires m_GuardMs after a startup check began. If no answer came, it starts the camera itself and
// sets m_GuardFired so the late answer is dropped.
void QVLFieldcastUpdateFlow::UpdateGuardTimerEvent()
{
    // Once the core runs the guard has nothing left to hold back (and must not drop a later
    // manual check's answer).
    if (m_AnswerArrived || !m_StartupCheckPending)
        return;
    m_GuardFired = true;
    m_Owner.StartCamera();
}

// An empty version means up to date. Example: the stored skipped version is 2.1, the core has not
// started, and the answer is 2.1 without force; this is logged and the camera starts. The same
// answer with force set still offers the forced update.
void QVLFieldcastUpdateFlow::OnCheckUpdateFinished(const QString& available_version, const QString&, bool force)
{
    if (m_GuardFired)
        return;
    m_AnswerArrived = true;
    if (available_version.isEmpty()) {
        if (m_ManualCheck) {
            ShowBox(tr("%1 is up to date. You are using the latest version of %2.").arg(m_ProductName, m_ProductName),
                    QVLMessageWindow_Ok, false, QString(), false, nullptr);
            m_ManualCheck = false;
        }
        m_Owner.StartCamera();
        return;
    }
    const QString skipped = m_CoreStarted ? QString() : GetSkippedVersion();
    if (!skipped.isEmpty() && skipped == available_version && !force) {
        Log("[Updater] OnCheckUpdateFinished User already ignored this version");
        m_Owner.StartCamera();
        return;
    }
    // Accepting either offer starts the download, and declining returns to the camera.
    if (force ? OfferForced() : OfferSuggested(available_version))
        StartDownload();
    else
        m_Owner.StartCamera();
}

// True when the user takes the forced update.
bool QVLFieldcastUpdateFlow::OfferForced()
{
    // The box has only an OK button. The "Install later" checkbox, unchecked by default, is the
    // only way to decline.
    bool later = false;
    ShowBox(tr("A new update of %1 is available. Please press OK to download and install it.").arg(m_ProductName),
            QVLMessageWindow_Ok, true, tr("Install later"), false, &later);
    if (later)
        Log("[Updater] OnCheckUpdateFinished User selected 'Install later' for force app update");
    return !later;
}

// True when the user takes the suggested update; otherwise the version may be stored as skipped.
bool QVLFieldcastUpdateFlow::OfferSuggested(const QString& version)
{
    // Starts checked. Cancelling with it checked only postpones; cancelling with it unchecked
    // stores the version as skipped.
    bool remind = true;
    const int result =
        ShowBox(tr("A new update of %1 is available. Please press OK to download and install it.").arg(m_ProductName),
                QVLMessageWindow_OkCancel, false, tr("Remind me later"), true, &remind);
    if (result == QVLMessageWindow_OK)
        return true;
    if (remind) {
        Log("[Updater] OnCheckUpdateFinished User skipped update");
        return false;
    }
    base::LogRecord(
        base::CFmtTxt<char>("[Updater] OnCheckUpdateFinished User ignored version %0%").Arg(version.toStdString()),
        utils::LogInfo);
    SetSkippedVersion(version);
    return false;
}

void QVLFieldcastUpdateFlow::StartDownload()
{
    // Clearing this keeps the guard timer from starting the camera during the download and lets
    // later errors show their box.
    m_StartupCheckPending = false;
    m_DownloadRunning = true;
    m_ProgressWindow = new QWaitingDialog(tr("Download Progress"), m_WindowParent, true, true);
    m_ProgressWindow->SetMessage(tr("Downloading Fieldcast Update... "));
    // These connections end when CloseProgressWindow disconnects and deletes the window.
    connect(m_Updater.get(), &QUpdater::downloadProgress, m_ProgressWindow.data(), &QWaitingDialog::setProgress);
    connect(m_ProgressWindow.data(), &QWaitingDialog::terminate, this, &QVLFieldcastUpdateFlow::OnAbortDownloading);
    connect(m_ProgressWindow.data(), &QDialog::rejected, this, &QVLFieldcastUpdateFlow::OnProgressWindowDismissed);
    m_ProgressWindow->show();
    QFieldcastWorker* worker = m_Worker;
    QUpdater* updater = m_Updater.get();
    // Queued onto the worker's thread, so DoDownloadWork runs there while this thread keeps the
    // progress window responsive.
    QMetaObject::invokeMethod(
        worker, [worker, updater] { worker->DoDownloadWork(updater); }, Qt::QueuedConnection);
    Log("[Updater] OnCheckUpdateFinished User suggested update of app");
}

void QVLFieldcastUpdateFlow::OnDownloadFinished()
{
    // With no window left, the download was already closed out by an error or a cancel, so a late
    // finish is ignored.
    if (!m_ProgressWindow)
        return;
    m_DownloadRunning = false;
    if (m_DownloadAborted) { // cancelled just as it ended
        CloseProgressWindow();
        m_Updater->DiscardDownload();
        m_Owner.StartCamera();
        return;
    }
    m_ProgressWindow->SetTitle(tr("Application will be restarted and updated in 5 sec."));
    m_ProgressWindow->SetFinalMessage(tr("Done"));
    m_ProgressWindow->SetButtonText(tr("RESTART NOW"));
    // m_RestartPending arms three competing ends: the countdown, RESTART NOW and dismissal. Each
    // clears it first, so the others then return at once.
    m_RestartPending = true;
    m_WaitingWindowTimer.start();
}

// The window's terminate button means stop while downloading and restart now afterwards.
void QVLFieldcastUpdateFlow::OnAbortDownloading()
{
    if (m_DownloadRunning) {
        m_DownloadAborted = true;
        m_Updater->OnAbortDownloading(); // the download ends with an error: OnUpdaterError follows
        return;
    }
    // "RESTART NOW": a failed installation then shows the update error box.
    if (!m_RestartPending)
        return;
    m_RestartPending = false;
    m_WaitingWindowTimer.stop();
    CloseProgressWindow();
    Restart();
}

// Escape or the window's closing: the download, or the restart it led to, is cancelled.
void QVLFieldcastUpdateFlow::OnProgressWindowDismissed()
{
    // Dismissal during a download is treated like the stop button.
    if (m_DownloadRunning)
        return OnAbortDownloading();
    if (!m_RestartPending)
        return;
    m_RestartPending = false;
    m_WaitingWindowTimer.stop();
    CloseProgressWindow();
    m_Updater->DiscardDownload();
    Log("[Updater] User cancelled the restart into the update");
    m_Owner.StartCamera();
}

// The countdown ran out without a user choice, so the restart goes ahead.
void QVLFieldcastUpdateFlow::WaitingWindowTimerEvent()
{
    if (!m_RestartPending)
        return;
    m_RestartPending = false;
    CloseProgressWindow();
    Restart();
}

// The installation runs on the worker thread. The program quits only once VLUpdater runs
// (startInstallerFinished); a failed start goes the error path instead.
void QVLFieldcastUpdateFlow::Restart()
{
    // Queued like the download, so DoInstallWork runs on the worker thread.
    QFieldcastWorker* worker = m_Worker;
    QUpdater* updater = m_Updater.get();
    QMetaObject::invokeMethod(
        worker, [worker, updater] { worker->DoInstallWork(updater); }, Qt::QueuedConnection);
}

// The box is skipped during the startup check and after a user cancel. ShowBox runs a modal loop,
// so m_ErrorShown keeps a second error arriving meanwhile from opening another box.
void QVLFieldcastUpdateFlow::OnUpdaterError(const QString& str)
{
    base::LogRecord(base::CFmtTxt<char>("[Updater] %0%").Arg(str.toStdString()), utils::LogInfo);
    CloseProgressWindow();
    m_DownloadRunning = false;
    if (!m_StartupCheckPending && !m_DownloadAborted && !m_ErrorShown) {
        m_ErrorShown = true;
        ShowBox(tr("Unable to complete update download. Please, check your internet connection."), QVLMessageWindow_Ok,
                true, QString(), false, nullptr);
        m_ErrorShown = false;
    }
    m_Owner.StartCamera();
}

// Returns at once when no window is open, so each path may call it without knowing whether another
// already did.
void QVLFieldcastUpdateFlow::CloseProgressWindow()
{
    if (!m_ProgressWindow)
        return;
    m_ProgressWindow->disconnect(this); // its closing is no dismissal by the user
    m_ProgressWindow->close();
    m_ProgressWindow->deleteLater(); // may be the sender of the running slot
    m_ProgressWindow = nullptr;
}

// Runs a modal box and returns its button result. `error` picks ExecError over ExecSuccess, and an
// empty checkText means no checkbox. When checkedOut is given, it receives the box's checked state
// afterwards.
int QVLFieldcastUpdateFlow::ShowBox(const QString& message, int buttons, bool error, const QString& checkText,
                                    bool checked, bool* checkedOut)
{
    QVLMessageWindow box(nullptr, m_ProductName, message, buttons, Qt::RichText, Qt::Dialog | Qt::FramelessWindowHint);
    box.setWindowTitle(m_ProductName);
    if (!checkText.isEmpty())
        box.SetCheckBox(checkText, checked);
    const int result = error ? box.ExecError() : box.ExecSuccess();
    if (checkedOut)
        *checkedOut = box.IsChecked();
    return result;
}
