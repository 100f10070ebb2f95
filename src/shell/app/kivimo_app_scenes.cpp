// SPDX-License-Identifier: MIT
// The app's windows by id, and what the popover holds: the one place where
// scenes meet their view models.
#include "shell/app/kivimo_app.h"

#include <QVariant>

#include "core/text/calendar.h"
#include "shell/app/placeholder_scenes.h"
#include "shell/updates/update_view.h"
#include "shell/updates/updates.h"
#include "shell/app/window_controller.h"

void KivimoApp::declareScenes()
{
    // A window's real scene replaces its stand-in by registering the same id
    // after this line; the popover's menu comes by m_popover->setContent.
    registerPlaceholderScenes(*m_windows);

    m_updateView = std::make_unique<UpdateView>(*m_updates, *this, *m_network, Calendar::system());
    m_windows->registerScene(QStringLiteral("update"),
                             SceneEntry{QStringLiteral("Kivimo.Updates"), QStringLiteral("UpdateScene"),
                                        [this]() {
                                            return QVariantMap{
                                                {QStringLiteral("model"), QVariant::fromValue(m_updateView.get())}};
                                        },
                                        {}});
}
