// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

// The system's switch for the network filter: whether its configuration
// exists and is enabled. Values read what the last load found; changes take
// effect with a save. Completions run on the event loop.
class FilterManager : public QObject
{
    Q_OBJECT

public:
    // No error, or the reason the load or the save failed.
    using Completion = std::function<void(const std::optional<QString> &error)>;

    using QObject::QObject;

    virtual void loadFromPreferences(Completion completion) = 0;
    virtual void saveToPreferences(Completion completion) = 0;

    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool hasProviderConfiguration() const = 0;
    // A configuration that filters sockets, shown to the user under description.
    virtual void setProviderConfiguration(const QString &localizedDescription) = 0;

signals:
    // The filter's configuration changed somewhere in the system.
    void configurationChanged();
};
