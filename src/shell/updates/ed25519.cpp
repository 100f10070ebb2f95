// SPDX-License-Identifier: MIT
#include "shell/updates/ed25519.h"

namespace ed25519 {

namespace {

// libsodium picks its fastest code on first use; calling again is harmless.
bool ready()
{
    // sodium_init returns 0 on first success and 1 when already initialised; only a negative value
    // means failure.
    return sodium_init() >= 0;
}

std::optional<QByteArray> decodeExactly(QByteArrayView text, int size)
{
    // White space around the text is trimmed, any other non-base64 character aborts the decoding,
    // and the result must be exactly size bytes.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.trimmed().toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

} // namespace

std::optional<QByteArray> publicKeyFromText(const QString &text)
{
    // toLatin1 turns characters outside Latin-1 into '?', which the strict decoder then refuses.
    return decodeExactly(text.toLatin1(), PublicKeyBytes);
}

std::optional<QByteArray> signatureFromText(QByteArrayView text)
{
    return decodeExactly(text, SignatureBytes);
}

bool verify(const QByteArray &publicKey, QByteArrayView message, const QByteArray &signature)
{
    if (!ready() || publicKey.size() != PublicKeyBytes || signature.size() != SignatureBytes)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.data()), quint64(message.size()),
                                       reinterpret_cast<const unsigned char *>(publicKey.constData()))
        == 0;
}

StreamVerifier::StreamVerifier()
{
    ready();
    // Starts the Ed25519ph pre-hash state, which add() extends and verify() finishes.
    crypto_sign_init(&m_state);
}

void StreamVerifier::add(QByteArrayView piece)
{
    crypto_sign_update(&m_state, reinterpret_cast<const unsigned char *>(piece.data()), quint64(piece.size()));
}

bool StreamVerifier::verify(const QByteArray &publicKey, const QByteArray &signature)
{
    // Sizes are checked before libsodium reads fixed-length buffers from these pointers.
    if (!ready() || publicKey.size() != PublicKeyBytes || signature.size() != SignatureBytes)
        return false;
    return crypto_sign_final_verify(&m_state, reinterpret_cast<const unsigned char *>(signature.constData()),
                                    reinterpret_cast<const unsigned char *>(publicKey.constData()))
        == 0;
}

} // namespace ed25519
