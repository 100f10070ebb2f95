// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/records/enums.h"
#include "core/text/away_window.h"
#include "core/text/calendar.h"
#include "shell/menu/incident_group_list.h"

class Clock;
class SensorMonitor;
class Store;
class WindowActions;

// The "While you were away" window: the monitor's away incidents as cards,
// the period they fell in, how many other apps kept quiet, and the answers.
// The window closes itself when no card is left.
class AwayModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app for the away window.")
    Q_PROPERTY(IncidentGroupList *groups READ groups CONSTANT)
    Q_PROPERTY(int groupCount READ groupCount NOTIFY groupsChanged)
    Q_PROPERTY(QString titleCountLine READ titleCountLine NOTIFY groupsChanged)
    Q_PROPERTY(QString titleSecondLine READ titleSecondLine CONSTANT)
    Q_PROPERTY(bool showsLetThemAllSlide READ showsLetThemAllSlide NOTIFY groupsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY periodChanged)
    Q_PROPERTY(QString quietText READ quietText NOTIFY periodChanged)
    Q_PROPERTY(bool showsQuiet READ showsQuiet NOTIFY periodChanged)

public:
    // store is null when the database did not open.
    AwayModel(SensorMonitor &monitor, Store *store, WindowActions &windows, Clock &clock, Calendar calendar,
              QObject *parent = nullptr);

    IncidentGroupList *groups() { return &m_groups; }
    int groupCount() const { return m_groups.rowCount(); }
    QString titleCountLine() const;
    QString titleSecondLine() const;
    bool showsLetThemAllSlide() const;
    // The period and what the Mac did; a blank until the first load.
    QString subtitle() const;
    QString quietText() const;
    bool showsQuiet() const { return m_quiet >= 1; }

    const std::optional<AwayWindow> &window() const { return m_window; }
    qint64 quiet() const { return m_quiet; }

    // The window came on screen or left it. On screen it loads, follows the
    // monitor's revision and closes itself once no card is left, at once
    // when it opens with none. Hidden, it lets its cards go and follows
    // nothing until it shows again.
    Q_INVOKABLE void setShown(bool shown);
    Q_INVOKABLE void keepAnEye(int row);
    Q_INVOKABLE void letItSlide(int row);
    // Closes the window, then answers every card in one write.
    Q_INVOKABLE void letThemAllSlide();
    Q_INVOKABLE void close();
    // The most the card list may take before it scrolls, on the primary
    // screen, given the first card's height.
    Q_INVOKABLE double listHeightCap(double firstCardHeight) const;

    // The loading task: the period and the quiet apps for the away list.
    void load();

signals:
    void groupsChanged();
    void periodChanged();

private:
    void followAway();
    void rule(int row, Stance stance);

    SensorMonitor &m_monitor;
    Store *m_store;
    WindowActions &m_windows;
    Clock &m_clock;
    Calendar m_calendar;

    IncidentGroupList m_groups;
    std::optional<AwayWindow> m_window;
    qint64 m_quiet = 0;
    bool m_shown = false;
    // Asked to close since it last showed or hid.
    bool m_closeAsked = false;
    // "Let them all slide" waits for its write.
    bool m_answering = false;
};
