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
//
// Item: a `key` text, unique within a list, and operator==.
template <typename Item>
class DiffListModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }

    const QList<Item> &items() const { return m_items; }

    void setItems(const QList<Item> &next)
    {
        QSet<QString> nextKeys;
        nextKeys.reserve(next.size());
        for (const Item &item : next)
            nextKeys.insert(item.key);
        if (nextKeys.size() != next.size()) {
            // Keys that repeat cannot be followed: start over.
            this->beginResetModel();
            m_items = next;
            this->endResetModel();
            return;
        }
        removeMissing(nextKeys);

        QSet<QString> oldKeys;
        oldKeys.reserve(m_items.size());
        for (const Item &item : std::as_const(m_items))
            oldKeys.insert(item.key);
        for (qsizetype i = 0; i < next.size(); ++i) {
            if (i < m_items.size() && m_items[i].key == next[i].key) {
                updateAt(i, next[i]);
                continue;
            }
            if (!oldKeys.contains(next[i].key)) {
                qsizetype end = i + 1;
                while (end < next.size() && !oldKeys.contains(next[end].key))
                    ++end;
                this->beginInsertRows({}, int(i), int(end - 1));
                for (qsizetype k = i; k < end; ++k)
                    m_items.insert(k, next[k]);
                this->endInsertRows();
                i = end - 1;
                continue;
            }
            qsizetype from = i + 1;
            while (m_items[from].key != next[i].key)
                ++from;
            this->beginMoveRows({}, int(from), int(from), {}, int(i));
            m_items.move(from, i);
            this->endMoveRows();
            updateAt(i, next[i]);
        }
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
    void removeMissing(const QSet<QString> &keep)
    {
        qsizetype end = m_items.size();
        while (end > 0) {
            if (keep.contains(m_items[end - 1].key)) {
                --end;
                continue;
            }
            qsizetype first = end - 1;
            while (first > 0 && !keep.contains(m_items[first - 1].key))
                --first;
            this->beginRemoveRows({}, int(first), int(end - 1));
            m_items.remove(first, end - first);
            this->endRemoveRows();
            end = first;
        }
    }

    void updateAt(qsizetype i, const Item &item)
    {
        if (m_items[i] == item)
            return;
        m_items[i] = item;
        const QModelIndex at = this->index(int(i));
        emit this->dataChanged(at, at);
    }

    QList<Item> m_items;
};
