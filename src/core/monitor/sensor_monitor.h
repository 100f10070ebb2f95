// SPDX-License-Identifier: MIT
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include "core/identity/app_identity.h"
#include "core/records/enums.h"
#include "core/notify/notifier.h"
#include "core/records/records.h"
#include "core/text/calendar.h"
#include "core/monitor/usage_ingestion.h"
#include "core/monitor/usage_pull.h"
#include "platform/line_stream.h"

class AudioInput;
class Bundle;
class CameraInput;
class Clock;
class Defaults;
class IdleClock;
class NotificationCenter;
class QTimer;
class SessionEvents;
class SensorMonitorProbe;
class Store;
class UserGroups;
class Workspace;

using SensorCounts = QMap<Sensor, qint64>;

// The platform services the monitor reads. Every one must outlive the monitor.
struct MonitorPlatform
{
    Defaults &defaults;
    Clock &clock;
    AudioInput &audio;
    CameraInput &camera;
    IdleClock &idle;
    SessionEvents &session;
    NotificationCenter &notifications;
    const Bundle &bundles;
    const Workspace &workspace;
    const UserGroups &groups;
    // Starts the program that streams the attributions.
    LineStreams &streams;
    // The zone that decides where a day and an hour begin.
    Calendar calendar;
};

// What the composition root (or a test) decides about the monitor's running.
struct MonitorOptions
{
    // The program that streams the sensor attributions as ndjson lines.
    QString logProgram;
    std::chrono::milliseconds tickInterval{2000};
    std::chrono::milliseconds pullInterval{30000};
    // Pause before a stream whose output ended is started again.
    std::chrono::milliseconds restartDelay{30000};
    // How long stop waits for the network watch's last answers.
    std::chrono::milliseconds stopAnswerWait{2000};
};

// The app's model: follows who uses the microphone and the camera, confirms it
// against the hardware, tracks idle, lock and sleep, records every use with its
// context and flags, and publishes what the views show. Lives on the main
// thread for the whole run: start once after creation, stop once before quit.
class SensorMonitor final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<LiveApp> live READ live NOTIFY liveChanged)
    Q_PROPERTY(SensorCounts todayCounts READ todayCounts NOTIFY todayCountsChanged)
    Q_PROPERTY(QList<EventRecord> away READ away NOTIFY awayChanged)
    Q_PROPERTY(qint64 revision READ revision NOTIFY revisionChanged)
    Q_PROPERTY(QString openRequest READ openRequest WRITE setOpenRequest NOTIFY openRequestChanged)
    Q_PROPERTY(bool networkAnswered READ networkAnswered NOTIFY networkAnsweredChanged)
    Q_PROPERTY(bool watchingNetwork READ watchingNetwork NOTIFY watchingNetworkChanged)

