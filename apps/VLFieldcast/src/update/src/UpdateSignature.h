#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// The Ed25519 public key (32 raw bytes) that the program's update archives are signed with.
QByteArray UpdateSigningKey();

// Checks a detached Ed25519 signature (64 bytes) of the file's whole content against the key. On
// failure `why` says why.
bool VerifyUpdateSignature(const QString& filePath, const QByteArray& signature, const QByteArray& rawPublicKey,
                           QString* why);
