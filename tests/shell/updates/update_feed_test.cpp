// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "shell/updates/ed25519.h"
#include "shell/updates/update_feed.h"
#include "test_keys.h"

namespace {

// Exercises the update feed's pure functions and the Ed25519 helpers with no network involved.
// Version comparison, the signature's address, feed parsing, the rule for which addresses may be
// fetched, and signature checks are each driven by a table of cases, with SCOPED_TRACE naming the
// row that failed. The parsing rows share one archive signature made by a fresh TestKey. Each
// accepted feed can then be checked for the same decoded bytes, and each refused one must come
// back empty with a reason.
TEST(UpdateFeed, VersionsCompareByNumbers)
{
    struct Case
    {
        const char *candidate;
        const char *current;
        bool newer;
    };
    // SCOPED_TRACE below labels each row as "candidate vs current", so a failure names the pair
    // rather than a loop index.
    for (const Case &c : {
             // Parts compare as numbers, not text, so 0.10 beats 0.9. A missing trailing part
             // weighs the same as 0: neither 0.1.0 nor 0.1 is newer than the other. Rows after the
             // fourth all expect false. These cover a suffix, an empty string, an empty part, a
             // sign, a leading space or an eleven-digit part in the candidate, and a suffix in the
             // current version.
             Case{"2.1", "0.1.0", true},
             Case{"0.10", "0.9", true},
             Case{"0.1.1", "0.1", true},
             Case{"1", "0.99.99", true},
             Case{"0.1.0", "0.1", false},
             Case{"0.1", "0.1.0", false},
             Case{"0.9", "0.10", false},
             Case{"2.1-beta", "0.1", false},
             Case{"", "0.1", false},
             Case{"2..1", "0.1", false},
             Case{"+2.1", "0.1", false},
             Case{" 2.1", "0.1", false},
             Case{"99999999999.0", "0.1", false},
             Case{"2.1", "0.1-dev", false},
         }) {
        SCOPED_TRACE(std::string(c.candidate) + " vs " + c.current);
        EXPECT_EQ(updatefeed::isNewer(QString::fromLatin1(c.candidate), QString::fromLatin1(c.current)), c.newer);
    }
}

TEST(UpdateFeed, SignatureLiesBesideTheFeed)
{
    // The .sig suffix is added to the path, ahead of the query, so the query string carries over
    // unchanged.
    EXPECT_EQ(updatefeed::signatureUrl(QUrl(QStringLiteral("https://example.org/kivimo/feed.json?channel=stable"))),
              QUrl(QStringLiteral("https://example.org/kivimo/feed.json.sig?channel=stable")));
}

TEST(UpdateFeed, ParsesOnlyCompleteFeeds)
{
    const QUrl feedUrl(QStringLiteral("https://example.org/kivimo/feed.json"));
    // One signature over the text "archive" serves every row. Parse accepts it though the feeds
    // describe a 12-byte archive, so parsing checks only its form and decodes it.
    const QByteArray signature = TestKey::make().signArchive("archive");
    // Wrapped in JSON quotes so it splices straight in as a string value.
    const QByteArray sig = "\"" + signature + "\"";
    struct Case
    {
        const char *name;
        QByteArray json;
        const char *archiveUrl; // none when refused
    };
    // A relative archive URL resolves against the feed URL, replacing its last segment; http is
    // accepted only for a loopback host. The refused rows probe these limits: a 33-character
    // version, a version of 400,001 parts, 20,001 characters of notes, a 2049-character URL, a
    // signature padded with 200 spaces, and sizes that are missing, 0, 1.5 or 1e12.
    const std::vector<Case> cases{
        {"relative archive",
         R"({"version":"2.1","notes":"n","archive":{"url":"kivimo-2.1.tar.gz","size":12,"signature":)" + sig + "}}",
         "https://example.org/kivimo/kivimo-2.1.tar.gz"},
        {"absolute archive, no notes",
         R"({"version":"2.1","archive":{"url":"https://cdn.example.net/k.tgz","size":12,"signature":)" + sig + "}}",
         "https://cdn.example.net/k.tgz"},
        {"loopback http archive",
         R"({"version":"2.1","archive":{"url":"http://127.0.0.1:8080/k.tgz","size":12,"signature":)" + sig + "}}",
         "http://127.0.0.1:8080/k.tgz"},
        {"an issue time",
         R"({"version":"2.1","issued":1797000000,"archive":{"url":"k.tgz","size":12,"signature":)" + sig + "}}",
         "https://example.org/kivimo/k.tgz"},
        {"http archive",
         R"({"version":"2.1","archive":{"url":"http://cdn.example.net/k.tgz","size":12,"signature":)" + sig + "}}",
         nullptr},
        {"fractional issue time",
         R"({"version":"2.1","issued":1.5,"archive":{"url":"k.tgz","size":12,"signature":)" + sig + "}}", nullptr},
        {"negative issue time",
         R"({"version":"2.1","issued":-5,"archive":{"url":"k.tgz","size":12,"signature":)" + sig + "}}", nullptr},
        {"issue time as text",
         R"({"version":"2.1","issued":"today","archive":{"url":"k.tgz","size":12,"signature":)" + sig + "}}", nullptr},
        {"long version",
         R"({"version":")" + QByteArray(33, '1') + R"(","archive":{"url":"k.tgz","size":12,"signature":)" + sig + "}}",
         nullptr},
        {"400,000-part version",
         R"({"version":")" + QByteArray("1.").repeated(400'000)
             + R"(1","archive":{"url":"k.tgz","size":12,"signature":)" + sig + "}}",
         nullptr},
        {"long notes",
         R"({"version":"2.1","notes":")" + QByteArray(20'001, 'n')
             + R"(","archive":{"url":"k.tgz","size":12,"signature":)" + sig + "}}",
         nullptr},
        {"long archive URL",
         R"({"version":"2.1","archive":{"url":")" + QByteArray(2049, 'u') + R"(","size":12,"signature":)" + sig + "}}",
         nullptr},
        {"long signature",
         R"({"version":"2.1","archive":{"url":"k.tgz","size":12,"signature":")" + QByteArray(200, ' ') + signature
             + "\"}}",
         nullptr},
        {"file archive",
         R"({"version":"2.1","archive":{"url":"file:///etc/passwd","size":12,"signature":)" + sig + "}}", nullptr},
        {"no archive", R"({"version":"2.1"})", nullptr},
        {"no size", R"({"version":"2.1","archive":{"url":"k.tgz","signature":)" + sig + "}}", nullptr},
        {"zero size", R"({"version":"2.1","archive":{"url":"k.tgz","size":0,"signature":)" + sig + "}}", nullptr},
        {"fractional size", R"({"version":"2.1","archive":{"url":"k.tgz","size":1.5,"signature":)" + sig + "}}",
         nullptr},
        {"huge size", R"({"version":"2.1","archive":{"url":"k.tgz","size":1e12,"signature":)" + sig + "}}", nullptr},
        {"short signature", R"({"version":"2.1","archive":{"url":"k.tgz","size":12,"signature":"AAAA"}})", nullptr},
        {"word version", R"({"version":"two","archive":{"url":"k.tgz","size":12,"signature":)" + sig + "}}", nullptr},
        {"number version", R"({"version":2.1,"archive":{"url":"k.tgz","size":12,"signature":)" + sig + "}}", nullptr},
        {"notes not text",
         R"({"version":"2.1","notes":[1],"archive":{"url":"k.tgz","size":12,"signature":)" + sig + "}}", nullptr},
        {"a list", "[1,2]", nullptr},
        {"not JSON", "\x89PNG\r\n", nullptr},
        {"empty", "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString why;
        const std::optional<UpdateItem> item = updatefeed::parse(c.json, feedUrl, &why);
        // A refusal must leave the optional empty and fill why, so the caller has a reason to log.
        if (!c.archiveUrl) {
            EXPECT_FALSE(item);
            EXPECT_FALSE(why.isEmpty());
            continue;
        }
        // ASSERT rather than EXPECT so a wrongly refused row stops before item is dereferenced,
        // and prints the reason.
        ASSERT_TRUE(item) << why.toStdString();
        EXPECT_EQ(item->version, QStringLiteral("2.1"));
        // issued reads as 0 when the key is absent; the one row that carries it uses 1797000000.
        EXPECT_EQ(item->issued, QByteArray(c.json).contains("issued") ? 1797000000 : 0);
        EXPECT_EQ(item->archiveUrl, QUrl(QString::fromLatin1(c.archiveUrl)));
        EXPECT_EQ(item->archiveSize, 12);
        // The stored signature is the raw bytes decoded from base64, not the text form the feed
        // carries.
        EXPECT_EQ(item->archiveSignature, QByteArray::fromBase64(signature));
    }
}

