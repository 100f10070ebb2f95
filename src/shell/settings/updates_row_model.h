// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class UpdateChecks;

// The Settings row for software updates: whether this build updates, the
// daily check's switch and a check on demand.
class UpdatesRowModel final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the app")
    Q_PROPERTY(bool isOn READ isOn CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)
    Q_PROPERTY(bool daily READ daily NOTIFY dailyChanged)

public:
    // The switch starts on when updates are on and the daily check is set.
    explicit UpdatesRowModel(UpdateChecks &updates, QObject *parent = nullptr);

    bool isOn() const { return m_isOn; }
    QString detail() const;
    bool daily() const { return m_daily; }

    Q_INVOKABLE void checkNow();
    // The switch was flipped by the user.
    Q_INVOKABLE void setDaily(bool on);

signals:
    void dailyChanged();

private:
    UpdateChecks &m_updates;
    const bool m_isOn;
    bool m_daily;
};
