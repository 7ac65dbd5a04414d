/*
 * Files one crash report as a chain of requests on one manager and cookie jar. The chain is: GET
 * the login page, POST the credentials, upload up to two files from the scratch folder, then POST
 * the create-issue form. Each request sets m_RequestType, and onRequestFinished passes its answer
 * to HandleAnswer, which sends the next. m_Current names the only reply whose answer counts, and
 * m_Answer collects its bytes. Three timers and a size bound can abandon the chain. Finish runs
 * once, emits successful only when the form was redirected to a new issue's page, and schedules
 * the sender's deletion.
 */
#include "JiraReport/JiraSender.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "JiraReport/CrashFolders.h"
#include "JiraReport/CrashHeader.h"
#include "JiraReport/JiraSenderTesting.h"

namespace {

// Checked in the constructor: a log over 102400 bytes is removed, and new lines start a fresh log.
constexpr qint64 kLogSizeLimit = 102400;
// The pages of a filing are small; a longer answer is refused as soon as it is announced or
// has arrived.
constexpr qint64 kMaxAnswerBytes = 4 * 1024 * 1024;
// What a reply holds before the answer is taken from it; the server is held back beyond it.
constexpr qint64 kReadWindowBytes = 64 * 1024;
// Read in the constructor, so SetTimeouts affects only senders built after it.
JiraSender::STimeouts g_Timeouts;

} // namespace

void jira_sender_testing::SetTimeouts(const JiraSender::STimeouts& timeouts) { g_Timeouts = timeouts; }

void WriteToFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(text.toUtf8());
}

QString CrashReportLogPath() { return CrashFolders::StateFolder() + QStringLiteral("/crash_report_log.txt"); }

void LogMessage(const QString& text)
{
    // Made again before every line, so the log can be written even if the folder was removed.
    CrashFolders::MakePrivateFolder(CrashFolders::StateFolder());
    WriteToFile(CrashReportLogPath(), text + '\n');
}

// The edition comes from the subject and chooses the project id and the credentials. The manager
// takes ownership of the cookie jar, which keeps the login's cookies for every later request.
JiraSender::JiraSender(CrashHeader* header)
    : m_Edition(getProjectType(header->m_Subject)), m_Header(header), m_Settings(JiraServerSettings::Load()),
      m_Builder(false), m_Cookies(new PublicCookie)
{
    connect(&m_Manager, &QNetworkAccessManager::finished, this, &JiraSender::onRequestFinished);
    m_Manager.setCookieJar(m_Cookies);
    SetUpTimer(m_Inactivity, g_Timeouts.inactivityMs, QStringLiteral("Error: no answer from the server for %1 ms"));
    SetUpTimer(m_AnswerTime, g_Timeouts.answerMs, QStringLiteral("Error: no complete answer within %1 ms"));
    SetUpTimer(m_ExchangeTime, g_Timeouts.exchangeMs, QStringLiteral("Error: the filing did not end within %1 ms"));
    // Upload progress on a file request is turned into restartTimeout, which restarts the
    // inactivity timer.
    connect(this, &JiraSender::restartTimeout, &m_Inactivity, qOverload<>(&QTimer::start));
    if (QFileInfo(CrashReportLogPath()).size() > kLogSizeLimit)
        QFile::remove(CrashReportLogPath());
}

bool JiraSender::Generate(CrashHeader* header, const QString& description)
{
    LogMessage(QStringLiteral("START: JiraSender::Generate( CrashHeader* header, const QString &desc_str )"));
    QEventLoop loop;
    // The marker is deleted only on success, so after the loop a null marker means the issue was
    // created.
    QPointer<QObject> marker = new QObject;
    auto* sender = new JiraSender(header);
    connect(sender, &QObject::destroyed, &loop, &QEventLoop::quit);
    // successful is emitted before the sender's own deleteLater, so the marker's deletion is
    // queued first and has run by the time the sender's destruction quits the loop.
    connect(sender, &JiraSender::successful, marker.data(), &QObject::deleteLater);
    // Started from inside the loop, so that every deferred deletion belongs to it.
    QMetaObject::invokeMethod(
        sender, [sender, description] { sender->Generate(description); }, Qt::QueuedConnection);
    loop.exec();
    // When there was no success, the marker still exists and is deleted here; on success the
    // pointer is null.
    const bool created = marker.isNull();
    delete marker.data();
    LogMessage(QStringLiteral("END: %1  JiraSender::Generate( CrashHeader* header, const QString &desc_str )")
                   .arg(created ? QStringLiteral("true") : QStringLiteral("false")));
    return created;
}