// The updater fetches over https; plain http only from this machine, where
// nobody sits in between.
TEST(UpdateFeed, OnlyHttpsOrLoopbackHttpIsFetched)
{
    for (const char *allowed : {"https://example.org/feed.json", "https://192.0.2.1/f", "http://127.0.0.1:1234/f",
                                "http://127.1.2.3/f", "http://[::1]:80/f"})
        EXPECT_TRUE(updatefeed::isAllowedUrl(QUrl(QString::fromLatin1(allowed)))) << allowed;
    for (const char *refused : {"http://example.org/feed.json", "http://192.0.2.1/f", "http://localhost/f",
                                "http://127.0.0.1.example.org/f", "http://[::ffff:192.0.2.1]/f", "ftp://example.org/f",
                                "file:///etc/passwd", "https:///no-host", "feed.json", ""})
        EXPECT_FALSE(updatefeed::isAllowedUrl(QUrl(QString::fromLatin1(refused)))) << refused;
}

TEST(UpdateFeed, SignaturesBindKeyAndBytes)
{
    const TestKey key = TestKey::make();
    const TestKey other = TestKey::make();
    const QByteArray message = "the feed";
    // signFeed yields base64 text; signatureFromText turns it into the raw bytes that verify
    // takes.
    const QByteArray signature = *ed25519::signatureFromText(key.signFeed(message));
    EXPECT_TRUE(ed25519::verify(key.publicKey, message, signature));
    EXPECT_FALSE(ed25519::verify(other.publicKey, message, signature));
    EXPECT_FALSE(ed25519::verify(key.publicKey, "the feeD", signature));
    // A 31-byte key, one byte short, is refused rather than accepted.
    EXPECT_FALSE(ed25519::verify(key.publicKey.left(31), message, signature));

    EXPECT_EQ(ed25519::publicKeyFromText(key.publicText()), key.publicKey);
    // Empty, non-base64, too-short and whitespace-only text all yield no key.
    for (const char *text : {"", "not base64!", "AAAA", "   "})
        EXPECT_FALSE(ed25519::publicKeyFromText(QString::fromLatin1(text))) << text;
    // Leading spaces and a trailing newline are trimmed before decoding.
    EXPECT_EQ(ed25519::signatureFromText("  " + key.signFeed(message) + "\n"), signature);

    // The archive form is checked in pieces of any size.
    const QByteArray archive(100'000, 'a');
    // 100,000 bytes are fed in 7777-byte slices: 12 full slices and a 6,676-byte tail. The min
    // keeps the last slice inside the buffer.
    const QByteArray archiveSignature = *ed25519::signatureFromText(key.signArchive(archive));
    ed25519::StreamVerifier good;
    for (qsizetype at = 0; at < archive.size(); at += 7777)
        good.add(QByteArrayView(archive).sliced(at, std::min<qsizetype>(7777, archive.size() - at)));
    EXPECT_TRUE(good.verify(key.publicKey, archiveSignature));
    ed25519::StreamVerifier shorter;
    shorter.add(QByteArrayView(archive).chopped(1));
    EXPECT_FALSE(shorter.verify(key.publicKey, archiveSignature));
    ed25519::StreamVerifier plain;
    plain.add(message);
    // signFeed and signArchive make different forms. The streaming verifier rejects a feed
    // signature even over the very bytes it signed.
    EXPECT_FALSE(plain.verify(key.publicKey, signature)) << "a feed signature is no archive signature";
}

} // namespace
