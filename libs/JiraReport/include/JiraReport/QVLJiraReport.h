#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// Report assembly: files a crash report through the JIRA sender, removes its attachments after a
// successful filing, and keeps the per-user id file.
class QVLJiraReport : public QObject {
    Q_OBJECT
public:
    // Files one issue; true when the server created it. The attachments are then removed.
    static bool send(const QString& subject, const QString& description, const QString& firstPath,
                     const QString& secondPath);
    // Removes the two attachments and the short archive; only files inside the crash folder.
    static void deleteZipFile(const QString& firstPath, const QString& secondPath);

    static QString GetUserId();
    static void ReadUserInfo(QString& id, bool& developer, QString& pin, QString& productId);
    static void WriteUserInfo(const QString& id, bool developer, const QString& pin, const QString& productId);
    static QString GetUIDFileName();
    static QString GenerateUID();
    static QString GetUserPin();
    static void SetUserPin(const QString& pin, const QString& productId);
    static void GenerateUserId();

    // Starts a filing of saved dumps and returns; the signals tell the outcome.
    void sendAsync(const QString& subjectTail, const QString& description, const QString& firstPath,
                   const QString& secondPath);

    static QString GenerateSystemInfoFile(const QMap<QString, QStringList>& deviceClasses);
    static QStringList GenerateConfigFileList(bool withLauncherFiles, const QString& folder,
                                              const QMap<QString, QStringList>& deviceClasses);
    static void GeneratePreviousLogs(const QString& folder);
    static QString GenerateZipName(const QString& folder);
    static QStringList GetPreviousLogs(const QString& folder);
    static void DeleteOldPreviousLogs(const QString& folder);
    static QStringList makeSavedDumpsList();
    static void clearSavedDumpsFolder();
    static bool SetData(const QByteArray& bytes, const QString& path);

signals:
    void sendSuccessful();
    void sendFinished();

private slots:
    void OnSendSuccessful();
    void OnSendError();

private:
    QStringList m_Files;
    bool m_Reported = false;
};
