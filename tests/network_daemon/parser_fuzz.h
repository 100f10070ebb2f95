// SPDX-License-Identifier: MIT
// Bad input for the parsers of what the wire carries: garbage, every
// truncation of good messages, and good messages with bytes flipped.
#pragma once

#include <chrono>
#include <random>

#include <QByteArray>
#include <QList>

#include "network_daemon/naming/client_hello.h"
#include "network_daemon/naming/dns_answer.h"
#include "wire_messages.h"

struct FuzzResult
{
    long long inputs = 0;
    // Names the parsers gave for garbage or a truncated message: must stay 0.
    long long namedBadInput = 0;
};

inline FuzzResult fuzzWireParsers(double seconds, unsigned seed)
{
    const QList<QByteArray> dns = {
        wire::dnsResponse(QStringLiteral("files.example.test"),
                          {wire::cname(QStringLiteral("files.example.test"), QStringLiteral("edge.cdn.test")),
                           wire::a(QStringLiteral("edge.cdn.test"), 127, 0, 0, 2)}),
        wire::dnsResponse(QStringLiteral("a.example.org"), {wire::a(QStringLiteral("a.example.org"), 192, 0, 2, 1)}),
    };
    const QByteArray hello = wire::clientHello(QStringLiteral("www.example.com"));

    auto namesSomething = [](const QByteArray &input) {
        const std::optional<QList<DnsAddressName>> answer = parseDnsAnswer(input.constData(), input.size());
        const std::optional<QList<DnsAddressName>> stream = parseDnsStream(input.constData(), input.size());
        const std::optional<QString> server = clientHelloServerName(input.constData(), input.size());
        // Read for matching answers to queries: only crashes count.
        parseDnsQuestion(input.constData(), input.size());
        return (answer && !answer->isEmpty()) || (stream && !stream->isEmpty()) || server.has_value();
    };

    FuzzResult result;
    for (const QByteArray &good : dns + QList<QByteArray>{hello}) {
        for (qsizetype length = 0; length < good.size(); ++length) {
            // Exact-size copies, so a read past the end is caught.
            const QByteArray cut(good.constData(), length);
            result.namedBadInput += namesSomething(cut);
            ++result.inputs;
        }
    }

    std::mt19937 random(seed);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        for (int i = 0; i < 256; ++i, ++result.inputs) {
            const int kind = int(random() % 3);
            if (kind == 0) {
                QByteArray garbage(qsizetype(random() % 600), Qt::Uninitialized);
                for (char &byte : garbage)
                    byte = char(random());
                // Random bytes with a plausible start, to get past the first checks.
                if (garbage.size() > 3 && random() % 2)
                    garbage[0] = '\x16', garbage[1] = '\x03';
                result.namedBadInput += namesSomething(garbage);
            } else {
                QByteArray mutated = kind == 1 ? dns.at(qsizetype(random() % dns.size())) : hello;
                const int flips = 1 + int(random() % 8);
                for (int f = 0; f < flips; ++f)
                    mutated[qsizetype(random() % mutated.size())] = char(random());
                if (random() % 4 == 0)
                    mutated.truncate(qsizetype(random() % mutated.size()));
                const QByteArray exact(mutated.constData(), mutated.size());
                // A flipped TTL or address still names: only crashes count here.
                namesSomething(exact);
            }
        }
    }
    return result;
}
