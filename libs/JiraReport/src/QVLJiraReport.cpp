/*
 * Sends crash reports through JiraSender, either synchronously with send or asynchronously with
 * sendAsync, and manages the files around them: a user-info file in the state folder, a system
 * information text, rotated zips of earlier logs and a folder of saved dumps. User info is four
 * lines (id, developer flag, pin, product id). All readers go through ReadUserInfo, which stores a
 * fresh random id when none is found. Files removed after a report must lie inside the scratch
 * folder. In sendAsync, m_Reported makes the first of success, error or the sender's destruction
 * end the attempt with sendFinished.
 */
#include "JiraReport/QVLJiraReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>

#include <memory>

#include "JiraReport/CrashFolders.h"
#include "JiraReport/CrashHeader.h"
#include "JiraReport/JiraSender.h"
#include "JiraReport/SystemHardwareInfo.h"
#include "QtZipFormat/QZipFormatWriter.h"

namespace {

// Hex digits from which GenerateUID draws.
const char s_symbols[] = "0123456789abcdef";
// 500 MiB; a larger primary log is not archived by GeneratePreviousLogs.
constexpr qint64 kMaxPrimaryLogBytes = 524288000;
// DeleteOldPreviousLogs keeps at most 8 zips and at most 8 MiB of them.
constexpr int kKeptPreviousLogs = 8;
constexpr qint64 kKeptPreviousLogBytes = 8388608;

// The placeholder of a command line without an attachment names no file.
QString AttachmentPath(const QString& path) { return path == QLatin1String("EMPTY") ? QString() : path; }

// An empty string passes, since the loop has nothing to reject.
bool IsWordCharacters(const QString& text)
{
    for (const QChar c : text) {
        if (!c.isLetterOrNumber())
            return false;
    }
    return true;
}

// QDir::Time sorts newest first, so takeLast on this list always yields the oldest zip.
QFileInfoList ZipsNewestFirst(const QString& folder)
{
    return QDir(folder).entryInfoList({QStringLiteral("*.zip")}, QDir::Files, QDir::Time);
}

} // namespace

bool QVLJiraReport::send(const QString& subject, const QString& description, const QString& firstPath,
                         const QString& secondPath)
{
    // GenerateIssueName hands back a raw pointer; the unique_ptr deletes it when send returns.
    const std::unique_ptr<CrashHeader> header(
        CrashHeader::GenerateIssueName(subject, AttachmentPath(firstPath), AttachmentPath(secondPath)));
    if (!JiraSender::Generate(header.get(), description))
        return false;
    // Attachments are removed only after a successful send, so a failed send leaves them on disk.
    deleteZipFile(firstPath, secondPath);
    return true;
}

void QVLJiraReport::deleteZipFile(const QString& firstPath, const QString& secondPath)
{
    const QString shortArchive = CrashFolders::ScratchFolder() + QStringLiteral("/short_crashreport.zip");
    // Each path must lie inside the scratch folder, so a caller's file elsewhere is never deleted;
    // the "EMPTY" placeholder maps to an empty path and is skipped.
    for (const QString& path : {AttachmentPath(firstPath), AttachmentPath(secondPath), shortArchive}) {
        if (!path.isEmpty() && CrashFolders::IsInsideScratchFolder(path))
            QFile::remove(path);
    }
}

QString QVLJiraReport::GetUIDFileName() { return CrashFolders::StateFolder() + QStringLiteral("/uid"); }

QString QVLJiraReport::GenerateUID()
{
    QString id;
    // Eight symbols from sixteen give 32 random bits, for example "3fa90c1e".
    for (int i = 0; i < 8; ++i)
        id += QLatin1Char(s_symbols[QRandomGenerator::system()->bounded(16)]);
    return id;
}

