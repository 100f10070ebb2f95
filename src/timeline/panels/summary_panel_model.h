// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include "core/text/calendar.h"
#include "timeline/model/timeline_row.h"
#include "timeline/panels/variant_list_model.h"

// What the summary panel shows for the rows on screen: recomputed from
// scratch by the window whenever its rows change and at every clock tick.
class SummaryPanelModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Timeline window")
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY contentChanged)
    Q_PROPERTY(bool hasRows READ hasRows NOTIFY contentChanged)
    Q_PROPERTY(VariantListModel *tiles READ tiles CONSTANT)
    Q_PROPERTY(VariantListModel *bars READ bars CONSTANT)
    Q_PROPERTY(QStringList axisLabels READ axisLabels NOTIFY contentChanged)
    Q_PROPERTY(QString chartValue READ chartValue NOTIFY contentChanged)
    Q_PROPERTY(VariantListModel *top READ top CONSTANT)
    Q_PROPERTY(int busted READ busted NOTIFY contentChanged)
    Q_PROPERTY(QString bustedLead READ bustedLead NOTIFY contentChanged)
    Q_PROPERTY(QString bustedTail READ bustedTail NOTIFY contentChanged)
    Q_PROPERTY(bool offersBusted READ offersBusted NOTIFY contentChanged)
    Q_PROPERTY(QString zeroSnoopsTail READ zeroSnoopsTail NOTIFY contentChanged)

public:
    // What the window hands the panel.
    struct Input
    {
        QList<TimelineRow> rows;
        QString title;
        QString when;
        bool netOff = false;
        bool offersBusted = true;
    };

    struct Content
    {
        QString title;
        QString countLine;
        bool hasRows = false;
        QStringList axisLabels;
        QString chartValue;
        int busted = 0;
        QString bustedLead;
        QString bustedTail;
        bool offersBusted = true;
        QString zeroSnoopsTail;

        bool operator==(const Content &) const = default;
    };

    // Everything the panel shows, worked out away from the model: a month of
    // rows takes a while, so the window builds it on its builder's thread.
    struct Built
    {
        Content content;
        QList<VariantListModel::Item> tiles;
        QList<VariantListModel::Item> bars;
        QList<VariantListModel::Item> top;
    };

    explicit SummaryPanelModel(QObject *parent = nullptr);

    // Safe on any thread, with a calendar of that thread's own.
    static Built build(const Input &input, Date now, const Calendar &calendar);
    void show(const Built &built);

    QString title() const { return m_content.title; }
    QString countLine() const { return m_content.countLine; }
    bool hasRows() const { return m_content.hasRows; }
    VariantListModel *tiles() const { return m_tiles; }
    VariantListModel *bars() const { return m_bars; }
    QStringList axisLabels() const { return m_content.axisLabels; }
    QString chartValue() const { return m_content.chartValue; }
    VariantListModel *top() const { return m_top; }
    int busted() const { return m_content.busted; }
    QString bustedLead() const { return m_content.bustedLead; }
    QString bustedTail() const { return m_content.bustedTail; }
    bool offersBusted() const { return m_content.offersBusted; }
    QString zeroSnoopsTail() const { return m_content.zeroSnoopsTail; }

signals:
    void contentChanged();

private:
    Content m_content;
    VariantListModel *m_tiles;
    VariantListModel *m_bars;
    VariantListModel *m_top;
};
