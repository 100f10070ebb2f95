// SPDX-License-Identifier: MIT
#include "timeline/window/timeline_export.h"

#include <QDir>
#include <QStandardPaths>

#include "platform/clock.h"
#include "platform/save_panel.h"
#include "timeline/model/csv_export.h"
#include "timeline/window/csv_file.h"
#include "timeline/window/timeline_view_state.h"

TimelineExport::TimelineExport(Clock &clock, std::function<ExportRows()> rows, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_rows(std::move(rows))
{
}

void TimelineExport::setEnabled(bool enabled)
{
    // Emits only on a real change, so QML bindings are not re-run for a repeated value.
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged();
}

QUrl TimelineExport::folder() const
{
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QUrl TimelineExport::suggestion() const
{
    return QUrl::fromLocalFile(QDir(folder().toLocalFile()).filePath(m_name));
}

void TimelineExport::setSavePanel(SavePanel *panel)
{
    // Cuts every link from the old panel to this object, so a replaced dialog can no longer write
    // or cancel.
    if (m_savePanel)
        m_savePanel->disconnect(this);
    m_savePanel = panel;
    if (!panel)
        return;
    connect(panel, &SavePanel::chosen, this, &TimelineExport::write);
    connect(panel, &SavePanel::cancelled, this, &TimelineExport::cancel);
    connect(panel, &SavePanel::failed, this, [this](const QString &description) {
        // A dialog that broke down drops the snapshot before reporting, so a later chosen signal
        // without a new press writes nothing.
        cancel();
        emit failed(description);
    });
}

void TimelineExport::start()
{
    const ExportRows shown = m_rows();
    // With nothing on screen there is no snapshot, no requested signal and no dialog, and an
    // earlier snapshot stays as it was.
    if (shown.rows.isEmpty())
        return;
    // What the press saw is what gets written, whatever changes meanwhile.
    m_text = csvText(shown.rows, shown.calendar);
    m_name = exportFileName(shown.range, m_clock.now());
    // Emitted even when no save panel is set.
    emit requested(m_name);
    if (m_savePanel)
        m_savePanel->ask(tr("Export CSV"), m_name, folder().toLocalFile());
}

void TimelineExport::write(const QUrl &file)
{
    // Taking the snapshot out means each press writes at most once. A missing path also drops it,
    // because it was already taken.
    const std::optional<QString> text = std::exchange(m_text, std::nullopt);
    const QString path = file.toLocalFile();
    if (!text || path.isEmpty())
        return;
    // Only a failed write emits failed; success is silent.
    const QString error = writeTextFile(path, *text);
    if (!error.isEmpty())
        emit failed(error);
}

void TimelineExport::cancel()
{
    m_text.reset();
}
