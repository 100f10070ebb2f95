// SPDX-License-Identifier: MIT
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include "network_daemon/counting/counter.h"
#include "network_daemon/ebpf/ebpf_flow_source.h"
#include "network_daemon/service/handed_over_state.h"
#include "support/log_capture.h"

namespace {

// Takes the owner's usage without a second flag, and turns each record into "path host in out" so
// results compare as sets. Usage that does not decode gives an empty set.
QSet<QString> records(Counter &counter, quint32 uid)
{
    QSet<QString> found;
    for (const NetUsage &item : decodeUsage(counter.take(UsageTaker{uid, false})).value_or(QList<NetUsage>()))
        found.insert(QStringLiteral("%1 %2 %3 %4").arg(item.path, item.host).arg(item.bytesIn).arg(item.bytesOut));
    return found;
}

// What one run left untaken comes back to its owners in the next, added to
// what that run counted already; a file anyone but the daemon could have
// written, or one that is not such counts, gives nothing.
TEST(HandedOverState, UntakenCountsComeBackToTheirOwnersOnlyFromTheDaemonsOwnFile)
{
    QTemporaryDir dir;
    EbpfFlowSource source;
    // The resolver names each program after its pid, so pid 1 is /bin/p1.
    const auto path = [](quint32 pid, quint32, int &) {
        return std::optional<QString>(QStringLiteral("/bin/p%1").arg(pid));
    };
    Counter first(Counter::systemClock, QTimeZone::utc(), path);
    // Two flows with different owners, 61001 and 61002, so each owner must get back only its own
    // record.
    first.update(FilterFlow{"1", auditTokenForPid(1), {}, QStringLiteral("192.0.2.1"), 61001}, 5, 7, false);
    first.update(FilterFlow{"2", auditTokenForPid(2), {}, QStringLiteral("192.0.2.2"), 61002}, 11, 13, true);
    HandedOverState(first, source, dir.path()).save();
    struct stat status = {};
    ASSERT_EQ(
        ::stat(QFile::encodeName(dir.filePath(QString::fromLatin1(HandedOverState::FileName))).constData(), &status),
        0);
    // The saved file must be readable and writable by its owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    Counter second(Counter::systemClock, QTimeZone::utc(), path);
    second.update(FilterFlow{"3", auditTokenForPid(1), {}, QStringLiteral("192.0.2.1"), 61001}, 1, 1, false);
    HandedOverState(second, source, dir.path()).restore();
    // The second run had counted 1 and 1 for the same program, host and owner. The restored 5 and
    // 7 are added to it, giving 6 and 8.
    EXPECT_EQ(records(second, 61001), QSet<QString>{QStringLiteral("/bin/p1 192.0.2.1 6 8")});
    EXPECT_EQ(records(second, 61002), QSet<QString>{QStringLiteral("/bin/p2 192.0.2.2 11 13")});

    const QString file = dir.filePath(QString::fromLatin1(HandedOverState::FileName));
    // Mode 0620 lets the group write the file, so restore must refuse it and log one line.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0620), 0);
    {
        LogCapture log;
        Counter third;
        HandedOverState(third, source, dir.path()).restore();
        EXPECT_EQ(third.bucketCount(), 0);
        EXPECT_EQ(log.in(QStringLiteral("network-extension")).size(), 1);
    }
    QFile garbage(file);
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Valid JSON, but the owner is negative and the byte counts are strings. Restoring it must
    // give no counts even with the right mode.
    garbage.write(R"({"untaken":[{"owner":-5,"path":"/x","host":"h","hour":0,"in":"1","out":"1"}]})");
    garbage.close();
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);
    Counter fourth;
    HandedOverState(fourth, source, dir.path()).restore();
    EXPECT_EQ(fourth.bucketCount(), 0);
}

} // namespace
