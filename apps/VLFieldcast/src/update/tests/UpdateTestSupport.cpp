/*
 * Provides helpers shared by the updater test suites: an in-memory Ed25519 signer built on
 * OpenSSL's EVP API, a loopback HTTP server run as a python3 child process, and small file, feed
 * and event-loop utilities. CUpdateTestBed ties these together. Its temporary folder is what its
 * server serves, and its signer's public key is installed into a QUpdater through
 * SUpdaterTestAccess, so archives signed with Sign pass the updater's check. The server counts as
 * ready once it prints a PORT line, and tests build URLs from that port and poll asynchronous
 * results with WaitFor.
 */
#include "UpdateTestSupport.h"

#include "update/QUpdaterTesting.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>

#include <openssl/evp.h>

#include <gtest/gtest.h>

// Keeps the EVP_PKEY out of the header, which has no OpenSSL include; the pointer stays null if
// key generation fails.
struct CTestSigner::SKey {
    EVP_PKEY* key = nullptr;
};

CTestSigner::CTestSigner() : m_Key(std::make_unique<SKey>())
{
    // Each signer gets a fresh key. On failure the key stays null, and the expectation below
    // records the failure without aborting the test.
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    if (ctx && EVP_PKEY_keygen_init(ctx) == 1)
        EVP_PKEY_keygen(ctx, &m_Key->key);
    EVP_PKEY_CTX_free(ctx);
    EXPECT_NE(m_Key->key, nullptr);
}

CTestSigner::~CTestSigner() { EVP_PKEY_free(m_Key->key); }

QByteArray CTestSigner::PublicKey() const
{
    // An Ed25519 public key is 32 bytes; size goes in as the buffer capacity and comes back as the
    // length written.
    QByteArray raw(32, 0);
    std::size_t size = std::size_t(raw.size());
    EVP_PKEY_get_raw_public_key(m_Key->key, reinterpret_cast<unsigned char*>(raw.data()), &size);
    return raw;
}

QByteArray CTestSigner::Sign(const QByteArray& data) const
{
    // An Ed25519 signature is 64 bytes. The one-shot EVP_DigestSign is used with a null digest
    // because Ed25519 hashes internally and has no streaming update form.
    QByteArray signature(64, 0);
    std::size_t size = std::size_t(signature.size());
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok =
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, m_Key->key) == 1 &&
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                       reinterpret_cast<const unsigned char*>(data.constData()), std::size_t(data.size())) == 1;
    EVP_MD_CTX_free(ctx);
    EXPECT_TRUE(ok);
    return signature;
}

CUpdateTestServer::CUpdateTestServer(const QString& root)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    EXPECT_FALSE(python.isEmpty()) << "python3 is needed for the loopback HTTP server";
    m_Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The script is found through the UPDATE_TEST_DIR string macro and gets the folder to serve as
    // its argument; stderr is forwarded so script errors show in the test log.
    m_Process.start(python, {QStringLiteral(UPDATE_TEST_DIR "/update_test_server.py"), root});
    QElapsedTimer clock;
    clock.start();
    // Waits up to 10 seconds, in steps of at most 500 ms, for the script's first line, which
    // announces the port it bound.
    while (!m_Process.canReadLine() && clock.elapsed() < 10000)
        m_Process.waitForReadyRead(500);
    const QByteArray line = m_Process.readLine().trimmed();
    EXPECT_TRUE(line.startsWith("PORT ")) << "server said: " << line.constData();
    // Skips the five characters of "PORT "; toInt gives 0 for text that is not a number.
    m_Port = line.mid(5).toInt();
}

CUpdateTestServer::~CUpdateTestServer()
{
    // Kills the server, then waits up to 5 seconds so the process has ended before QProcess is
    // destroyed.
    m_Process.kill();
    m_Process.waitForFinished(5000);
}

QString CUpdateTestServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_Port).arg(path);
}

void CUpdateTestBed::Trust(QUpdater& updater) const
{
    SUpdaterTestAccess::SetSigningKey(updater, m_Signer.PublicKey());
}

// Files written here are served by the loopback server under their bare name.
QString CUpdateTestBed::Served(const QString& name) const { return QDir(m_Folder.path()).filePath(name); }

QString CUpdateTestBed::NextFeedName(const QString& prefix)
{
    // The counter is pre-incremented, so for prefix "feed" the calls return feed-1.xml, then
    // feed-2.xml, and so on.
    return QStringLiteral("%1-%2.xml").arg(prefix).arg(++m_FeedCount);
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so a condition that already holds returns true
    // even with a zero timeout. Each round runs queued events for up to 20 ms and then sleeps 2
    // ms.
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool MakeArchive(const QString& kind, const QString& path)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    // Succeeds only when the script exits with status 0; QProcess::execute returns -2 when the
    // program cannot start and -1 when it crashes.
    return QProcess::execute(python, {QStringLiteral(UPDATE_TEST_DIR "/make_update_archive.py"), kind, path}) == 0;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // Truncates any existing file; a short write counts as failure.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file reads as an empty array, the same result as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray FeedDocument(const QString& forcedVersion, const QString& forcedUrl, const QString& suggestedVersion,
                        const QString& suggestedUrl)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\"?>\n<updates>\n");
    // The forced entry uses a Version1 element and the suggested one uses Version, as ParseConfig
    // reads them. Only the URLs are HTML-escaped.
    if (!forcedVersion.isEmpty())
        xml += QStringLiteral("<force_update><Version1>%1</Version1><Messagetext>forced %1</Messagetext>"
                              "<URL>%2</URL></force_update>\n")
                   .arg(forcedVersion, forcedUrl.toHtmlEscaped());
    if (!suggestedVersion.isEmpty())
        xml += QStringLiteral("<suggest_update><Version>%1</Version><Messagetext>suggested %1</Messagetext>"
                              "<URL>%2</URL><RELEASE_NOTES>notes</RELEASE_NOTES></suggest_update>\n")
                   .arg(suggestedVersion, suggestedUrl.toHtmlEscaped());
    return (xml + QStringLiteral("</updates>\n")).toUtf8();
}