public:
    // A use in progress and its open events row.
    struct OpenUse
    {
        std::optional<qint64> event;
        Date since = 0;
        MacContext context = MacContext::active;
        // Why it was flagged: what its row holds, to write it again should
        // that row be lost with a failed write.
        QList<FlagReason> reasons;
        // Its row was lost with a failed write and waits to be written again.
        bool unsaved = false;
        // The wall clock less the monotonic one when it began: its end is
        // measured on the monotonic clock should the wall clock step.
        double clockOffset = 0;

        bool operator==(const OpenUse &) const = default;
    };

    // A use that ended while its row or its end could not be written.
    struct UnsavedEnd
    {
        Use use;
        OpenUse entry;
        Date end = 0;
    };

    // A Mac state in progress and its open mac_states row.
    struct MacEntry
    {
        std::optional<qint64> row;
        Date since = 0;
        double clockOffset = 0;

        bool operator==(const MacEntry &) const = default;
    };

    static constexpr double UnattributedGraceSeconds = 3.0;
    // A wall clock that moves this much more or less than the monotonic
    // clock between two looks was stepped (NTP only ever slews it slightly).
    static constexpr double ClockStepSeconds = 5.0;
    // How often rows a failed write lost are tried again.
    static constexpr double SaveRetrySeconds = 30.0;
    static constexpr double LearningWeekSeconds = 604800.0;
    static constexpr double DaySeconds = 86400.0;
    static constexpr double IdleThresholdSeconds = 600.0;
    // Before the first away period; finite, so that it compares and stores as a number.
    static constexpr Date DistantFuture = 64092211200.0;

    // store may be null (the database did not open); network is the network
    // watch, or null when network watching is off.
    SensorMonitor(Store *store, std::unique_ptr<UsagePull> network, const MonitorPlatform &platform,
                  const MonitorOptions &options, QObject *parent = nullptr);
    ~SensorMonitor() override;

    void start();
    void stop();

    // The views' operations.
    void setRuling(const QString &bundleID, Sensor sensor, Stance stance);
    // The same stance for many apps and sensors at once: one transaction,
    // one reload of the away list and one raise of the revision.
    void setRulings(const QList<std::pair<QString, Sensor>> &targets, Stance stance);
    void forgetRuling(const QString &bundleID, Sensor sensor);
    // Deletes what is now older than the period in slices between events,
    // so that shortening a year of history never holds the event loop; the
    // counts and the revision move once the last slice is gone.
    void setKeepDays(int days);
    // Whether a shortened period's history is still being deleted.
    bool pruning() const { return m_pruneCutoff.has_value(); }

    // The first-launch date, stamped in the defaults on first use.
    Date installedAt();
    // Whether the user belongs to the "admin" group (true where there is none
    // or the user's groups cannot be listed); asked once.
    bool isAdmin();

    // The observable state.
    const QList<LiveApp> &live() const { return m_live; }
    const SensorCounts &todayCounts() const { return m_todayCounts; }
    const QList<EventRecord> &away() const { return m_away; }
    qint64 revision() const { return m_revision; }
    // "timeline", "away" or empty (none).
    QString openRequest() const { return m_openRequest; }
    void setOpenRequest(const QString &request);
    bool networkAnswered() const { return m_networkAnswered; }
    bool watchingNetwork() const;

    // Names and icons of the apps the monitor reports.
    const AppIdentity &identity() const { return m_identity; }

    // The list in the last attribution message: the text after its first "[",
    // a JSON array of strings. No set when there is no such list.
    static std::optional<QSet<Use>> parseAttributions(QStringView message);
    // The uses that count now: attributions whose sensor's hardware runs, and
    // for a sensor that has run for grace seconds with none, the use of "?".
    static QSet<Use> effectiveUses(const std::map<Sensor, Date> &hardwareOnSince, const QSet<Use> &attributed, Date now,
                                   double grace);

signals:
    void liveChanged();
    void todayCountsChanged();
    void awayChanged();
    void revisionChanged();
    void openRequestChanged();
    void networkAnsweredChanged();
    void watchingNetworkChanged();

