// SPDX-License-Identifier: MIT
#pragma once

#include <optional>

#include <QList>

#include "platform/filter_manager.h"

// Filter preferences held in memory. A load copies the saved configuration
// (unless it fails), a save writes the values back (unless it fails); both
// answer at once.
class FakeFilterManager final : public FilterManager
{
    Q_OBJECT

public:
    struct Configuration
    {
        bool exists = false;
        bool enabled = false;
        QString description;

        bool operator==(const Configuration &) const = default;
    };

    void loadFromPreferences(Completion completion) override
    {
        ++loads;
        if (!loadError)
            m_values = saved;
        completion(loadError);
    }
    void saveToPreferences(Completion completion) override
    {
        saves << m_values;
        if (!saveError)
            saved = m_values;
        completion(saveError);
    }
    bool isEnabled() const override { return m_values.enabled; }
    void setEnabled(bool enabled) override { m_values.enabled = enabled; }
    bool hasProviderConfiguration() const override { return m_values.exists; }
    void setProviderConfiguration(const QString &localizedDescription) override
    {
        m_values.exists = true;
        m_values.description = localizedDescription;
    }

    // Someone else changed the configuration.
    void change(Configuration configuration)
    {
        saved = configuration;
        emit configurationChanged();
    }

    Configuration saved;
    std::optional<QString> loadError;
    std::optional<QString> saveError;
    int loads = 0;
    QList<Configuration> saves;

private:
    Configuration m_values;
};
