#pragma once

#include <QtCore/QByteArray>

// Test seam: replaces the compiled-in Ed25519 update key (32 raw bytes) by the tests' own; an
// empty key goes back to the compiled-in one.
void SetUpdateSigningKeyForTesting(const QByteArray& rawPublicKey);
