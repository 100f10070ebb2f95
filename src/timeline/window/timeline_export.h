// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "core/text/calendar.h"
#include "timeline/model/timeline_range.h"
#include "timeline/model/timeline_row.h"

class Clock;
class SavePanel;

// What an export writes: the rows on screen, the range they are of and the
// calendar of this moment, whose zone the times are written in.
struct ExportRows
{
    QList<TimelineRow> rows;
    TimelineRange range = TimelineRange::Day;
    Calendar calendar;
};

// The Timeline window's "Export CSV": a press snapshots the rows on screen as
// CSV (requested) and asks the save dialog for a file; its answer writes
// that snapshot (write) or drops it (cancel).
class TimelineExport final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Timeline window")
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)

public:
    // rows: what a press writes, asked at the press.
    TimelineExport(Clock &clock, std::function<ExportRows()> rows, QObject *parent = nullptr);

    // Whether there are rows on screen to write.
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);

    // The file name the last press suggested.
    QString suggestedName() const { return m_name; }
    // Where the save dialog starts: the documents folder.
    QUrl folder() const;
    QUrl suggestion() const;

    // The save dialog a press opens, which answers with write, cancel or
    // failed. It must outlive the window.
    void setSavePanel(SavePanel *panel);

    Q_INVOKABLE void start();
    void write(const QUrl &file);
    void cancel();

signals:
    void enabledChanged();
    void requested(const QString &suggestedName);
    // The system's description of a failed write, or of a dialog that broke down.
    void failed(const QString &error);

private:
    Clock &m_clock;
    const std::function<ExportRows()> m_rows;
    bool m_enabled = false;
    QString m_name;
    std::optional<QString> m_text;
    QPointer<SavePanel> m_savePanel;
};
