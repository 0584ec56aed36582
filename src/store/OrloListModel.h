#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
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
    // A long list that replaces every row went in end first: its last rows are in, and the rows
    // above them follow in one more insertion before the update returns. A view that opens at its end
    // lays out here, so it builds only rows of the end: rows that go in above rows already laid out
    // leave it where it is.
    void endRowsInsertedFirst();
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

    // A list of more than `rows` rows that replaces every row goes in as two insertions: its last
    // `rows` rows, endRowsInsertedFirst(), then the rest above them. 0 (the default) inserts it at once.
    void setEndRowsFirst(qsizetype rows) { m_endRowsFirst = std::max<qsizetype>(0, rows); }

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

    // Returns whether anything changed.
    bool setItems(const QList<T> &next) {
        if (next == m_items) {
            return false;
        }
        return replaceFrom(0, next);
    }

    // The rows from `keep` on become `tail`; the rows before it stay as they are, unexamined (the caller
    // knows them unchanged), so an update at the end of a long list costs what changed. Returns whether
    // anything changed.
    bool replaceFrom(qsizetype keep, const QList<T> &tail) {
        const qsizetype before = m_items.size();
        keep = std::clamp<qsizetype>(keep, 0, before);
        const qsizetype oldRows = before - keep;
        if (oldRows == 0 && tail.isEmpty()) {
            return false;
        }
        if (oldRows == 0 || tail.isEmpty()) {
            // All rows of the stretch go or come at once.
            if (oldRows > 0) {
                beginRemoveRows({}, int(keep), int(before - 1));
                m_items.resize(keep);
                endRemoveRows();
            }
            if (!tail.isEmpty()) {
                insertRun(keep, tail);
            }
            releaseSpareCapacity();
            emit countChanged();
            return true;
        }
        // Rows whose keys agree at the start and at the end stay where they are (the usual update: rows
        // added or replaced at the end of a long list); only the rows between are matched by key.
        const qsizetype common = std::min(oldRows, tail.size());
        qsizetype head = 0;
        while (head < common && m_key(m_items.at(keep + head)) == m_key(tail.at(head))) {
            ++head;
        }
        qsizetype end = 0;
        while (end < common - head &&
               m_key(m_items.at(before - 1 - end)) == m_key(tail.at(tail.size() - 1 - end))) {
            ++end;
        }
        bool changed = reconcile(tail, keep, keep + head, before - end, keep + tail.size() - end);
        changed = changeRows(tail, keep, keep, keep + head) || changed;
        const qsizetype tailFrom = keep + tail.size() - end;
        changed = changeRows(tail, keep, tailFrom, tailFrom + end) || changed;
        if (before != m_items.size()) {
            releaseSpareCapacity();
            emit countChanged();
        }
        return changed;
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

    // Turns the rows [from, oldEnd) into the rows [from, newEnd) of `next`, whose first row stands at
    // row `offset`.
    bool reconcile(const QList<T> &next, qsizetype offset, qsizetype from, qsizetype oldEnd,
                   qsizetype newEnd) {
        if (from == oldEnd && from == newEnd) {
            return false;
        }
        // Rows only added or only taken away (the usual case) go in one step.
        if (from == oldEnd) {
            insertRun(from, next.sliced(from - offset, newEnd - from));
            return true;
        }
        if (from == newEnd) {
            beginRemoveRows({}, int(from), int(oldEnd - 1));
            m_items.remove(from, oldEnd - from);
            endRemoveRows();
            return true;
        }
        bool changed = false;
        const QList<RowKey> nextKeys = keysOf(next, from - offset, newEnd - offset);
        QList<RowKey> keys = keysOf(m_items, from, oldEnd);

        // 1. Drop the rows whose key is gone, from the end so that indexes stay valid.
        QHash<RowKey, qsizetype> wanted;
        wanted.reserve(nextKeys.size());
        for (qsizetype i = 0; i < nextKeys.size(); ++i) {
            wanted.insert(nextKeys.at(i), i);
        }
        if (std::none_of(keys.cbegin(), keys.cend(),
                         [&wanted](const RowKey &k) { return wanted.contains(k); })) {
            // Nothing in common (another conversation): the old rows go in one step, the new come in one.
            beginRemoveRows({}, int(from), int(oldEnd - 1));
            m_items.remove(from, oldEnd - from);
            endRemoveRows();
            insertRun(from, next.sliced(from - offset, newEnd - from));
            return true;
        }
        for (qsizetype i = keys.size() - 1; i >= 0; --i) {
            if (!wanted.contains(keys.at(i))) {
                beginRemoveRows({}, int(from + i), int(from + i));
                m_items.removeAt(from + i);
                keys.removeAt(i);
                endRemoveRows();
                changed = true;
            }
        }
        // 2. Walk the wanted order: keep, move up, or insert; then change what differs.
        const QSet<RowKey> kept(keys.cbegin(), keys.cend());
        for (qsizetype i = 0; i < nextKeys.size(); ++i) {
            const RowKey &k = nextKeys.at(i);
            const int row = int(from + i);
            if (i < keys.size() && keys.at(i) == k) {
                // in place
            } else if (kept.contains(k)) {
                const qsizetype at = keys.indexOf(k, i);
                beginMoveRows({}, int(from + at), int(from + at), {}, row);
                m_items.move(from + at, from + i);
                keys.move(at, i);
                endMoveRows();
                changed = true;
            } else {
                // New rows that follow each other go in one step (a conversation switched to: all of
                // them), so a view lays them out once rather than once per row.
                qsizetype end = i + 1;
                while (end < nextKeys.size() && !kept.contains(nextKeys.at(end))) {
                    ++end;
                }
                beginInsertRows({}, row, int(from + end - 1));
                const QList<T> added = next.sliced(from + i - offset, end - i);
                m_items = m_items.first(from + i) + added + m_items.sliced(from + i);
                keys = keys.first(i) + nextKeys.sliced(i, end - i) + keys.sliced(i);
                endInsertRows();
                changed = true;
                i = end - 1;
                continue;
            }
            changed = changeRows(next, offset, from + i, from + i + 1) || changed;
        }
        return changed;
    }

    // Inserts `rows` at `at`; a long list that is all there is goes in end first.
    void insertRun(qsizetype at, const QList<T> &rows) {
        const qsizetype total = rows.size();
        if (m_items.isEmpty() && m_endRowsFirst > 0 && total > m_endRowsFirst) {
            const qsizetype rest = total - m_endRowsFirst;
            beginInsertRows({}, 0, int(m_endRowsFirst - 1));
            m_items = rows.sliced(rest);
            endInsertRows();
            emit endRowsInsertedFirst();
            beginInsertRows({}, 0, int(rest - 1));
            m_items = rows;
            endInsertRows();
            return;
        }
        beginInsertRows({}, int(at), int(at + total - 1));
        if (m_items.isEmpty()) {
            m_items = rows;
        } else if (at == m_items.size()) {
            m_items.append(rows);
        } else {
            m_items = m_items.first(at) + rows + m_items.sliced(at);
        }
        endInsertRows();
    }

    // Rows that kept their place take next's contents (row r is next[r - offset]) where they differ.
    bool changeRows(const QList<T> &next, qsizetype offset, qsizetype from, qsizetype to) {
        bool changed = false;
        for (qsizetype i = from; i < to; ++i) {
            const T &value = next.at(i - offset);
            if (!(m_items.at(i) == value)) {
                m_items[i] = value;
                const QModelIndex idx = index(int(i));
                emit dataChanged(idx, idx);
                changed = true;
            }
        }
        return changed;
    }

    // A list that shrank a lot gives its memory back (a long conversation replaced by a short one).
    void releaseSpareCapacity() {
        if (m_items.isDetached() && m_items.capacity() > 1024 && m_items.capacity() > 4 * m_items.size()) {
            m_items.squeeze();
        }
    }

    KeyFn m_key;
    QHash<int, QByteArray> m_roleNames;
    QHash<int, RoleFn> m_roles;
    QList<T> m_items;
    qsizetype m_endRowsFirst = 0;
};
