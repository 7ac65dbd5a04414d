/*
 * Verifies an Ed25519 detached signature over the whole update archive with OpenSSL's one-shot
 * EVP_DigestVerify, mapping the file into memory instead of reading it. The public key is compiled
 * in as hex. Custom deleters tie the OpenSSL key and context to unique_ptr, so each return frees
 * them.
 */
#include "UpdateSignature.h"

#include "UpdateNames.h"

#include <QtCore/QFile>

#include <openssl/evp.h>

#include <memory>

namespace {

struct SPkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct SMdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

bool Verify(const QByteArray& rawKey, const uchar* data, std::size_t size, const QByteArray& signature)
{
    std::unique_ptr<EVP_PKEY, SPkeyFree> key(EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const uchar*>(rawKey.constData()), std::size_t(rawKey.size())));
    std::unique_ptr<EVP_MD_CTX, SMdCtxFree> ctx(EVP_MD_CTX_new());
    // Ed25519 takes no separate digest, so the digest argument stays null.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const uchar*>(signature.constData()),
                            std::size_t(signature.size()), data, size) == 1;
}
} // namespace

// The key comes from a build-time hex definition; a key of the wrong length makes key creation
// fail, and verification then returns false.
QByteArray UpdateSigningKey() { return QByteArray::fromHex(VL_UPDATE_SIGNING_KEY); }

bool VerifyUpdateSignature(const QString& filePath, const QByteArray& signature, const QByteArray& rawPublicKey,
                           QString* why)
{
    // An Ed25519 signature is exactly 64 bytes.
    if (signature.size() != 64) {
        *why = QStringLiteral("signature of %1 bytes").arg(signature.size());
        return false;
    }
    QFile file(filePath);
    // The size cap is checked before mapping.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxUpdateArchiveBytes) {
        *why = QStringLiteral("archive unreadable or too large");
        return false;
    }
    static const uchar kNothing = 0;
    // An empty file cannot be mapped, so a one-byte static gives Verify a valid pointer with size
    // 0.
    const uchar* data = file.size() > 0 ? file.map(0, file.size()) : &kNothing;
    if (!data) {
        *why = QStringLiteral("archive cannot be mapped");
        return false;
    }
    if (!Verify(rawPublicKey, data, std::size_t(file.size()), signature)) {
        *why = QStringLiteral("signature does not match");
        return false;
    }
    return true;
}
