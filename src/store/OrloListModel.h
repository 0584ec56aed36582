#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <utility>

// The list model base that QML sees: a row count and named roles. The typed model below keeps the
// rows and updates them in place.
class OrloListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit OrloListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int count() const { return rowCount(); }
    // The row's values by role name, for delegates that want the whole item.
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void countChanged();
};

// A list model over a QList<T> with stable row identity: setItems() removes, moves, inserts and
// changes only the rows that differ, so a view keeps its scroll position and an unchanged list emits
// nothing. Rows are matched by a key; repeated keys are told apart by their occurrence.
template <typename T, typename Key = QString> class OrloTypedListModel : public OrloListModel {
public:
    using KeyFn = std::function<Key(const T &)>;
    using RoleFn = std::function<QVariant(const T &)>;

    OrloTypedListModel(KeyFn key, QList<std::pair<QByteArray, RoleFn>> roles, QObject *parent = nullptr)
        : OrloListModel(parent), m_key(std::move(key)) {
        int role = Qt::UserRole + 1;
        for (auto &r : roles) {
            m_roleNames.insert(role, r.first);
            m_roles.insert(role, std::move(r.second));
            ++role;
        }
    }

    const QList<T> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : int(m_items.size());
    }
    QVariant data(const QModelIndex &index, int role) const override {
        if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size()) {
            return {};
        }
        const auto it = m_roles.constFind(role);
        return it == m_roles.constEnd() ? QVariant() : (*it)(m_items.at(index.row()));
    }
    QHash<int, QByteArray> roleNames() const override { return m_roleNames; }

    void setItems(const QList<T> &next) {
        if (next == m_items) {
            return;
        }
        const qsizetype before = m_items.size();
        if (m_items.isEmpty() || next.isEmpty()) {
            // All rows go or come at once.
            if (!m_items.isEmpty()) {
                beginRemoveRows({}, 0, int(before - 1));
                m_items.clear();
                endRemoveRows();
            }
            if (!next.isEmpty()) {
                beginInsertRows({}, 0, int(next.size() - 1));
                m_items = next;
                endInsertRows();
            }
            emit countChanged();
            return;
        }
        // Rows whose keys agree at the start and at the end stay where they are (the usual update: rows
        // added or replaced at the end of a long list); only the rows between are matched by key.
        const qsizetype common = std::min(before, next.size());
        qsizetype head = 0;
        while (head < common && m_key(m_items.at(head)) == m_key(next.at(head))) {
            ++head;
        }
        qsizetype tail = 0;
        while (tail < common - head &&
               m_key(m_items.at(before - 1 - tail)) == m_key(next.at(next.size() - 1 - tail))) {
            ++tail;
        }
        reconcile(next, head, before - tail, next.size() - tail);
        changeRows(next, 0, head);
        changeRows(next, next.size() - tail, next.size());
        if (before != m_items.size()) {
            emit countChanged();
        }
    }

private:
    using RowKey = std::pair<Key, int>;

    QList<RowKey> keysOf(const QList<T> &list, qsizetype from, qsizetype to) const {
        QList<RowKey> out;
        out.reserve(to - from);
        QHash<Key, int> seen;
        for (qsizetype i = from; i < to; ++i) {
            const Key k = m_key(list.at(i));
            int &n = seen[k];
            out.append({k, n++});
        }
        return out;
    }

    // Turns the rows [from, oldEnd) into next's rows [from, newEnd).
    void reconcile(const QList<T> &next, qsizetype from, qsizetype oldEnd, qsizetype newEnd) {
        if (from == oldEnd && from == newEnd) {
            return;
        }
        const QList<RowKey> nextKeys = keysOf(next, from, newEnd);
        QList<RowKey> keys = keysOf(m_items, from, oldEnd);

        // 1. Drop the rows whose key is gone, from the end so that indexes stay valid.
        QHash<RowKey, qsizetype> wanted;
        wanted.reserve(nextKeys.size());
        for (qsizetype i = 0; i < nextKeys.size(); ++i) {
            wanted.insert(nextKeys.at(i), i);
        }
        for (qsizetype i = keys.size() - 1; i >= 0; --i) {
            if (!wanted.contains(keys.at(i))) {
                beginRemoveRows({}, int(from + i), int(from + i));
                m_items.removeAt(from + i);
                keys.removeAt(i);
                endRemoveRows();
            }
        }
        // 2. Walk the wanted order: keep, move up, or insert; then change what differs.
        for (qsizetype i = 0; i < nextKeys.size(); ++i) {
            const RowKey &k = nextKeys.at(i);
            const int row = int(from + i);
            if (i < keys.size() && keys.at(i) == k) {
                // in place
            } else if (const qsizetype at = keys.indexOf(k, i); at > i) {
                beginMoveRows({}, int(from + at), int(from + at), {}, row);
                m_items.move(from + at, from + i);
                keys.move(at, i);
                endMoveRows();
            } else {
                beginInsertRows({}, row, row);
                m_items.insert(from + i, next.at(from + i));
                keys.insert(i, k);
                endInsertRows();
                continue;
            }
            changeRows(next, from + i, from + i + 1);
        }
    }

    // Rows that kept their place take next's contents where they differ.
    void changeRows(const QList<T> &next, qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (!(m_items.at(i) == next.at(i))) {
                m_items[i] = next.at(i);
                const QModelIndex idx = index(int(i));
                emit dataChanged(idx, idx);
            }
        }
    }

    KeyFn m_key;
    QHash<int, QByteArray> m_roleNames;
    QHash<int, RoleFn> m_roles;
    QList<T> m_items;
};
