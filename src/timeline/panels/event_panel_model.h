// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "core/records/enums.h"
#include "core/records/records.h"
#include "core/records/store_records.h"
#include "core/text/calendar.h"
#include "timeline/model/timeline_row.h"
#include "timeline/panels/event_panel_content.h"
#include "timeline/panels/load_gate.h"
#include "timeline/panels/variant_list_model.h"
#include "core/text/text.h"

class Clock;
class PanelActions;
class SensorMonitor;
class StoreReader;

// The event panel's state: the picked row, the servers of its hour and the
// Mac's states around its start, read again whenever the row's identity or
// the monitor's revision changes, and the texts drawn from them, redrawn
// every second while the row is live and hourly once it has ended. Hidden,
// it neither reads nor redraws, and catches up when shown again.
class EventPanelModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Timeline window makes the event panel's model.")
    Q_PROPERTY(bool hasRow READ hasRow NOTIFY rowChanged)
    Q_PROPERTY(QString rowId READ rowId NOTIFY rowChanged)
    Q_PROPERTY(QString bundleID READ bundleID NOTIFY rowChanged)
    Q_PROPERTY(QString name READ name NOTIFY rowChanged)
    Q_PROPERTY(QString kindTitle READ kindTitle NOTIFY contentChanged)
    Q_PROPERTY(QString bigText READ bigText NOTIFY contentChanged)
    Q_PROPERTY(QString caption READ caption NOTIFY contentChanged)
    Q_PROPERTY(QStringList tags READ tags NOTIFY contentChanged)
    Q_PROPERTY(bool live READ live NOTIFY contentChanged)
    Q_PROPERTY(bool showServers READ showServers NOTIFY contentChanged)
    Q_PROPERTY(QString serversTitle READ serversTitle NOTIFY contentChanged)
    Q_PROPERTY(QString moreServers READ moreServers NOTIFY contentChanged)
    Q_PROPERTY(QStringList reasons READ reasons NOTIFY contentChanged)
    Q_PROPERTY(Answers::State answers READ answers NOTIFY contentChanged)
    Q_PROPERTY(QString explanation READ explanation NOTIFY contentChanged)
    Q_PROPERTY(QString keepHint READ keepHint NOTIFY contentChanged)
    Q_PROPERTY(QString slideHint READ slideHint NOTIFY contentChanged)
    // How often the content is redrawn, in milliseconds.
    Q_PROPERTY(int refreshInterval READ refreshInterval NOTIFY rowChanged)
    // label, time, note, marker ("first", "live", "plain"), last (bool).
    Q_PROPERTY(VariantListModel *stamps READ stamps CONSTANT)
    // label, value.
    Q_PROPERTY(VariantListModel *facts READ facts CONSTANT)
    // name, amount.
    Q_PROPERTY(VariantListModel *hosts READ hostLines CONSTANT)

public:
    // Every argument must outlive the model.
    EventPanelModel(SensorMonitor &monitor, StoreReader &reader, Clock &clock, Calendar calendar, PanelActions &actions,
                    QObject *parent = nullptr);

    // The picked row. A row of another identity starts with no servers and
    // no Mac states until its load answers; the same row reloaded (after an
    // answer, say) keeps them.
    void setRow(const TimelineRow &row);
    const TimelineRow &row() const { return m_row; }
    const EventPanelContent &content() const { return m_content; }
    const QList<HostUsage> &loadedHosts() const { return m_hosts; }
    const QList<MacSpan> &loadedStates() const { return m_states; }

    // Redraws the texts with the clock's time.
    void refresh();

    // Whether the panel is on screen; it starts shown.
    bool shown() const { return m_shown; }
    void setShown(bool shown);
    bool ticking() const { return m_timer.isActive(); }

    // Answers every sensor of the row that waits for an answer.
    Q_INVOKABLE void keepAnEye();
    Q_INVOKABLE void letItSlide();
    Q_INVOKABLE void close();

    bool hasRow() const { return !m_row.bundleID.isEmpty(); }
    QString rowId() const { return hasRow() ? m_row.id() : QString(); }
    QString bundleID() const { return m_row.bundleID; }
    QString name() const { return shownName(m_row.name); }
    QString kindTitle() const { return m_content.kindTitle; }
    QString bigText() const { return m_content.headline.big; }
    QString caption() const { return m_content.headline.caption; }
    QStringList tags() const { return m_content.tags; }
    bool live() const { return m_content.live; }
    bool showServers() const { return m_content.showServers; }
    QString serversTitle() const { return m_content.serversTitle; }
    QString moreServers() const { return m_content.moreServers; }
    QStringList reasons() const { return m_content.reasons; }
    Answers::State answers() const { return m_content.answers; }
    QString explanation() const { return m_content.explanation; }
    QString keepHint() const { return m_content.hints.keepAnEye; }
    QString slideHint() const { return m_content.hints.letItSlide; }
    int refreshInterval() const;
    VariantListModel *stamps() { return &m_stamps; }
    VariantListModel *facts() { return &m_facts; }
    VariantListModel *hostLines() { return &m_hostLines; }

signals:
    void rowChanged();
    void contentChanged();
    // A load's answer has been taken in.
    void loaded();

private:
    // Row identity and revision: a load answers for one such key.
    QString loadKey() const;
    void load(const QString &key);
    void setStance(const QList<Sensor> &sensors, Stance stance);

    SensorMonitor &m_monitor;
    StoreReader &m_reader;
    Clock &m_clock;
    // As given: an empty zone is the system's current one.
    Calendar m_calendar;
    // With the zone the last load took, for everything shown until the next.
    Calendar m_shownCalendar;
    PanelActions &m_actions;
    TimelineRow m_row;
    QList<HostUsage> m_hosts;
    QList<MacSpan> m_states;
    EventPanelContent m_content;
    LoadGate m_loads;
    QTimer m_timer;
    bool m_shown = true;
    VariantListModel m_stamps;
    VariantListModel m_facts;
    VariantListModel m_hostLines;
};
