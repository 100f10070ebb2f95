// SPDX-License-Identifier: MIT
// The app's windows by id, and what the popover holds: the one place where
// scenes meet their view models.
#include "shell/app/kivimo_app.h"

#include <QVariant>

#include "core/store/store.h"
#include "core/store/store_reader.h"
#include "core/text/calendar.h"
#include "shell/app/app_icon.h"
#include "shell/app/app_platform.h"
#include "shell/app/popover.h"
#include "shell/app/window_controller.h"
#include "shell/menu/away_model.h"
#include "shell/menu/menu_model.h"
#include "shell/settings/settings_model.h"
#include "shell/settings/welcome_model.h"
#include "shell/updates/update_model.h"
#include "shell/updates/updates.h"
#include "timeline/window/timeline_window_model.h"

namespace {

SceneEntry scene(const QString &module, const QString &type, QObject *model, const QIcon &icon = {})
{
    return SceneEntry{module, type,
                      [model]() {
                          return QVariantMap{{QStringLiteral("model"), QVariant::fromValue(model)}};
                      },
                      icon};
}

} // namespace

void KivimoApp::declareScenes()
{
    Defaults &defaults = m_platform->defaults();
    Clock &clock = m_platform->clock();
    // Days, hours and times follow a change of the system's zone while the app runs.
    const Calendar calendar = Calendar::current();
    const WatchServices services = m_platform->watchServices();
    // The windows' slower reads go to their own connection and thread.
    m_reader = std::make_unique<StoreReader>(m_store ? Store::location() : QString());

    m_menu = std::make_unique<MenuModel>(*m_monitor, *m_windows, defaults, clock, calendar);
    m_popover->setContent(QStringLiteral("Kivimo.Menu"), QStringLiteral("MenuView"),
                          {{QStringLiteral("model"), QVariant::fromValue(m_menu.get())}});

    // No zone: the Timeline takes the system's current one at each load and export.
    m_timeline = std::make_unique<TimelineWindowModel>(*m_monitor, m_store.get(), *m_reader, defaults, clock,
                                                       Calendar(QString(), calendar.locale));
    m_timeline->csvExport()->setSavePanel(&m_platform->savePanel());
    SceneEntry timeline = scene(QStringLiteral("Kivimo.TimelineWindow"), QStringLiteral("TimelineScene"),
                                m_timeline.get(), kivimoAppIcon());
    // A month of rows and its scene are tens of megabytes the tray app has no
    // use for while the window stays closed.
    timeline.releasedAfterClosedMs = TimelineWindowModel::KeepRowsHiddenMs;
    m_windows->registerScene(QStringLiteral("timeline"), std::move(timeline));
    m_away = std::make_unique<AwayModel>(*m_monitor, m_store.get(), *m_windows, clock, calendar);
    m_windows->registerScene(QStringLiteral("away"),
                             scene(QStringLiteral("Kivimo.Menu"), QStringLiteral("AwayScene"), m_away.get()));
    m_settings = std::make_unique<SettingsModel>(*m_monitor, m_store.get(), services, *m_updates, defaults, clock,
                                                 calendar, *m_windows);
    m_windows->registerScene(
        QStringLiteral("settings"),
        scene(QStringLiteral("Kivimo.Settings"), QStringLiteral("SettingsScene"), m_settings.get()));
    m_welcome = std::make_unique<WelcomeModel>(*m_monitor, services, defaults, clock, calendar, *m_windows);
    m_windows->registerScene(QStringLiteral("welcome"),
                             scene(QStringLiteral("Kivimo.Settings"), QStringLiteral("WelcomeScene"), m_welcome.get()));
    m_updateView = std::make_unique<UpdateModel>(*m_updates, *m_windows, *m_network, calendar);
    m_windows->registerScene(
        QStringLiteral("update"),
        scene(QStringLiteral("Kivimo.Updates"), QStringLiteral("UpdateScene"), m_updateView.get()));
}
