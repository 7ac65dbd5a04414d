#pragma once

#include "update/UpdateSettings.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <memory>

class QFieldcastWorker;
class QThread;
class QUpdater;
class QWaitingDialog;
class QWidget;

// The tray's update logic: the start-up check with its guard timer, the manual check, the offer
// boxes, the download progress window, the countdown and the restart into the installer. The tray
// owns it and drives it; it reports back through IOwner. Main thread only.
class QVLFieldcastUpdateFlow : public QObject {
    Q_OBJECT

public:
    class IOwner {
    public:
        // Starts the core once (the owner then calls OnCoreStarted); later calls only enable
        // "Check for Updates..." again.
        virtual void StartCamera() = 0;
        virtual void SetCheckForUpdatesEnabled(bool enabled) = 0;
        // VLUpdater runs: the program ends so that it can be replaced.
        virtual void QuitForUpdate() = 0;

    protected:
        ~IOwner() = default;
    };

    struct SConfig {
        QString productName;
        QString version;
        SUpdateSettings addresses;
        QString stagingFolder; // with a trailing separator
    };

    // Removes a stale archive from the staging folder and starts the worker thread.
    QVLFieldcastUpdateFlow(IOwner& owner, const SConfig& config, QWidget* windowParent, QObject* parent = nullptr);
    // Asks the worker thread to stop and joins it.
    ~QVLFieldcastUpdateFlow() override;

    // The check at start-up, with the guard timer while the core has not started.
    void StartUpdateCheck();
    // Called by the owner's StartCamera once the core serves.
    void OnCoreStarted();

    static QString GetSkippedVersion();
    static void SetSkippedVersion(const QString& version);

public slots:
    void CheckForUpdate();
    void UpdateGuardTimerEvent();
    void OnCheckUpdateFinished(const QString& available_version, const QString& release_notes, bool force);
    void OnDownloadFinished();
    void OnUpdaterError(const QString& str);
    void OnAbortDownloading();
    void OnProgressWindowDismissed();
    void WaitingWindowTimerEvent();

private:
    friend struct SUpdateFlowTestAccess;

    void BeginCheck();
    bool OfferForced();
    bool OfferSuggested(const QString& version);
    void StartDownload();
    void CloseProgressWindow();
    void Restart();
    int ShowBox(const QString& message, int buttons, bool error, const QString& checkText, bool checked,
                bool* checkedOut);

    IOwner& m_Owner;
    QString m_ProductName;
    QWidget* m_WindowParent;
    std::unique_ptr<QUpdater> m_Updater;
    std::unique_ptr<QThread> m_WorkerThread;
    QFieldcastWorker* m_Worker = nullptr; // deleted on its thread as the thread ends
    QPointer<QWaitingDialog> m_ProgressWindow;
    QTimer m_WaitingWindowTimer;
    int m_GuardMs = 6000;
    bool m_GuardFired = false;
    bool m_AnswerArrived = false;
    bool m_CoreStarted = false;
    bool m_ManualCheck = false;
    bool m_StartupCheckPending = true;
    bool m_DownloadAborted = false;
    bool m_ErrorShown = false;
    bool m_DownloadRunning = false;
    bool m_RestartPending = false;
};
