/*
 * Checks VerifyUpdateSignature against a signature produced by the openssl command-line tool
 * rather than by the code under test. The test generates an Ed25519 key, signs a 100000-byte file,
 * and then expects the signature to be accepted with the matching key. It expects refusal with the
 * built-in key, after one byte of the file changes, and for a shortened signature.
 */
#include "UpdateSignature.h"
#include "UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>

namespace {
// A signature made by the openssl command-line tool, the way a release would be signed, is
// accepted; the same file changed by one byte is not.
TEST(UpdateSignature, AcceptsWhatTheOpensslToolSigns)
{
    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    ASSERT_FALSE(openssl.isEmpty()) << "the openssl tool is needed as the independent signer";
    QTemporaryDir dir;
    const QString keyFile = dir.filePath(QStringLiteral("key.pem"));
    const QString pub = dir.filePath(QStringLiteral("pub.der"));
    const QString file = dir.filePath(QStringLiteral("Update.tar.gz"));
    const QString sig = file + QStringLiteral(".sig");
    ASSERT_TRUE(WriteFile(file, QByteArray(100000, 'u')));
    ASSERT_EQ(QProcess::execute(openssl, {"genpkey", "-algorithm", "ed25519", "-out", keyFile}), 0);
    ASSERT_EQ(QProcess::execute(openssl, {"pkey", "-in", keyFile, "-pubout", "-outform", "DER", "-out", pub}), 0);
    // -rawin signs the file bytes themselves with no separate digest step, which is how Ed25519
    // signs.
    ASSERT_EQ(QProcess::execute(openssl, {"pkeyutl", "-sign", "-rawin", "-inkey", keyFile, "-in", file, "-out", sig}),
              0);
    // The DER output is a SubjectPublicKeyInfo whose last 32 bytes are the raw Ed25519 public key,
    // the form VerifyUpdateSignature takes.
    const QByteArray key = ReadFile(pub).right(32);

    QString why;
    EXPECT_TRUE(VerifyUpdateSignature(file, ReadFile(sig), key, &why)) << why.toStdString();
    EXPECT_FALSE(VerifyUpdateSignature(file, ReadFile(sig), UpdateSigningKey(), &why)) << "the built-in key is another";
    QByteArray changed = ReadFile(file);
    changed[5000] = 'v';
    ASSERT_TRUE(WriteFile(file, changed));
    EXPECT_FALSE(VerifyUpdateSignature(file, ReadFile(sig), key, &why));
    // A 63-byte signature is one short of Ed25519's 64; the file is already changed at this point,
    // so this case would fail on either ground.
    EXPECT_FALSE(VerifyUpdateSignature(file, ReadFile(sig).left(63), key, &why));
}
} // namespace