void JiraSender::Generate(const QString& description)
{
    m_Description = description;
    // The exchange timer bounds the whole chain from here on; LoginJiraRequest may end it at once
    // through Finish.
    m_ExchangeTime.start();
    LoginJiraRequest();
}

int JiraSender::getProjectType(QString subject)
{
    LogMessage(QStringLiteral("getProjectType %1").arg(subject));
    return subject.startsWith(QLatin1String(VLProjectType::projectMixdeskBrindle)) ? 1 : 0;
}

// Takes the text after the first "{"id":"" found after "<textarea>", up to the next quote. For
// example, "<textarea>{"id":"77","name":"a"}" gives "77". Any missing piece gives an empty string.
QString JiraSender::ParseSendFileResponse(const QString& answer)
{
    const int area = answer.indexOf(QLatin1String("<textarea>"));
    if (area < 0)
        return QString();
    const QString key = QStringLiteral("{\"id\":\"");
    const int id = answer.indexOf(key, area);
    if (id < 0)
        return QString();
    const int start = id + key.size();
    const int end = answer.indexOf('"', start);
    return end < 0 ? QString() : answer.mid(start, end - start);
}

QString JiraSender::JiraServerUrl() const { return m_Settings.ServerUrl().toString(); }
QString JiraSender::JiraLoginUrl() const { return AddressOf(m_Settings.m_LoginPath); }
QString JiraSender::JiraAttachFileUrl() const { return AddressOf(m_Settings.m_AttachFilePath); }
QString JiraSender::JiraCreateIssueDetailUrl() const { return AddressOf(m_Settings.m_CreateIssuePath); }

QString JiraSender::JiraCreateIssueUrl() const
{
    return AddressOf(QStringLiteral("/secure/CreateIssue.jspa?pid=") + JiraProjectId());
}

// FullyEncoded keeps percent-escapes, so turning the text back into a QUrl gives the same address;
// a refused path gives an empty string.
QString JiraSender::AddressOf(const QString& path) const
{
    return m_Settings.AddressOf(path).toString(QUrl::FullyEncoded);
}

// Edition 1 takes the first fixed id, and every other edition the second.
QString JiraSender::JiraProjectId() const { return m_Edition == 1 ? QStringLiteral("10851") : QStringLiteral("10653"); }

QString JiraSender::JiraUserLogin() const { return m_Edition == 1 ? m_Settings.m_LoginBrindle : m_Settings.m_Login; }

QString JiraSender::JiraUserPassword() const
{
    return m_Edition == 1 ? m_Settings.m_PasswordBrindle : m_Settings.m_Password;
}

// The value of the XSRF token cookie the server set, cut at any NUL; empty before the server sets
// it. Both the uploads and the form send it.
QString JiraSender::GetSecretToken() const
{
    for (const QNetworkCookie& cookie : m_Cookies->allCookies()) {
        if (cookie.name() == "atlassian.xsrf.token")
            return BodyText(cookie.value());
    }
    return QString();
}

void JiraSender::LoginJiraRequest()
{
    // An empty server URL means the setting was refused, so nothing is sent.
    if (JiraServerUrl().isEmpty()) {
        LogMessage(QStringLiteral("Error: the server setting is not a secure URL: %1").arg(m_Settings.m_Server));
        Finish(false);
        return;
    }
    if (!AddressesOnTheServer()) {
        Finish(false);
        return;
    }
    // The login page is fetched only for what it leaves behind: cookies, including the token.
    // HandleAnswer ignores its body.
    HttpRequest request = m_Builder.CreateRequestGet(QUrl(JiraLoginUrl()));
    request.RefererToSelf();
    Send(request, RequestType_Login);
}

// Every address of the sequence is checked before anything, the password included, is sent.
bool JiraSender::AddressesOnTheServer() const
{
    for (const QString& path : {m_Settings.m_LoginPath, m_Settings.m_AttachFilePath, m_Settings.m_CreateIssuePath}) {
        if (!JiraServerSettings::IsPermittedAddress(m_Settings.AddressOf(path))) {
            LogMessage(QStringLiteral("Error: the path is not on the server: %1").arg(path));
            return false;
        }
    }
    return true;
}

