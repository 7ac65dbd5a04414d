#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "JiraReport/HttpHandler.h"
#include "JiraReport/HttpRedirection.h"
#include "JiraReport/JiraServerSettings.h"

class CrashHeader;

// Appends UTF-8 text to a file, creating it; a file that cannot be opened is skipped.
void WriteToFile(const QString& path, const QString& text);
// Appends one line to the reporter's log "crash_report_log.txt" in the state folder.
void LogMessage(const QString& text);
// The reporter's log file.
QString CrashReportLogPath();

// Files one crash report as an issue: login page, login form, up to two temporary attachments,
// create-issue form. Each answer drives the next request; the sender deletes itself at the end.
class JiraSender : public QObject {
    Q_OBJECT
public:
    enum ERequestType {
        RequestType_Login = 0,
        RequestType_IssueRequest = 1,
        RequestType_SendFile = 2,
        RequestType_SendSecondFile = 3,
        RequestType_CreateIssueRequest = 4,
    };

    // A filing fails after this long without a byte from the server, after this long for one
    // request's whole answer, or after this long in all.
    struct STimeouts {
        int inactivityMs = 60000;
        int answerMs = 120000;
        int exchangeMs = 300000;
    };

    explicit JiraSender(CrashHeader* header);

    // Runs the whole filing in a nested event loop; true when the server created the issue.
    static bool Generate(CrashHeader* header, const QString& description);
    // Starts the filing and returns; the signals tell the outcome.
    void Generate(const QString& description);

    static int getProjectType(QString subject);
    // The id of a temporary attachment in an upload answer, or empty.
    static QString ParseSendFileResponse(const QString& answer);

    QString JiraServerUrl() const;
    QString JiraLoginUrl() const;
    QString JiraAttachFileUrl() const;
    QString JiraCreateIssueDetailUrl() const;
    QString JiraCreateIssueUrl() const;
    QString JiraProjectId() const;
    QString JiraUserLogin() const;
    QString JiraUserPassword() const;
    QString GetSecretToken() const;

signals:
    void successful();
    void sendError();
    void restartTimeout();

private slots:
    void onRequestFinished(QNetworkReply* reply);
    void slotError(QNetworkReply::NetworkError code);

private:
    void LoginJiraRequest();
    void IssueRequest();
    bool SendFile(const QString& path, ERequestType type);
    void CreateIssueRequest(const QString& firstId, const QString& secondId);
    bool AddressesOnTheServer() const;
    // The path's address on the server as text, empty when it is refused.
    QString AddressOf(const QString& path) const;

    // Sends a request of the sequence, watched for errors and inactivity.
    QNetworkReply* Send(HttpRequest& request, ERequestType type);
    void Watch(QNetworkReply* reply);
    void OnRedirection(QNetworkReply* reply, const QUrl& target);
    QString IssueKeyOf(const QUrl& url) const;
    void HandleAnswer(const QString& body);
    bool TakeAttachmentId(const QString& body, QString& id);
    void AfterFirstUpload();
    void TakeAnswer(QNetworkReply* reply);
    void Finish(bool created);
    void SetUpTimer(QTimer& timer, int ms, const QString& failure);
    void Abandon(const QString& reason);

    ERequestType m_RequestType = RequestType_Login;
    int m_Edition;
    CrashHeader* m_Header;
    JiraServerSettings m_Settings;
    QHttpHandler m_Builder;
    QNetworkAccessManager m_Manager;
    PublicCookie* m_Cookies;
    QString m_Description;
    QString m_FirstId;
    QString m_SecondId;
    QTimer m_Inactivity;
    QTimer m_AnswerTime;
    QTimer m_ExchangeTime;
    QPointer<QNetworkReply> m_Current;
    // The current request's answer as far as it has arrived.
    QByteArray m_Answer;
    HttpRedirection m_Redirection;
    bool m_Finished = false;
};
