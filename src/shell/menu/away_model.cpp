// SPDX-License-Identifier: MIT
#include "shell/menu/away_model.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "core/monitor/sensor_monitor.h"
#include "core/store/store.h"
#include "platform/clock.h"
#include "shell/base/window_actions.h"
#include "shell/menu/away_texts.h"

namespace {

// The id that close() hands to closeWindow.
const QString AwayWindowID = QStringLiteral("away");

} // namespace

// m_calendar is declared before m_groups, so it is copied first and only then is the parameter
// moved into the group list.
AwayModel::AwayModel(SensorMonitor &monitor, Store *store, WindowActions &windows, Clock &clock, Calendar calendar,
                     QObject *parent)
    : QObject(parent)
    , m_monitor(monitor)
    , m_store(store)
    , m_windows(windows)
    , m_clock(clock)
    , m_calendar(calendar)
    , m_groups(std::move(calendar), this)
{
    connect(&m_monitor, &SensorMonitor::awayChanged, this, &AwayModel::followAway);
    // A new revision reloads the period only while the window is on screen; a hidden window
    // catches up when setShown(true) loads again.
    connect(&m_monitor, &SensorMonitor::revisionChanged, this, [this] {
        if (m_shown)
            load();
    });
    // Filled at construction without a signal, since nothing is bound yet.
    m_groups.setGroups(incidentGroups(m_monitor.away()));
}

QString AwayModel::titleCountLine() const
{
    return AwayTexts::titleCountLine(groupAppCount(m_groups.groups()));
}

QString AwayModel::titleSecondLine() const
{
    return AwayTexts::TitleSecondLine;
}

bool AwayModel::showsLetThemAllSlide() const
{
    return AwayTexts::showsLetThemAllSlide(m_groups.groups().size());
}

QString AwayModel::subtitle() const
{
    return m_window ? m_window->text : QStringLiteral(" ");
}

QString AwayModel::quietText() const
{
    return AwayTexts::quietText(m_quiet, m_window, m_calendar);
}

void AwayModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // Cleared on every show and hide, so each showing may close the window once of its own accord.
    m_closeAsked = false;
    if (!m_shown) {
        // Hidden, the window keeps no cards and follows nothing: it catches
        // up when it shows again.
        m_groups.setGroups({});
        emit groupsChanged();
        return;
    }
    // followAway closes the window at once when it opens with no card; load is skipped then, since
    // it has nothing to work on.
    followAway();
    if (m_groups.groups().isEmpty())
        return;
    load();
}

void AwayModel::followAway()
{
    if (!m_shown)
        return;
    const QList<IncidentGroup> groups = incidentGroups(m_monitor.away());
    if (groups != m_groups.groups()) {
        m_groups.setGroups(groups);
        emit groupsChanged();
    }
    // Only the first empty list of a showing closes the window, so later revisions with no cards
    // do not ask again.
    if (groups.isEmpty() && !m_closeAsked)
        close();
}

void AwayModel::load()
{
    const QList<EventRecord> &away = m_monitor.away();
    if (away.isEmpty())
        return;
    QList<Date> starts;
    for (const EventRecord &incident : away)
        starts << incident.start;
    // The earliest incident start sets how far back to read; the spans are asked from one day
    // before it, so a span that began before the first incident is still found.
    const Date earliest = *std::min_element(starts.cbegin(), starts.cend());
    const QList<MacSpan> spans =
        m_store ? m_store->macSpansSince(earliest - SensorMonitor::DaySeconds) : QList<MacSpan>{};
    const std::optional<AwayWindow> window = AwayWindow::make(starts, spans, m_clock.now(), m_calendar);
    // With no store or no period, the quiet count is zero and the footer stays hidden.
    const qint64 quiet = m_store && window ? m_store->quietAppCount(window->start, window->end) : 0;
    // An unchanged period and count emit nothing, so a revision that changes neither does not
    // redraw the texts.
    if (window == m_window && quiet == m_quiet)
        return;
    m_window = window;
    m_quiet = quiet;
    emit periodChanged();
}

void AwayModel::rule(int row, Stance stance)
{
    // A row out of range, as from a list that changed under the view, is ignored.
    if (row < 0 || row >= m_groups.groups().size())
        return;
    // The group's last record gives the app and sensor that are ruled on.
    const EventRecord last = m_groups.groups().at(row).last();
    m_monitor.setRuling(last.bundleID, last.sensor, stance);
}

void AwayModel::keepAnEye(int row)
{
    rule(row, Stance::watch);
}

void AwayModel::letItSlide(int row)
{
    rule(row, Stance::slide);
}

void AwayModel::letThemAllSlide()
{
    // A second press before the queued write has run returns here, so the answers are written
    // once.
    if (m_answering)
        return;
    QList<std::pair<QString, Sensor>> targets;
    for (const IncidentGroup &group : m_groups.groups())
        targets.append({group.first().bundleID, group.first().sensor});
    if (targets.isEmpty())
        return;
    // The window goes at once; the one write for every answer follows
    // once the event loop has let it go, so that a disk that keeps the
    // write waiting keeps no window on screen. A second press meanwhile
    // writes nothing.
    m_answering = true;
    close();
    // Queued with the model as context, so the write is dropped if the model is destroyed first;
    // the targets are captured by value because the groups may be emptied once the window hides.
    QTimer::singleShot(0, this, [this, targets] {
        m_monitor.setRulings(targets, Stance::slide);
        m_answering = false;
    });
}

void AwayModel::close()
{
    m_closeAsked = true;
    m_windows.closeWindow(AwayWindowID);
}

double AwayModel::listHeightCap(double firstCardHeight) const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the cap falls back to its fixed height.
    return AwayTexts::listHeightCap(screen ? std::optional<double>(screen->availableGeometry().height()) : std::nullopt,
                                    firstCardHeight);
}
