// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/store/store.h"
#include "support/store_probe.h"

// A store on a fresh file, filled only through the program's own statements,
// so the fixture cannot drift from what the monitor writes.
class StoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_store = Store::open(m_dir.filePath(QStringLiteral("kivimo.sqlite")));
        ASSERT_TRUE(m_store);
    }

    Store &store() { return *m_store; }

    qint64 app(const QString &bundleID, const QString &name = {}, Date firstSeen = 0)
    {
        const auto id = m_store->appID(bundleID, name.isEmpty() ? bundleID : name, firstSeen);
        EXPECT_TRUE(id) << bundleID.toStdString();
        return id.value_or(-1);
    }

    // A mic or camera use; no end leaves it running.
    qint64 use(qint64 appID, Sensor sensor, Date start, std::optional<Date> end = std::nullopt,
               MacContext context = MacContext::active, const QList<FlagReason> &reasons = {})
    {
        const auto id = m_store->insertUseEvent(appID, sensor, start, context, reasons);
        EXPECT_TRUE(id);
        if (id && end) {
            EXPECT_TRUE(m_store->closeEvent(*id, *end));
        }
        return id.value_or(-1);
    }

    // A Busted upload as the usage ingestion writes it.
    qint64 upload(qint64 appID, Date start, Date end, qint64 bytes, const QString &host,
                  MacContext context = MacContext::idle)
    {
        const auto id = m_store->insertUploadEvent(appID, start, end, context, FlagReason::bigUpload, bytes, host);
        EXPECT_TRUE(id);
        return id.value_or(-1);
    }

    void usage(qint64 appID, const QString &host, Date hour, qint64 bytesIn, qint64 bytesOut)
    {
        EXPECT_TRUE(m_store->addNetUsage(appID, host, hour, bytesIn, bytesOut));
    }

    qint64 macState(MacState state, Date start, std::optional<Date> end = std::nullopt)
    {
        const auto id = m_store->openMacState(state, start);
        EXPECT_TRUE(id);
        if (id && end) {
            EXPECT_TRUE(m_store->closeMacState(*id, *end));
        }
        return id.value_or(-1);
    }

    void rule(const QString &bundleID, Sensor sensor, Stance stance, Date now)
    {
        EXPECT_TRUE(m_store->upsertRuling(bundleID, sensor, stance, now));
    }

    // One integer read back with a plain query, for checks the program never makes.
    qint64 count(const char *sql, const SqlParams &params = {})
    {
        return StoreProbe::integer(*m_store, QString::fromUtf8(sql), params);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<Store> m_store;
};

// Sets TZ for the life of the object and puts the old value back after.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone)
    {
        const char *old = std::getenv("TZ");
        if (old)
            m_old = QByteArray(old);
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old)
            setenv("TZ", m_old->constData(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    std::optional<QByteArray> m_old;
};