private:
    // The tests' one way in.
    friend class SensorMonitorProbe;

    // Handles one line of the attribution stream: a JSON object whose
    // "eventMessage" carries the list; anything else is skipped.
    void readLogLine(const QByteArray &line);
    // The decision point: confirm, compare, record, flag, notify, publish.
    void tick(Date now);
    // Enters or leaves idle from the input idle time.
    void checkIdle(Date now);
    // The body of the 2-second timer.
    void timerTick();
    // Deletes history before cutoff in slices between events, so that a
    // year of it never holds the event loop (at launch, at a new day, from
    // Settings).
    void startPrune(Date cutoff);
    // One slice of that deletion; the next one waits for the event loop.
    // When the last one ran later than its start, or Settings asked, the
    // counts and the revision move.
    void pruneSlice(bool deferred);
    // Ends the rows an earlier run left open, except this run's own; tried
    // again every half minute while another process keeps the file locked.
    void closeLeftOpen(Date now);
    // The database file was deleted or replaced under the app: opens what
    // is there now and writes this run's open uses and states into it.
    void followReplacedFile(Date now);
    MacContext currentContext() const;
    // Takes in the answer to one usage pull, judged with the context and
    // away start of the moment the pull was made.
    void ingestUsage(const std::optional<QList<NetUsage>> &records, MacContext context, Date awaySince, Date now);

    // The session's handlers.
    void handleLock();
    void handleUnlock();
    void handleSleep();
    void handleWake();

    void startLogStream();
    void endLogStream(LineStream *process);
    void observeMacState();
    void updateHardware(Date now);
    void enterMacState(MacState state, Date at);
    void leaveMacState(MacState state, Date at);
    void endAllUses(Date at);
    void startUse(const Use &use, Date now);
    // Where the grace of each running sensor's unattributed use counts
    // from: the later of its hardware's start and its last attributed use.
    std::map<Sensor, Date> unattributedSince() const;
    // After a batch whose writes were lost: finds which rows of the uses in
    // progress and of the uses that just ended the database no longer holds.
    void noticeLostWrites(const QList<UnsavedEnd> &ended, Date now);
    // Writes the rows and ends a lost batch took with it; they wait for a
    // later try when this one fails too.
    void saveUnsaved(Date now);
    bool hasUnsaved() const;
    // The wall clock less the monotonic clock, now.
    double clockOffset() const;
    // Notices a step of the wall clock since the last look and moves the
    // times kept only in memory with it. Gives the step, 0 when none.
    double followClock();
    // The end of a span begun when the clock offset was `offset`, at wall
    // time `at`: on the span's own time line when the wall clock stepped
    // since it began, and never before its start.
    Date spanEnd(Date since, double offset, Date at) const;
    // Where history older than the kept period begins: counted back from
    // the wall clock, but never from beyond the newest stored start.
    Date pruneCutoff(Date now);
    void notifyUse(Sensor sensor, const QString &bundleID, const QList<FlagReason> &reasons, bool watched,
                   MacContext context);
    void pullUsage();
    void refreshLive();
    void refreshCounts(Date today);
    QString displayName(const QString &bundleID) const;
    Date startOfDay(Date date) const;

    void setLive(const QList<LiveApp> &live);
    void setTodayCounts(const SensorCounts &counts);
    void setAway(const QList<EventRecord> &away);
    void setNetworkAnswered(bool answered);
    void updateWatchingNetwork();
    void raiseRevision();

    QList<LiveApp> m_live;
    SensorCounts m_todayCounts;
    QList<EventRecord> m_away;
    qint64 m_revision = 0;
    QString m_openRequest;
    bool m_networkAnswered = false;
    bool m_watchingNetwork = false;
    Store *m_store = nullptr;
    std::unique_ptr<UsagePull> m_network;
    std::map<Sensor, Date> m_hardwareOnSince;
    // Per sensor, the last tick at which an attributed use of it was still
    // open: an unattributed use never reaches back before it.
    std::map<Sensor, Date> m_attributedUntil;
    QSet<Use> m_attributed;
    QHash<Use, OpenUse> m_open;
    std::map<MacState, MacEntry> m_macNow;
    Date m_awaySince = DistantFuture;
    std::optional<Date> m_countedDay;
    // Uses that ended while their rows were lost, and when saving them was
    // last tried.
    QList<UnsavedEnd> m_unsavedEnds;
    Date m_lastSaveTry = 0;
    bool m_pruneAnnounce = false;
    std::optional<Date> m_leftOpenSince;
    Date m_lastLeftOpenTry = 0;
    bool m_leftOpenFailSaid = false;
    // A loss of rows was logged and they are not all written yet.
    bool m_lossSaid = false;
    bool m_fileMovedSaid = false;
    // The clock offset at the last look.
    std::optional<double> m_lastClockOffset;
    // Where the deletion of a shortened period has to reach.
    std::optional<Date> m_pruneCutoff;
    QPointer<LineStream> m_logProcess;
    QTimer *m_timer = nullptr;
    QTimer *m_netTimer = nullptr;
    Notifier m_notifier;
    AppIdentity m_identity;
    UsageIngestion m_usage;

    MonitorPlatform m_platform;
    MonitorOptions m_options;
    std::optional<Date> m_installedAt;
    std::optional<bool> m_admin;
    // Set once stop has begun: the session is no longer listened to.
    bool m_stopping = false;
};
