// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "core/text/calendar.h"
#include "shell/menu/busted_card.h"
#include "shell/menu/hush.h"
#include "shell/menu/live_app_list.h"
#include "shell/menu/popover_texts.h"

// The model holds these only by reference, so declaring them is enough here.
class Clock;
class Defaults;
class SensorMonitor;
class WindowActions;

// The popover's content: what the monitor publishes, put into words, and the
// hush, the only thing the popover writes.
class MenuModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app for its popover.")
    Q_PROPERTY(QString liveCountText READ liveCountText NOTIFY stateChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    Q_PROPERTY(LiveAppList *live READ live CONSTANT)
    Q_PROPERTY(bool hasLive READ hasLive NOTIFY stateChanged)
    Q_PROPERTY(QString micTileValue READ micTileValue NOTIFY stateChanged)
    Q_PROPERTY(QString micTileCaption READ micTileCaption NOTIFY stateChanged)
    Q_PROPERTY(QString cameraTileValue READ cameraTileValue NOTIFY stateChanged)
    Q_PROPERTY(QString cameraTileCaption READ cameraTileCaption NOTIFY stateChanged)
    Q_PROPERTY(QString networkTileValue READ networkTileValue NOTIFY stateChanged)
    Q_PROPERTY(QString networkTileCaption READ networkTileCaption NOTIFY stateChanged)
    Q_PROPERTY(QString networkTileHint READ networkTileHint NOTIFY stateChanged)
    Q_PROPERTY(bool showsBustedCard READ showsBustedCard NOTIFY stateChanged)
    Q_PROPERTY(bool bustedOvernight READ bustedOvernight NOTIFY stateChanged)
    Q_PROPERTY(QString bustedTitle READ bustedTitle NOTIFY stateChanged)
    Q_PROPERTY(QString bustedSubtitle READ bustedSubtitle NOTIFY stateChanged)
    Q_PROPERTY(bool hushed READ hushed NOTIFY hushChanged)
    Q_PROPERTY(QString hushTitle READ hushTitle NOTIFY hushChanged)
    Q_PROPERTY(QString hushHint READ hushHint NOTIFY hushChanged)

public:
    // Duration lines change by whole minutes, so with a 15-second tick a new minute shows at most
    // 15 seconds late.
    static constexpr int LiveTickMs = 15000;

    // The monitor, window actions, defaults and clock are kept as references, so each must outlive
    // the model. The calendar is taken by value.
    MenuModel(SensorMonitor &monitor, WindowActions &windows, Defaults &defaults, Clock &clock, Calendar calendar,
              QObject *parent = nullptr);

    QString liveCountText() const { return m_liveCountText; }
    QString statusText() const { return m_statusText; }
    LiveAppList *live() { return &m_live; }
    // Worked out from the live list's row count rather than stored; refresh compares it before and
    // after setApps.
    bool hasLive() const { return m_live.rowCount() > 0; }
    // The tiles are indexed 0 mic, 1 camera and 2 network, the order todayTiles returns.
    // QList::value gives empty strings for an index past the end.
    QString micTileValue() const { return m_tiles.value(0).value; }
    QString micTileCaption() const { return m_tiles.value(0).caption; }
    QString cameraTileValue() const { return m_tiles.value(1).value; }
    QString cameraTileCaption() const { return m_tiles.value(1).caption; }
    QString networkTileValue() const { return m_tiles.value(2).value; }
    QString networkTileCaption() const { return m_tiles.value(2).caption; }
    QString networkTileHint() const { return m_tiles.value(2).hint; }
    bool showsBustedCard() const { return m_showsBusted; }
    bool bustedOvernight() const { return m_busted.overnight; }
    QString bustedTitle() const { return m_busted.title; }
    QString bustedSubtitle() const { return m_busted.subtitle; }
    bool hushed() const { return m_hushed; }
    QString hushTitle() const { return m_hushTitle; }
    // Built again from m_hushed on every read, which is why it shares hushChanged.
    QString hushHint() const { return Hush::hint(m_hushed); }

    // The gear menu, the Busted card and the footer.
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void quit();
    Q_INVOKABLE void openAway();
    Q_INVOKABLE void openTimeline();
    // Starts or ends the hush, as the button read when it was last built.
    Q_INVOKABLE void toggleHush();

    // The two clocks' bodies: the live rows' 15 seconds and the hush's
    // whole minute.
    void liveTick();
    void minuteTick();

signals:
    // Sent by refresh for every property except the hush ones; live itself is constant.
    void stateChanged();
    // Sent by rebuildHush when the hushed state or the hush title changes.
    void hushChanged();

private:
    // Reads the monitor again and emits stateChanged only when something shown has changed.
    void refresh();
    // Reads the stored moment against the clock and emits hushChanged on a change.
    void rebuildHush();
    // Starts the single-shot minute clock for the time left to the next whole minute.
    void armMinuteTimer();

    SensorMonitor &m_monitor;
    WindowActions &m_windows;
    Defaults &m_defaults;
    Clock &m_clock;
    Calendar m_calendar;

    // Owned by value and parented to the model in the constructor.
    LiveAppList m_live;
    QString m_liveCountText;
    QString m_statusText;
    QList<TodayTile> m_tiles;
    // Whether the away list is non-empty, as of the last refresh that emitted.
    bool m_showsBusted = false;
    // The last away list taken from the monitor. Sharing it lets refresh tell cheaply whether the
    // monitor's list is new.
    QList<EventRecord> m_away;
    // The card built from m_away, reused while the away list stays the same.
    BustedCard m_busted;
    bool m_hushed = false;
    QString m_hushTitle;
    QTimer m_liveTimer;
    QTimer m_minuteTimer;
};
