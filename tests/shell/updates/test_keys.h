// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <sodium.h>

// An Ed25519 key pair made for one test, and what the release side of the
// updater does with it.
struct TestKey
{
    QByteArray publicKey;
    QByteArray secretKey;

    static TestKey make()
    {
        [[maybe_unused]] const int ready = sodium_init();
        TestKey key;
        key.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
        key.secretKey.resize(crypto_sign_SECRETKEYBYTES);
        crypto_sign_keypair(reinterpret_cast<unsigned char *>(key.publicKey.data()),
                            reinterpret_cast<unsigned char *>(key.secretKey.data()));
        return key;
    }

    QString publicText() const { return QString::fromLatin1(publicKey.toBase64()); }

    // The feed's signature, as base64 text.
    QByteArray signFeed(QByteArrayView message) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char *>(message.data()), quint64(message.size()),
                             reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature.toBase64();
    }

    // An archive's pre-hashed signature, as base64 text.
    QByteArray signArchive(QByteArrayView archive) const
    {
        crypto_sign_state state;
        crypto_sign_init(&state);
        crypto_sign_update(&state, reinterpret_cast<const unsigned char *>(archive.data()), quint64(archive.size()));
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_final_create(&state, reinterpret_cast<unsigned char *>(signature.data()), nullptr,
                                 reinterpret_cast<const unsigned char *>(secretKey.constData()));
        return signature.toBase64();
    }
};
