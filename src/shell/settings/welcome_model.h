// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "core/records/records.h"
#include "core/text/calendar.h"
#include "shell/settings/watch_rows.h"
#include "shell/settings/watch_services.h"

class Clock;
class Defaults;
class SensorMonitor;
class WindowActions;

// The Welcome window: what the app still needs (as watch rows), the learning
// week while it lasts, and "Start watching", which ends onboarding for good.
class WelcomeModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app")
    Q_PROPERTY(WatchRows *watchRows READ watchRows CONSTANT)
    Q_PROPERTY(QString sectionTitle READ sectionTitle CONSTANT)
    Q_PROPERTY(bool learning READ learning NOTIFY learningChanged)
    Q_PROPERTY(QString learningTitle READ learningTitle CONSTANT)
    Q_PROPERTY(QString learningSubtitle READ learningSubtitle NOTIFY learningChanged)

public:
    // How often the learning block checks whether the week has passed.
    static constexpr int LearningCheckMs = 60'000;

    WelcomeModel(SensorMonitor &monitor, const WatchServices &services, Defaults &defaults, Clock &clock,
                 Calendar calendar, WindowActions &actions, QObject *parent = nullptr);

    // Administrators need not be told about the sensors; the login item is
    // never asked for here, since starting to watch registers it.
    static QList<WatchItem> watchItems(bool admin);
    static QString sectionTitle(bool admin);
    // The end of the learning week while it lies ahead.
    static std::optional<Date> learningModeEnd(Date installedAt, Date now);
    static QString learningSubtitle(Date end, const Calendar &calendar);

    WatchRows *watchRows() { return &m_watchRows; }
    QString sectionTitle() const { return sectionTitle(m_admin); }
    bool learning() const { return m_learningEnd.has_value(); }
    QString learningTitle() const;
    QString learningSubtitle() const;

    // Stores "onboarded", registers the login item of an installed app that
    // is not yet enabled, and closes the window.
    Q_INVOKABLE void startWatching();
    // Reads the clock again for the learning block.
    void updateLearning();

signals:
    void learningChanged();

private:
    Defaults &m_defaults;
    Clock &m_clock;
    Calendar m_calendar;
    WindowActions &m_actions;
    LoginItem &m_loginItem;
    const bool m_installed;
    const bool m_admin;
    const Date m_installedAt;
    WatchRows m_watchRows;
    std::optional<Date> m_learningEnd;
    QTimer m_learningTimer;
};