void QVLJiraReport::ReadUserInfo(QString& id, bool& developer, QString& pin, QString& productId)
{
    id.clear();
    pin.clear();
    productId.clear();
    developer = false;
    QFile file(GetUIDFileName());
    // A missing file leaves all fields cleared; a short file leaves the later fields empty,
    // because readLine at the end of the stream returns nothing.
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream in(&file);
        id = in.readLine();
        // Only the exact line "1" marks a developer.
        developer = in.readLine() == QLatin1String("1");
        pin = in.readLine();
        productId = in.readLine();
    }
    // An id that was read is kept and nothing is written. Otherwise a new id is stored together
    // with whatever flag, pin and product were read.
    if (!id.isEmpty())
        return;
    id = GenerateUID();
    WriteUserInfo(id, developer, pin, productId);
}

void QVLJiraReport::WriteUserInfo(const QString& id, bool developer, const QString& pin, const QString& productId)
{
    // If the folder cannot be made private or the file cannot be opened, nothing is stored, so the
    // next read generates a different id.
    if (!CrashFolders::MakePrivateFolder(QFileInfo(GetUIDFileName()).path()))
        return;
    QFile file(GetUIDFileName());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    // Limits the file to its owner even when it already existed with wider permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QTextStream out(&file);
    // No newline follows the product id; ReadUserInfo reads it as the last line all the same.
    out << id << '\n' << (developer ? 1 : 0) << '\n' << pin << '\n' << productId;
}

QString QVLJiraReport::GetUserId()
{
    QString id, pin, productId;
    bool developer = false;
    ReadUserInfo(id, developer, pin, productId);
    // A value containing blanks or punctuation is replaced by a marker. For example, id "3fa90c1e"
    // with the developer flag, pin "1234" and product "X5" gives "3fa90c1e[dev] [pin:1234].
    // Velmora Mixdesk X5. ".
    const QString shownId = IsWordCharacters(id) ? id : QStringLiteral("Wrong_UID");
    const QString shownPin = IsWordCharacters(pin) ? pin : QStringLiteral("Wrong_PIN");
    const QString shownProduct = IsWordCharacters(productId) ? productId : QStringLiteral("Wrong_PID");
    return QStringLiteral("%1%2%3%4")
        .arg(shownId, developer ? QStringLiteral("[dev]") : QString(),
             pin.isEmpty() ? QString() : QStringLiteral(" [pin:%1]").arg(shownPin),
             productId.isEmpty() ? QString() : QStringLiteral(". Velmora Mixdesk %1. ").arg(shownProduct));
}

QString QVLJiraReport::GetUserPin()
{
    QString id, pin, productId;
    bool developer = false;
    ReadUserInfo(id, developer, pin, productId);
    return pin;
}

void QVLJiraReport::SetUserPin(const QString& pin, const QString& productId)
{
    QString id, storedPin, storedProduct;
    bool developer = false;
    ReadUserInfo(id, developer, storedPin, storedProduct);
    // Reading first also creates a missing id; the file is rewritten only when the pin or product
    // changed.
    if (pin != storedPin || productId != storedProduct)
        WriteUserInfo(id, developer, pin, productId);
}

void QVLJiraReport::GenerateUserId()
{
    QString id, pin, productId;
    bool developer = false;
    // Reading is enough, because ReadUserInfo stores a new id when the file has none.
    ReadUserInfo(id, developer, pin, productId);
}

void QVLJiraReport::sendAsync(const QString& subjectTail, const QString& description, const QString& firstPath,
                              const QString& secondPath)
{
    // The header is a raw pointer; it is deleted by the destroyed handler below, so it outlives
    // the sender.
    auto* header = CrashHeader::GenerateIssueName(QStringLiteral("Saved Crash Dumps from Mixdesk ") + subjectTail,
                                                  AttachmentPath(firstPath), AttachmentPath(secondPath));
    auto* sender = new JiraSender(header);
    // Cleared for each attempt so that its end is announced anew.
    m_Reported = false;
    connect(sender, &JiraSender::successful, this, &QVLJiraReport::OnSendSuccessful);
    connect(sender, &JiraSender::sendError, this, &QVLJiraReport::OnSendError);
    // Every ending is reported once, also a failure that no network error announced.
    connect(sender, &QObject::destroyed, this, [this, header] {
        delete header;
        if (!m_Reported)
            OnSendError();
    });
    // All connections exist before Generate runs, so no signal emitted from inside Generate is
    // missed.
    sender->Generate(description);
}

