// SPDX-License-Identifier: MIT
#include <memory>
#include <optional>

#include <QObject>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "core/store/store.h"
#include "core/store/store_reader.h"
#include "support/event_loop.h"

namespace {

// A fixed time used for the app's first sighting and for the ruling.
constexpr Date Now = 1772409600;

// Filled by the reply callback; thread records where that callback ran.
struct Answer
{
    std::optional<QList<Ruling>> rulings;
    QThread *thread = nullptr;
};

// Queues allRulings to run against the reader's store and hands the list to the callback for
// context. answer is captured by reference, so it must outlive the reply.
void readRulings(StoreReader &reader, QObject *context, Answer &answer)
{
    reader.read(
        context, [](Store &store) { return store.allRulings(); },
        [&answer](QList<Ruling> rulings) {
            answer.rulings = std::move(rulings);
            answer.thread = QThread::currentThread();
        });
}

TEST(StoreReader, AnswersOnTheContextsThreadWithWhatTheWriterCommitted)
{
    ensureCoreApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kivimo.sqlite"));
    // The reader exists before the file does, as it may at the app's launch.
    StoreReader reader(path);
    const std::unique_ptr<Store> store = Store::open(path);
    ASSERT_TRUE(store);
    const std::optional<qint64> app = store->appID(QStringLiteral("org.example.Talk"), QStringLiteral("Talk"), Now);
    ASSERT_TRUE(app);
    ASSERT_TRUE(store->upsertRuling(QStringLiteral("org.example.Talk"), Sensor::camera, Stance::slide, Now));

    QObject context;
    Answer answer;
    readRulings(reader, &context, answer);
    ASSERT_TRUE(waitUntil([&] { return answer.rulings.has_value(); }));
    // The reply runs on the thread that owns context, here the test's own.
    EXPECT_EQ(answer.thread, QThread::currentThread());
    ASSERT_EQ(answer.rulings->size(), 1);
    EXPECT_EQ(answer.rulings->first().name, QStringLiteral("Talk"));
    EXPECT_EQ(answer.rulings->first().stance, Stance::slide);

    // A later write is seen by the next query.
    store->forgetRuling(QStringLiteral("org.example.Talk"), Sensor::camera);
    // Cleared so the wait below stops only on the second answer.
    answer = {};
    readRulings(reader, &context, answer);
    ASSERT_TRUE(waitUntil([&] { return answer.rulings.has_value(); }));
    EXPECT_TRUE(answer.rulings->isEmpty());
}

TEST(StoreReader, GivesEmptyResultsWithoutADatabaseAndDropsAnswersForGoneContexts)
{
    ensureCoreApplication();
    QTemporaryDir dir;
    // One path names a file never made and the other is empty; both still answer, with an empty
    // list.
    StoreReader missing(dir.filePath(QStringLiteral("never-made.sqlite")));
    StoreReader none{QString()};

    QObject context;
    Answer fromMissing;
    Answer fromNone;
    readRulings(missing, &context, fromMissing);
    readRulings(none, &context, fromNone);
    ASSERT_TRUE(waitUntil([&] { return fromMissing.rulings && fromNone.rulings; }));
    EXPECT_TRUE(fromMissing.rulings->isEmpty());
    EXPECT_TRUE(fromNone.rulings->isEmpty());

    Answer late;
    auto gone = std::make_unique<QObject>();
    readRulings(none, gone.get(), late);
    // The context is destroyed before its reply can run, so that reply must be discarded.
    gone.reset();
    // An answer queued behind the dropped one shows the queue has drained.
    Answer after;
    readRulings(none, &context, after);
    ASSERT_TRUE(waitUntil([&] { return after.rulings.has_value(); }));
    // The late reply was queued before this one, so by now it has been dropped rather than left
    // pending.
    EXPECT_FALSE(late.rulings.has_value());
}

} // namespace
