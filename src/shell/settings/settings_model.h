// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "core/text/calendar.h"
#include "shell/settings/ruling_list.h"
#include "shell/settings/updates_row_model.h"
#include "shell/settings/watch_rows.h"
#include "shell/settings/watch_services.h"

class Clock;
class Defaults;
class SensorMonitor;
class Store;
class UpdateChecks;
class WindowActions;

// The Settings window: the watch rows and the updates row, the user's
// rulings (reloaded at every revision of the monitor) and how long history
// stays. A shorter period than the one in force waits for confirmation,
// since it deletes the older history at once.
class SettingsModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app")
    Q_PROPERTY(WatchRows *watchRows READ watchRows CONSTANT)
    Q_PROPERTY(UpdatesRowModel *updatesRow READ updatesRow CONSTANT)
    Q_PROPERTY(RulingList *rulings READ rulings CONSTANT)
    Q_PROPERTY(bool hasRulings READ hasRulings NOTIFY hasRulingsChanged)
    Q_PROPERTY(QVariantList keepOptions READ keepOptionList CONSTANT)
    Q_PROPERTY(int keepDays READ keepDays NOTIFY keepDaysChanged)
    Q_PROPERTY(bool confirming READ confirming NOTIFY shorterChanged)
    Q_PROPERTY(QString alertTitle READ alertTitle NOTIFY shorterChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY shorterChanged)
    Q_PROPERTY(double sectionsMaxHeight READ sectionsMaxHeight CONSTANT)

public:
    // store may be null (no database): the rulings are then empty.
    SettingsModel(SensorMonitor &monitor, Store *store, const WatchServices &services, UpdateChecks &updates,
                  Defaults &defaults, Clock &clock, Calendar calendar, WindowActions &actions,
                  QObject *parent = nullptr);

    WatchRows *watchRows() { return &m_watchRows; }
    UpdatesRowModel *updatesRow() { return &m_updatesRow; }
    RulingList *rulings() { return &m_rulings; }
    bool hasRulings() const { return !m_rulings.rulings().isEmpty(); }
    QVariantList keepOptionList() const;
    int keepDays() const { return m_keepDays; }
    std::optional<int> shorter() const { return m_shorter; }
    bool confirming() const { return m_shorter.has_value(); }
    QString alertTitle() const;
    QString alertMessage() const;
    // The highest the scrolling sections grow before they scroll.
    double sectionsMaxHeight() const;

    // Reads the rulings again.
    void reload();
    // The window opens: it starts from the initial values, whatever was
    // left when it closed (a pending question, a pick awaiting it).
    Q_INVOKABLE void startAfresh();

    // The user picked a period in the picker.
    Q_INVOKABLE void pickKeepDays(int days);
    // The alert's buttons.
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void forget(int row);
    Q_INVOKABLE void close();
    // The scrolling sections' height for content of that height.
    Q_INVOKABLE double scrollHeight(double contentHeight) const;

signals:
    void hasRulingsChanged();
    void keepDaysChanged();
    void shorterChanged();

private:
    int storedKeepDays() const;
    void setKeepDays(int days);
    void setShorter(std::optional<int> days);

    SensorMonitor &m_monitor;
    Store *m_store;
    Defaults &m_defaults;
    Clock &m_clock;
    Calendar m_calendar;
    WindowActions &m_actions;
    WatchRows m_watchRows;
    UpdatesRowModel m_updatesRow;
    RulingList m_rulings;
    int m_keepDays;
    std::optional<int> m_shorter;
};