void QVLJiraReport::OnSendSuccessful()
{
    m_Reported = true;
    // Success emits both signals; an error emits only sendFinished.
    emit sendSuccessful();
    emit sendFinished();
}

void QVLJiraReport::OnSendError()
{
    // A second error, or the sender's destruction after success, adds nothing.
    if (m_Reported)
        return;
    m_Reported = true;
    emit sendFinished();
}

QString QVLJiraReport::GenerateSystemInfoFile(const QMap<QString, QStringList>& deviceClasses)
{
    const QString scratch = CrashFolders::ScratchFolder();
    // Without a scratch folder nothing is written, rather than writing to "/forzip" at the file
    // system's root.
    if (scratch.isEmpty())
        return QString();
    const QString folder = scratch + QStringLiteral("/forzip/");
    CrashFolders::MakePrivateFolder(folder);
    QFile file(folder + QStringLiteral("hinfo.txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return QString();
    QTextStream out(&file);
    const QString os = GetOSDisplayString();
    if (!os.isEmpty())
        out << "OS Version " << os << '\n';
    out << "[WMI devices]\n";
    // One line per class, for example key "Display" with ["A","B"] gives "Display A,B".
    for (auto it = deviceClasses.cbegin(); it != deviceClasses.cend(); ++it)
        out << QStringLiteral("%1 %2\n").arg(it.key(), it.value().join(','));
    out << "[Installed devices]\n";
    for (const std::wstring& line : SystemHardwareInfo().HardwareInfoToFile())
        out << QString::fromStdWString(line) << '\n';
    // The caller gets the file's path, or an empty string when the file could not be opened.
    return file.fileName();
}

QStringList QVLJiraReport::GenerateConfigFileList(bool withLauncherFiles, const QString& folder,
                                                  const QMap<QString, QStringList>& deviceClasses)
{
    QStringList files;
    // These paths are listed whether or not the files exist.
    for (const char* name :
         {"/crisis_log.txt", "/primary_log.txt", "/config.xml", "/copy_config.xml", "/crash_server.log"})
        files << folder + QLatin1String(name);
    // Adds an empty entry when the system information file could not be written.
    files << GenerateSystemInfoFile(deviceClasses);
    if (withLauncherFiles) {
        for (const char* name : {"/launcher_config.xml", "/launcher_log.txt", "/transcoder_log.txt"})
            files << folder + QLatin1String(name);
        files << GetPreviousLogs(folder + QStringLiteral("previous_logs/"));
    }
    return files;
}

void QVLJiraReport::GeneratePreviousLogs(const QString& folder)
{
    const QFileInfo primary(folder + QStringLiteral("primary_log.txt"));
    // There is no archive when the primary log is missing or larger than 500 MiB.
    if (!primary.isFile() || primary.size() > kMaxPrimaryLogBytes)
        return;
    const QString target = folder + QStringLiteral("previous_logs/");
    QDir().mkpath(target);
    // Pruning runs before the new zip is added, so right afterwards nine zips may exist and their
    // total may exceed 8 MiB.
    DeleteOldPreviousLogs(target);
    const QString base = target + GenerateZipName(folder);
    QString path = base + QStringLiteral(".zip");
    // If "name.zip" exists, "name(2).zip" is tried, then "name(3).zip", and so on.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = base + QStringLiteral("(%1).zip").arg(n);
    QZipFormatWriter writer(path, QIODevice::WriteOnly);
    for (const char* name : {"primary_log.txt", "crisis_log.txt", "config.xml"})
        writer.addFile(QLatin1String(name), folder + QLatin1String(name));
    writer.close();
}

// Names the zip after the primary log's first line, for example "AB CDEFGH Version 3.2 start": the
// blanks fall at 2 and 9, left(5) gives "AB CD", the number runs from 18 to the blank at 21 giving
// "3.2", and the result is "previous_log_AB_CD_version3_2".
QString QVLJiraReport::GenerateZipName(const QString& folder)
{
    QFile file(folder + QStringLiteral("primary_log.txt"));
    QString line;
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        line = QTextStream(&file).readLine();
    const int firstBlank = line.indexOf(' ');
    const int secondBlank = firstBlank < 0 ? -1 : line.indexOf(' ', firstBlank + 1);
    // A first line with fewer than two blanks, or an unreadable file, gives the plain name
    // "previous_log".
    if (secondBlank < 0)
        return QStringLiteral("previous_log");
    QString name = QStringLiteral("previous_log_") + line.left(qMax(0, secondBlank - 4));
    const int version = line.indexOf(QLatin1String("Version"), firstBlank + 1);
    // 8 skips "Version" and the blank after it.
    const int numberStart = version + 8;
    const int numberEnd = version < 0 ? -1 : line.indexOf(' ', numberStart);
    // The number needs a blank after it; "Version 3.2" at the end of the line adds no version
    // part.
    if (version >= 0 && numberEnd > numberStart)
        name += QStringLiteral("_version") + line.mid(numberStart, numberEnd - numberStart);
    for (const QChar c : {QChar(' '), QChar('.'), QChar('-'), QChar(':')})
        name.replace(c, QChar('_'));
    return name;
}

QStringList QVLJiraReport::GetPreviousLogs(const QString& folder)
{
    QStringList paths;
    for (const QFileInfo& info : ZipsNewestFirst(folder))
        paths << info.absoluteFilePath();
    return paths;
}

void QVLJiraReport::DeleteOldPreviousLogs(const QString& folder)
{
    QFileInfoList zips = ZipsNewestFirst(folder);
    // Zips are pruned first by count and then by total size, each time removing the oldest.
    while (zips.size() > kKeptPreviousLogs)
        QFile::remove(zips.takeLast().absoluteFilePath());
    qint64 total = 0;
    for (const QFileInfo& info : zips)
        total += info.size();
    // For example, sizes 5, 3 and 2 MiB (newest first) total 10 MiB; dropping the 2 MiB zip leaves
    // 8, which is not above the limit, so pruning stops.
    while (total > kKeptPreviousLogBytes && !zips.isEmpty()) {
        const QFileInfo oldest = zips.takeLast();
        total -= oldest.size();
        QFile::remove(oldest.absoluteFilePath());
    }
}

QStringList QVLJiraReport::makeSavedDumpsList()
{
    const QString scratch = CrashFolders::ScratchFolder();
    if (scratch.isEmpty())
        return {};
    const QDir dir(scratch + QStringLiteral("/savedumps/"));
    QStringList paths;
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.dmp"), QStringLiteral("*.zip")}, QDir::Files))
        paths << info.absoluteFilePath();
    // Only the last ten in listing order are kept; with 13 files the list starts at index 3.
    return paths.mid(qMax(0, paths.size() - 10));
}

void QVLJiraReport::clearSavedDumpsFolder()
{
    const QString scratch = CrashFolders::ScratchFolder();
    if (scratch.isEmpty())
        return;
    QDir dir(scratch + QStringLiteral("/savedumps/"));
    // Only files are removed; subfolders stay.
    for (const QString& name : dir.entryList(QDir::Files))
        dir.remove(name);
}

bool QVLJiraReport::SetData(const QByteArray& bytes, const QString& path)
{
    // Removing first means a failed open leaves no old file behind; a short write returns false
    // and leaves a partial file.
    QFile::remove(path);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(bytes) == bytes.size();
}
