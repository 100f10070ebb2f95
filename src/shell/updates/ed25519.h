// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include <sodium.h>

// Ed25519 checks of what the update server sends: the feed is signed as it
// is; an archive, too big to hold in memory at once, is signed in the
// pre-hashed form (Ed25519ph) so it can be checked while it streams in.
namespace ed25519 {

inline constexpr int PublicKeyBytes = crypto_sign_PUBLICKEYBYTES;
inline constexpr int SignatureBytes = crypto_sign_BYTES;

// A public key written as base64 text; none unless it decodes to exactly a key.
std::optional<QByteArray> publicKeyFromText(const QString &text);
// A signature written as base64 text (surrounding white space allowed);
// none unless it decodes to exactly a signature.
std::optional<QByteArray> signatureFromText(QByteArrayView text);

// Whether signature is publicKey's over exactly message.
bool verify(const QByteArray &publicKey, QByteArrayView message, const QByteArray &signature);

// Checks a pre-hashed signature over bytes that arrive in pieces.
class StreamVerifier final
{
public:
    StreamVerifier();
    StreamVerifier(const StreamVerifier &) = delete;
    StreamVerifier &operator=(const StreamVerifier &) = delete;

    void add(QByteArrayView piece);
    // Whether signature is publicKey's over everything added; once only.
    bool verify(const QByteArray &publicKey, const QByteArray &signature);

private:
    crypto_sign_state m_state;
};

} // namespace ed25519
