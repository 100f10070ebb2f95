// SPDX-License-Identifier: MIT
#include "timeline/panels/load_gate.h"

LoadGate::LoadGate(QObject *owner, std::function<QString()> key, std::function<void(const QString &)> start)
    : m_owner(owner)
    , m_key(std::move(key))
    , m_start(std::move(start))
{
}

void LoadGate::schedule()
{
    // A run already queued, or a key already started, means nothing to do, so every ask made in
    // one event-loop pass (for example several revision bumps) shares a single queued run.
    if (m_scheduled || m_key() == m_started)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        m_owner, [this] { run(); }, Qt::QueuedConnection);
}

void LoadGate::run()
{
    // The flag is cleared before starting, so an ask made from inside the start callback can queue
    // a fresh run.
    m_scheduled = false;
    // The key is read again when the run happens, not when it was queued, so the load starts for
    // the latest key; an empty key starts nothing.
    const QString key = m_key();
    if (key.isEmpty() || key == m_started)
        return;
    m_started = key;
    m_start(key);
}
