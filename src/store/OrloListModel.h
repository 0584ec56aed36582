#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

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
template <typename T> class OrloTypedListModel : public OrloListModel {
public:
    using KeyFn = std::function<QString(const T &)>;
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
        const int before = int(m_items.size());
        const QStringList nextKeys = keysOf(next);
        QStringList keys = keysOf(m_items);

        // 1. Drop the rows whose key is gone, from the end so that indexes stay valid.
        QHash<QString, int> wanted;
        for (int i = 0; i < nextKeys.size(); ++i) {
            wanted.insert(nextKeys.at(i), i);
        }
        for (int i = int(keys.size()) - 1; i >= 0; --i) {
            if (!wanted.contains(keys.at(i))) {
                beginRemoveRows({}, i, i);
                m_items.removeAt(i);
                keys.removeAt(i);
                endRemoveRows();
            }
        }
        // 2. Walk the wanted order: keep, move up, or insert; then change what differs.
        for (int i = 0; i < nextKeys.size(); ++i) {
            const QString &k = nextKeys.at(i);
            if (i < keys.size() && keys.at(i) == k) {
                // in place
            } else if (const int from = int(keys.indexOf(k, i)); from > i) {
                beginMoveRows({}, from, from, {}, i);
                m_items.move(from, i);
                keys.move(from, i);
                endMoveRows();
            } else {
                beginInsertRows({}, i, i);
                m_items.insert(i, next.at(i));
                keys.insert(i, k);
                endInsertRows();
                continue;
            }
            if (!(m_items.at(i) == next.at(i))) {
                m_items[i] = next.at(i);
                const QModelIndex idx = index(i);
                emit dataChanged(idx, idx);
            }
        }
        if (before != m_items.size()) {
            emit countChanged();
        }
    }

private:
    QStringList keysOf(const QList<T> &list) const {
        QStringList out;
        out.reserve(list.size());
        QHash<QString, int> seen;
        for (const T &item : list) {
            const QString k = m_key(item);
            const int n = seen.value(k, 0);
            seen.insert(k, n + 1);
            out.append(n == 0 ? k : k + QLatin1Char('\x1f') + QString::number(n));
        }
        return out;
    }

    KeyFn m_key;
    QHash<int, QByteArray> m_roleNames;
    QHash<int, RoleFn> m_roles;
    QList<T> m_items;
};