void JiraSender::IssueRequest()
{
    const QString destination =
        QStringLiteral("/secure/CreateIssue.jspa?pid=") + JiraProjectId() + QStringLiteral("&issuetype=1");
    // User and password are percent-encoded so that "&" or "=" in them cannot split the form.
    const QString user = QString::fromLatin1(QUrl::toPercentEncoding(JiraUserLogin()));
    const QString password = QString::fromLatin1(QUrl::toPercentEncoding(JiraUserPassword()));
    const QString form = QStringLiteral("os_username=%1&os_password=%2&os_destination=%3");
    HttpRequest request =
        m_Builder.CreateRequestPost(QUrl(JiraLoginUrl()), form.arg(user, password, destination).toLocal8Bit());
    request.RefererToSelf();
    request.m_Request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The log line repeats the form with "***" in place of the password.
    LogMessage(
        QStringLiteral("JiraSender::IssueRequest( %1 )").arg(form.arg(user, QStringLiteral("***"), destination)));
    Send(request, RequestType_IssueRequest);
}

// Returns false without sending when the file is outside the scratch folder or cannot be opened.
// The caller then moves on without that attachment.
bool JiraSender::SendFile(const QString& path, ERequestType type)
{
    LogMessage(QStringLiteral("JiraSender::SendFile(%1)").arg(path));
    if (!CrashFolders::IsInsideScratchFolder(path)) {
        LogMessage(QStringLiteral("file not found. %1").arg(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LogMessage(QStringLiteral("file not found. %1").arg(path));
        return false;
    }
    HttpRequest request = m_Builder.CreateRequestPost(QUrl(JiraAttachFileUrl()), QByteArray());
    HttpMultiPart body;
    body.append(HttpPart(QStringLiteral("projectId"), JiraProjectId()));
    body.append(HttpPart(QStringLiteral("create"), QStringLiteral("true")));
    body.append(HttpPart(QStringLiteral("atl_token"), GetSecretToken()));
    // The whole file is read into memory and becomes the one file part of the upload.
    body.append(HttpPart(QStringLiteral("tempFilename"), QFileInfo(path).fileName(), file.readAll()));
    body.WriteToRequest(request);
    QNetworkReply* reply = Send(request, type);
    connect(reply, &QNetworkReply::uploadProgress, this, &JiraSender::restartTimeout);
    return true;
}

void JiraSender::CreateIssueRequest(const QString& firstId, const QString& secondId)
{
    HttpRequest request = m_Builder.CreateRequestPost(QUrl(JiraCreateIssueDetailUrl()), QByteArray());
    HttpMultiPart body;
    // An empty id adds no attachment part, so the form can carry zero, one or two files.
    for (const QString& id : {firstId, secondId}) {
        if (!id.isEmpty())
            body.append(HttpPart(QStringLiteral("filetoconvert"), id));
    }
    const QString fields[][2] = {
        {QStringLiteral("atl_token"), GetSecretToken()},
        {QStringLiteral("pid"), JiraProjectId()},
        {QStringLiteral("issuetype"), QStringLiteral("1")},
        {QStringLiteral("summary"), m_Header->m_IssueName},
        {QStringLiteral("priority"), QStringLiteral("3")},
        {QStringLiteral("environment"), QString()},
        {QStringLiteral("description"), m_Description},
        {QStringLiteral("timetracking"), QString()},
        {QStringLiteral("isCreateIssue"), QStringLiteral("true")},
        {QStringLiteral("hasWorkStarted"), QStringLiteral("false")},
        {QStringLiteral("customfield_10011"), QStringLiteral("-1")},
        {QStringLiteral("customfield_10012"), QStringLiteral("-1")},
        {QStringLiteral("Create"), QStringLiteral("Create")},
    };
    for (const auto& field : fields)
        body.append(HttpPart(field[0], field[1]));
    body.WriteToRequest(request);
    Send(request, RequestType_CreateIssueRequest);
    // The ids are already copied into the request body, so clearing them does not affect the form
    // just sent.
    m_FirstId.clear();
    m_SecondId.clear();
}

// Sends only as POST or GET. The count of redirections restarts for each request of the chain, and
// m_RequestType tells HandleAnswer which answer to expect.
QNetworkReply* JiraSender::Send(HttpRequest& request, ERequestType type)
{
    m_RequestType = type;
    m_Redirection.Reset();
    QNetworkReply* reply = request.m_Operation == QNetworkAccessManager::PostOperation
                               ? m_Manager.post(request.m_Request, request.m_Body)
                               : m_Manager.get(request.m_Request);
    connect(reply, &QNetworkReply::errorOccurred, this, &JiraSender::slotError);
    Watch(reply);
    return reply;
}

// Makes this reply the current one and starts its answer empty; a followed redirection comes
// through here too. Both timers restart, so the answer timer bounds each hop separately.
void JiraSender::Watch(QNetworkReply* reply)
{
    m_Current = reply;
    m_Answer.clear();
    // Qt's read buffer holds at most 64 KiB, so the server is not read further until TakeAnswer
    // drains the reply.
    const auto holdBack = [reply] { reply->setReadBufferSize(kReadWindowBytes); };
    holdBack();
    // A request with a body starts after its reply is made, and takes the bound only then.
    connect(reply, &QNetworkReply::uploadProgress, reply, holdBack);
    connect(reply, &QNetworkReply::downloadProgress, &m_Inactivity, qOverload<>(&QTimer::start));
    connect(reply, &QNetworkReply::uploadProgress, &m_Inactivity, qOverload<>(&QTimer::start));
    // metaDataChanged lets an oversized Content-Length fail the filing before any body arrives.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { TakeAnswer(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { TakeAnswer(reply); });
    m_Inactivity.start();
    m_AnswerTime.start();
}

// Takes what arrived of the answer, at most one byte past the bound; an answer announced, or
// arriving, longer than a filing's pages are fails the filing.
void JiraSender::TakeAnswer(QNetworkReply* reply)
{
    // Replies that were aborted, superseded or arrive after the end are ignored.
    if (m_Finished || reply != m_Current)
        return;
    // Reads only what fits up to kMaxAnswerBytes + 1. For example, with 4194304 bytes already
    // held, at most one more is read, which is enough to detect the overflow.
    m_Answer += reply->read(kMaxAnswerBytes + 1 - m_Answer.size());
    // A missing Content-Length gives 0 and so never trips the bound.
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (m_Answer.size() > kMaxAnswerBytes || announced > kMaxAnswerBytes)
        Abandon(QStringLiteral("Error: the answer is larger than %1 bytes").arg(kMaxAnswerBytes));
}

// The key of the issue whose page the URL is on the server ("<server>/browse/KEY-123"), or empty.
QString JiraSender::IssueKeyOf(const QUrl& url) const
{
    const QUrl server = m_Settings.ServerUrl();
    QString base = server.path();
    while (base.endsWith('/'))
        base.chop(1);
    static const QRegularExpression page(QStringLiteral("^/browse/([A-Z][A-Z0-9_]*-[0-9]+)$"));
    const QString path = url.path();
    if (!HttpRedirection::SameServer(url, server) || !path.startsWith(base))
        return QString();
    const QRegularExpressionMatch match = page.match(path.mid(base.size()));
    return match.hasMatch() ? match.captured(1) : QString();
}

// A redirection of the create-issue form to the new issue's page ends the filing; others are
// followed on the same server.
void JiraSender::OnRedirection(QNetworkReply* reply, const QUrl& target)
{
    // Next gives an empty URL for a hop over the limit or off the server, and that, like any
    // address that is not permitted, ends the filing.
    const QUrl next = m_Redirection.Next(reply->url(), target);
    if (!JiraServerSettings::IsPermittedAddress(next)) {
        LogMessage(QStringLiteral("redirect refused: %1").arg(reply->url().resolved(target).toString()));
        Finish(false);
        return;
    }
    const QString key = IssueKeyOf(next);
    // Only the create-issue form's redirection counts as success; an issue page reached from
    // another request is just followed.
    if (m_RequestType == RequestType_CreateIssueRequest && !key.isEmpty()) {
        LogMessage(QStringLiteral("RequestType_CreateIssueRequest"));
        LogMessage(QStringLiteral("issue created: %1").arg(key));
        Finish(true);
        return;
    }
    LogMessage(QStringLiteral("redirect_url is %1").arg(next.toString()));
    // The hop is a plain GET that keeps the cookie jar but not the form body, and it keeps the
    // redirection count of the request it came from.
    Watch(m_Manager.get(QNetworkRequest(next)));
}

void JiraSender::onRequestFinished(QNetworkReply* reply)
{
    // Every finished reply is deleted, including those that are ignored below.
    reply->deleteLater();
    if (m_Finished || reply != m_Current)
        return;
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    LogMessage(QStringLiteral("redirect_attribute = %1").arg(target.toString()));
    // A redirection is handled before the error check, so such an answer is never read as a page.
    if (!target.isEmpty() && target.isValid()) {
        OnRedirection(reply, target);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        LogMessage(QStringLiteral("QNetworkReply::Error %1").arg(static_cast<int>(reply->error())));
        Finish(false);
        return;
    }
    // The last read can trip the size bound and end the filing, so HandleAnswer runs only if it
    // did not.
    TakeAnswer(reply);
    if (!m_Finished)
        HandleAnswer(BodyText(m_Answer));
}

void JiraSender::HandleAnswer(const QString& body)
{
    switch (m_RequestType) {
    case RequestType_Login:
        LogMessage(QStringLiteral("Logining to Jira"));
        IssueRequest();
        return;
    case RequestType_IssueRequest:
        // When there is no first path or the file is refused, the chain goes on to the second file
        // or the form.
        if (!m_Header->m_FirstPath.isEmpty() && SendFile(m_Header->m_FirstPath, RequestType_SendFile)) {
            LogMessage(QStringLiteral("RequestType_IssueRequest: sending file %1").arg(m_Header->m_FirstPath));
            return;
        }
        AfterFirstUpload();
        return;
    case RequestType_SendFile:
        if (TakeAttachmentId(body, m_FirstId))
            AfterFirstUpload();
        return;
    case RequestType_SendSecondFile:
        if (TakeAttachmentId(body, m_SecondId))
            CreateIssueRequest(m_FirstId, m_SecondId);
        return;
    // A success never reaches this case, since it ends in OnRedirection; any answer with a body
    // here is a failure.
    case RequestType_CreateIssueRequest:
        // A created issue is answered by a redirection to its page; a page that merely links
        // to an issue (the form again with an error, a list of recent issues) is no filing.
        LogMessage(QStringLiteral("RequestType_CreateIssueRequest"));
        LogMessage(QStringLiteral("Error: the answer is no redirection to a new issue"));
        Finish(false);
        return;
    }
    // Reached only for a request type outside the enum.
    LogMessage(QStringLiteral("deleteLater()"));
    Finish(false);
}

// A file that was sent and not taken (a login page, "session expired") would be filed without
// it, and the caller would then delete the only copy: the filing fails instead.
bool JiraSender::TakeAttachmentId(const QString& body, QString& id)
{
    LogMessage(QStringLiteral("RequestType_SendFile"));
    // An empty id ends the filing. Callers go on only when this returns true.
    id = ParseSendFileResponse(body);
    if (!id.isEmpty())
        return true;
    LogMessage(QStringLiteral("Error: the upload answer names no attachment"));
    Finish(false);
    return false;
}

// The second upload when there is one, else the create-issue form.
void JiraSender::AfterFirstUpload()
{
    // With no second path, or a refused second file, the form is sent with the first id only,
    // which may be empty.
    if (!m_Header->m_SecondPath.isEmpty() && SendFile(m_Header->m_SecondPath, RequestType_SendSecondFile)) {
        LogMessage(QStringLiteral("RequestType_IssueRequest: sending file %1").arg(m_Header->m_SecondPath));
        return;
    }
    LogMessage(QStringLiteral("Error: file not exists"));
    CreateIssueRequest(m_FirstId, QString());
}

// Only logs and emits sendError. The reply still finishes afterwards, and onRequestFinished ends
// the filing then.
void JiraSender::slotError(QNetworkReply::NetworkError code)
{
    LogMessage(QStringLiteral("slotError %1").arg(static_cast<int>(code)));
    emit sendError();
}

void JiraSender::SetUpTimer(QTimer& timer, int ms, const QString& failure)
{
    timer.setSingleShot(true);
    timer.setInterval(ms);
    // Each single-shot timer abandons the filing with its message, where %1 becomes the interval
    // in milliseconds.
    connect(&timer, &QTimer::timeout, this, [this, failure, ms] { Abandon(failure.arg(ms)); });
}

// Ends the filing, then the request in flight, whose answer is no longer read (nor followed).
void JiraSender::Abandon(const QString& reason)
{
    // Finish comes before abort, so the finished signal that the abort brings is ignored by
    // onRequestFinished.
    LogMessage(reason);
    Finish(false);
    if (m_Current)
        m_Current->abort();
}

// Runs once per sender, so later timeouts, errors or answers change nothing.
void JiraSender::Finish(bool created)
{
    if (m_Finished)
        return;
    m_Finished = true;
    m_Inactivity.stop();
    m_AnswerTime.stop();
    m_ExchangeTime.stop();
    // Emitted before deleteLater so that Generate's marker is deleted before the sender is
    // destroyed.
    if (created)
        emit successful();
    deleteLater();
}
