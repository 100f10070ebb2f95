// SPDX-License-Identifier: MIT
#pragma once

#include <functional>

#include <QObject>
#include <QString>

// Starts a panel's load once per key (what the panel shows and the monitor's
// revision), from the event loop: asks made in one pass, such as the one
// revision bump per answered sensor, share one load.
class LoadGate final
{
public:
    // key: the current key, empty while there is nothing to load.
    // start: begins the load for that key.
    LoadGate(QObject *owner, std::function<QString()> key, std::function<void(const QString &)> start);

    void schedule();
    // Whether an answer for the key still counts.
    bool current(const QString &key) const { return key == m_key(); }

private:
    void run();

    QObject *m_owner;
    std::function<QString()> m_key;
    std::function<void(const QString &)> m_start;
    QString m_started;
    bool m_scheduled = false;
};
