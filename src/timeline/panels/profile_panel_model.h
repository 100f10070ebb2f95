// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "core/records/enums.h"
#include "core/records/records.h"
#include "core/records/store_records.h"
#include "core/text/calendar.h"
#include "core/text/sentences.h"
#include "timeline/model/timeline_row.h"
#include "timeline/panels/load_gate.h"
#include "timeline/panels/variant_list_model.h"
#include "core/text/text.h"

class Clock;
class Defaults;
class PanelActions;
class SensorMonitor;
class StoreReader;

// The profile panel's state: the picked app's profile with its month's mic
// and camera counts, read again whenever the app or the monitor's revision
// changes, the presence line (every 30 seconds) and the story of the Busted
// event that waits for an answer (every 60 seconds).
class ProfilePanelModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Timeline window makes the profile panel's model.")
    Q_PROPERTY(QString bundleID READ bundleID NOTIFY bundleIDChanged)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY profileChanged)
    Q_PROPERTY(QString name READ name NOTIFY profileChanged)
    Q_PROPERTY(QString presence READ presence NOTIFY presenceChanged)
    Q_PROPERTY(bool hasFlag READ hasFlag NOTIFY profileChanged)
    Q_PROPERTY(QString flagHeadline READ flagHeadline NOTIFY storyChanged)
    Q_PROPERTY(QString flagSentence READ flagSentence NOTIFY storyChanged)
    Q_PROPERTY(bool canShowFlagRow READ canShowFlagRow NOTIFY flagRowChanged)
    Q_PROPERTY(QString keepHint READ keepHint NOTIFY profileChanged)
    Q_PROPERTY(QString slideHint READ slideHint NOTIFY profileChanged)
    // value, caption: mic, camera, servers, sent.
    Q_PROPERTY(VariantListModel *tiles READ tiles CONSTANT)
    // name, amount.
    Q_PROPERTY(VariantListModel *talksTo READ talksTo CONSTANT)

public:
    static constexpr int PresenceRefreshMilliseconds = 30000;
    static constexpr int StoryRefreshMilliseconds = 60000;

    // Every argument must outlive the model.
    ProfilePanelModel(SensorMonitor &monitor, StoreReader &reader, const Defaults &defaults, Clock &clock,
                      Calendar calendar, PanelActions &actions, QObject *parent = nullptr);

    // The picked app. The previous app's profile stays until the new one's
    // load answers.
    void setBundleID(const QString &bundleID);
    // The window calls this after it has loaded its rows again, so that
    // "See what happened" follows them.
    void rowsChanged();

    const std::optional<AppProfile> &profile() const { return m_profile; }
    const std::optional<TimelineRow> &flagRow() const { return m_flagRow; }

    // Recomputes the presence line and the flag's story with the clock's time.
    void refreshPresence();
    void refreshStory();

    // Whether the panel is on screen; it starts shown. Hidden, it neither
    // reads nor redraws, and catches up when shown again.
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    bool ticking() const { return m_presenceTimer.isActive() || m_storyTimer.isActive(); }

    // Answers the flag's sensor.
    Q_INVOKABLE void keepAnEye();
    Q_INVOKABLE void letItSlide();
    // Picks the flag's row in the window.
    Q_INVOKABLE void seeWhatHappened();

    QString bundleID() const { return m_bundleID; }
    bool hasProfile() const { return m_profile.has_value(); }
    QString name() const { return m_profile ? shownName(m_profile->name) : QString(); }
    QString presence() const { return m_presence; }
    bool hasFlag() const { return m_profile && m_profile->flag; }
    QString flagHeadline() const { return m_story.headline; }
    QString flagSentence() const { return m_story.sentence; }
    bool canShowFlagRow() const { return m_flagRow.has_value(); }
    QString keepHint() const { return m_hints.keepAnEye; }
    QString slideHint() const { return m_hints.letItSlide; }
    VariantListModel *tiles() { return &m_tiles; }
    VariantListModel *talksTo() { return &m_talksTo; }

signals:
    void bundleIDChanged();
    void profileChanged();
    void presenceChanged();
    void storyChanged();
    void flagRowChanged();
    // A load's answer has been taken in.
    void loaded();

private:
    QString loadKey() const;
    void load(const QString &key);
    void setProfile(std::optional<AppProfile> profile);
    void refreshTiles();
    void setStance(Stance stance);

    SensorMonitor &m_monitor;
    StoreReader &m_reader;
    const Defaults &m_defaults;
    Clock &m_clock;
    // As given: an empty zone is the system's current one.
    Calendar m_calendar;
    // With the zone the last load took, for everything shown until the next.
    Calendar m_shownCalendar;
    PanelActions &m_actions;
    QString m_bundleID;
    std::optional<AppProfile> m_profile;
    std::optional<TimelineRow> m_flagRow;
    QString m_presence;
    Story m_story;
    RulingHints m_hints;
    LoadGate m_loads;
    QTimer m_presenceTimer;
    QTimer m_storyTimer;
    bool m_shown = true;
    VariantListModel m_tiles;
    VariantListModel m_talksTo;
};
