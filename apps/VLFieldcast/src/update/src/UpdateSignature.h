#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

// Checks a detached Ed25519 signature (64 bytes) of the file's whole content against the
// program's update key. On failure `why` says why.
bool VerifyUpdateSignature(const QString& filePath, const QByteArray& signature, QString* why);
