// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <utility>

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>

// A list model that takes each new list whole and tells its views only what
// changed: rows gone, rows new, rows moved and rows whose values differ, each
// row known by its key. A view keeps its delegates and its scroll position
// across an update that changes little.
//
// A hand-over costs a pass over both lists (the plan, which a long list's
// owner works out on another thread) and a shift of the list per run of
// rows gone or new, and the runs are few: when a long list changes in many
// places, or its rows change order, or it keeps none of its rows, or most
// of it changes other than at its ends, the model starts over (a reset)
// instead, which its views take in one step. A long list that keeps one
// block of its rows (a shorter range's rows at the top of a longer one's)
// changes row by row however much is new or gone, so that a view keeps the
// delegates it shows instead of making them all again. A view that wants
// its place back after a reset finds its rows again by key (indexOfKey).
//
// Item: a `key` text, unique within a list, and operator==. Declare it
// relocatable (Q_DECLARE_TYPEINFO) so that a shift is one block move.
template<typename Item>
class DiffListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // Lists up to this long are followed row by row, however much changes.
    static constexpr qsizetype ShortList = 200;
    // More runs of rows gone or new than this start over.
    static constexpr qsizetype MaxRuns = 32;
    // Where most of a long list changes, more runs than this start over:
    // a list that keeps one block of its rows (a shorter range's rows at
    // the top of a longer one's) changes row by row, one that keeps a few
    // rows here and there (a search) starts over.
    static constexpr qsizetype MostChangeRuns = 2;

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

    // How one list becomes another: worked out from the two lists alone, so
    // on any thread, and taken by a model whose rows are still `from`.
    struct Plan
    {
        bool reset = false;
        // Where each row of `from` goes, -1 for gone.
        QList<qsizetype> target;
        // Per row of `to`: not in `from`.
        QList<bool> isNew;
        // Per row of `to`: kept, with other values.
        QList<bool> changed;
        bool inOrder = true;
    };

    static Plan plan(const QList<Item> &from, const QList<Item> &to)
    {
        Plan plan;
        QHash<QString, qsizetype> toAt;
        toAt.reserve(to.size());
        for (qsizetype i = 0; i < to.size(); ++i) {
            const qsizetype before = toAt.size();
            toAt.insert(to[i].key, i);
            if (toAt.size() == before) {
                // Keys that repeat cannot be followed.
                plan.reset = true;
                return plan;
            }
        }

        plan.target.resize(from.size());
        plan.isNew = QList<bool>(to.size(), true);
        plan.changed = QList<bool>(to.size(), false);
        qsizetype kept = 0;
        qsizetype runs = 0;
        qsizetype lastTarget = -1;
        for (qsizetype i = 0; i < from.size(); ++i) {
            const auto found = toAt.constFind(from[i].key);
            const qsizetype target = found == toAt.constEnd() ? -1 : *found;
            plan.target[i] = target;
            if (target < 0) {
                runs += (i == 0 || plan.target[i - 1] >= 0) ? 1 : 0;
                continue;
            }
            ++kept;
            plan.isNew[target] = false;
            plan.changed[target] = !(from[i] == to[target]);
            plan.inOrder = plan.inOrder && target > lastTarget;
            lastTarget = target;
        }
        for (qsizetype i = 0; i < to.size(); ++i)
            runs += (plan.isNew[i] && (i == 0 || !plan.isNew[i - 1])) ? 1 : 0;

        const qsizetype longer = std::max(from.size(), to.size());
        const bool mostChange = kept * 2 < longer;
        if (longer > ShortList
            && (!plan.inOrder || runs > MaxRuns || kept == 0 || (mostChange && runs > MostChangeRuns))) {
            plan = Plan();
            plan.reset = true;
        }
        return plan;
    }

    // Takes the new list and gives back the list it let go of (the old
    // rows, or what a hand-over row by row left of them, the rows gone
    // included), for the caller to free where freeing a long list holds
    // nobody up.
    QList<Item> setItems(const QList<Item> &next) { return apply(next, plan(m_items, next)); }

    // The same with a plan made elsewhere from `base`; worked out again
    // here if the rows are no longer `base`. Taken by value and let go of
    // before the rows change, so that they change in place, uncopied.
    QList<Item> setItems(const QList<Item> &next, QList<Item> base, const Plan &planned)
    {
        const bool planFits = sameList(base, m_items);
        base = QList<Item>();
        return planFits ? apply(next, planned) : setItems(next);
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
    static bool sameList(const QList<Item> &a, const QList<Item> &b)
    {
        return a.size() == b.size() && (a.isEmpty() || a.constData() == b.constData());
    }

    QList<Item> apply(const QList<Item> &next, const Plan &plan)
    {
        if (plan.reset) {
            this->beginResetModel();
            QList<Item> old = std::exchange(m_items, next);
            this->endResetModel();
            return old;
        }
        QList<Item> gone = removeGone(plan.target);
        if (plan.inOrder)
            insertAndUpdate(next, plan);
        else
            reorder(next, plan);
        // Equal row for row: share the caller's copy.
        QList<Item> left = std::exchange(m_items, next);
        left.append(std::move(gone));
        return left;
    }

    // Each run of gone rows in one step, the last run first. The rows are
    // moved out, not freed: a month's worth gone at once is for the caller
    // to free.
    QList<Item> removeGone(const QList<qsizetype> &target)
    {
        QList<Item> gone;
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
            for (qsizetype i = first; i < end; ++i)
                gone.append(std::move(m_items[i]));
            m_items.remove(first, end - first);
            this->endRemoveRows();
            end = first;
        }
        return gone;
    }

    // The kept rows are in their new order: add each run of new rows where
    // it goes and note the kept rows whose values differ.
    void insertAndUpdate(const QList<Item> &next, const Plan &plan)
    {
        qsizetype changedFrom = -1;
        auto flushChanged = [&](qsizetype end) {
            if (changedFrom < 0)
                return;
            emit this->dataChanged(this->index(int(changedFrom)), this->index(int(end - 1)));
            changedFrom = -1;
        };
        for (qsizetype i = 0; i < next.size();) {
            if (plan.isNew[i]) {
                flushChanged(i);
                qsizetype end = i + 1;
                while (end < next.size() && plan.isNew[end])
                    ++end;
                this->beginInsertRows({}, int(i), int(end - 1));
                m_items.insert(i, end - i, Item());
                for (qsizetype k = i; k < end; ++k)
                    m_items[k] = next[k];
                this->endInsertRows();
                i = end;
                continue;
            }
            if (plan.changed[i]) {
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
    void reorder(const QList<Item> &next, const Plan &plan)
    {
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (plan.isNew[i]) {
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
            if (plan.changed[i]) {
                m_items[i] = next[i];
                emit this->dataChanged(this->index(int(i)), this->index(int(i)));
            }
        }
    }

    QList<Item> m_items;
};
