// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

// A list model that takes each new list whole and tells its views only what
// changed: rows gone, rows new, rows moved and rows whose values differ, each
// row known by its key. A view keeps its delegates and its scroll position
// across an update that changes little.
class DiffListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

protected:
    // Item: a `key` text, unique within a list, and operator==.
    template <typename Item>
    void replaceItems(QList<Item> &items, const QList<Item> &next)
    {
        QSet<QString> nextKeys;
        nextKeys.reserve(next.size());
        for (const Item &item : next)
            nextKeys.insert(item.key);
        if (nextKeys.size() != next.size()) {
            // Keys that repeat cannot be followed: start over.
            beginResetModel();
            items = next;
            endResetModel();
            return;
        }
        removeMissing(items, nextKeys);

        QSet<QString> oldKeys;
        oldKeys.reserve(items.size());
        for (const Item &item : items)
            oldKeys.insert(item.key);
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (i < items.size() && items[i].key == next[i].key) {
                updateAt(items, i, next[i]);
                continue;
            }
            if (!oldKeys.contains(next[i].key)) {
                qsizetype end = i + 1;
                while (end < next.size() && !oldKeys.contains(next[end].key))
                    ++end;
                beginInsertRows({}, int(i), int(end - 1));
                for (qsizetype k = i; k < end; ++k)
                    items.insert(k, next[k]);
                endInsertRows();
                i = end - 1;
                continue;
            }
            qsizetype from = i + 1;
            while (items[from].key != next[i].key)
                ++from;
            beginMoveRows({}, int(from), int(from), {}, int(i));
            items.move(from, i);
            endMoveRows();
            updateAt(items, i, next[i]);
        }
    }

private:
    template <typename Item>
    void removeMissing(QList<Item> &items, const QSet<QString> &keep)
    {
        qsizetype end = items.size();
        while (end > 0) {
            if (keep.contains(items[end - 1].key)) {
                --end;
                continue;
            }
            qsizetype first = end - 1;
            while (first > 0 && !keep.contains(items[first - 1].key))
                --first;
            beginRemoveRows({}, int(first), int(end - 1));
            items.remove(first, end - first);
            endRemoveRows();
            end = first;
        }
    }

    template <typename Item>
    void updateAt(QList<Item> &items, qsizetype i, const Item &item)
    {
        if (items[i] == item)
            return;
        items[i] = item;
        const QModelIndex at = index(int(i));
        emit dataChanged(at, at);
    }
};
