// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

// A list model that takes each new list whole and tells its views only what
// changed: rows gone, rows new, rows moved and rows whose values differ, each
// row known by its key. A view keeps its delegates and its scroll position
// across an update that changes little.
//
// A hand-over costs a pass over both lists and a shift of the list per run
// of rows gone or new, and the runs are few: when most of a long list
// changes, or it changes in many places, or its rows change order, the model
// starts over (a reset) instead, which its views take in one step. A view
// that wants its place back after a reset finds its rows again by key
// (indexOfKey).
//
// Item: a `key` text, unique within a list, and operator==. Declare it
// relocatable (Q_DECLARE_TYPEINFO) so that a shift is one block move.
template <typename Item>
class DiffListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // Lists up to this long are followed row by row, however much changes.
    static constexpr qsizetype ShortList = 200;
    // More runs of rows gone or new than this start over.
    static constexpr qsizetype MaxRuns = 32;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }

    const QList<Item> &items() const { return m_items; }

    // The row of the key, or -1.
    int indexOfKey(const QString &key) const
    {
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            if (m_items[i].key == key)
                return int(i);
        }
        return -1;
    }

    void setItems(const QList<Item> &next)
    {
        QHash<QString, qsizetype> nextAt;
        nextAt.reserve(next.size());
        for (qsizetype i = 0; i < next.size(); ++i) {
            const qsizetype before = nextAt.size();
            nextAt.insert(next[i].key, i);
            if (nextAt.size() == before) {
                // Keys that repeat cannot be followed.
                reset(next);
                return;
            }
        }

        // Where each row on screen goes, -1 for gone.
        QList<qsizetype> target(m_items.size());
        QList<bool> isNew(next.size(), true);
        qsizetype kept = 0;
        qsizetype runs = 0;
        bool inOrder = true;
        qsizetype lastTarget = -1;
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const auto found = nextAt.constFind(m_items[i].key);
            target[i] = found == nextAt.constEnd() ? -1 : *found;
            if (target[i] < 0) {
                runs += (i == 0 || target[i - 1] >= 0) ? 1 : 0;
                continue;
            }
            ++kept;
            isNew[target[i]] = false;
            inOrder = inOrder && target[i] > lastTarget;
            lastTarget = target[i];
        }
        for (qsizetype i = 0; i < next.size(); ++i)
            runs += (isNew[i] && (i == 0 || !isNew[i - 1])) ? 1 : 0;

        const qsizetype longer = std::max(m_items.size(), next.size());
        if (longer > ShortList && (!inOrder || runs > MaxRuns || kept * 2 < longer)) {
            reset(next);
            return;
        }

        removeGone(target);
        if (inOrder)
            insertAndUpdate(next, isNew);
        else
            reorder(next, isNew);
        // Equal row for row: share the caller's copy.
        m_items = next;
    }

protected:
    // The item of a valid index of this model, else null.
    const Item *itemAt(const QModelIndex &index) const
    {
        if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
            return nullptr;
        return &m_items[index.row()];
    }

private:
    void reset(const QList<Item> &next)
    {
        this->beginResetModel();
        m_items = next;
        this->endResetModel();
    }

    // Each run of gone rows in one step, the last run first.
    void removeGone(const QList<qsizetype> &target)
    {
        qsizetype end = m_items.size();
        while (end > 0) {
            if (target[end - 1] >= 0) {
                --end;
                continue;
            }
            qsizetype first = end - 1;
            while (first > 0 && target[first - 1] < 0)
                --first;
            this->beginRemoveRows({}, int(first), int(end - 1));
            m_items.remove(first, end - first);
            this->endRemoveRows();
            end = first;
        }
    }

    // The kept rows are in their new order: add each run of new rows where
    // it goes and note the kept rows whose values differ.
    void insertAndUpdate(const QList<Item> &next, const QList<bool> &isNew)
    {
        qsizetype changedFrom = -1;
        auto flushChanged = [&](qsizetype end) {
            if (changedFrom < 0)
                return;
            emit this->dataChanged(this->index(int(changedFrom)), this->index(int(end - 1)));
            changedFrom = -1;
        };
        for (qsizetype i = 0; i < next.size();) {
            if (isNew[i]) {
                flushChanged(i);
                qsizetype end = i + 1;
                while (end < next.size() && isNew[end])
                    ++end;
                this->beginInsertRows({}, int(i), int(end - 1));
                m_items.insert(i, end - i, Item());
                for (qsizetype k = i; k < end; ++k)
                    m_items[k] = next[k];
                this->endInsertRows();
                i = end;
                continue;
            }
            if (!(m_items[i] == next[i])) {
                m_items[i] = next[i];
                if (changedFrom < 0)
                    changedFrom = i;
            } else {
                flushChanged(i);
            }
            ++i;
        }
        flushChanged(next.size());
    }

    // A short list whose rows changed order: one row at a time.
    void reorder(const QList<Item> &next, const QList<bool> &isNew)
    {
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (isNew[i]) {
                this->beginInsertRows({}, int(i), int(i));
                m_items.insert(i, next[i]);
                this->endInsertRows();
                continue;
            }
            if (m_items[i].key != next[i].key) {
                qsizetype from = i + 1;
                while (m_items[from].key != next[i].key)
                    ++from;
                this->beginMoveRows({}, int(from), int(from), {}, int(i));
                m_items.move(from, i);
                this->endMoveRows();
            }
            if (!(m_items[i] == next[i])) {
                m_items[i] = next[i];
                emit this->dataChanged(this->index(int(i)), this->index(int(i)));
            }
        }
    }

    QList<Item> m_items;
};
