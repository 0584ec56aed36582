#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>

// The signals a view controller follows on its store: connected together, dropped together when the
// store is replaced (or the controller goes), so a controller never hears an old store.
class OrloSignalWatch {
public:
    OrloSignalWatch() = default;
    ~OrloSignalWatch() { clear(); }
    OrloSignalWatch(const OrloSignalWatch &) = delete;
    OrloSignalWatch &operator=(const OrloSignalWatch &) = delete;

    // Calls onChange (in context's thread and lifetime) whenever sender emits any of the signals.
    template <typename Sender, typename Functor, typename... Signals>
    void watch(const Sender *sender, const QObject *context, Functor onChange, Signals... changes) {
        if (!sender) {
            return;
        }
        (m_connections.append(QObject::connect(sender, changes, context, onChange)), ...);
    }

    void clear() {
        for (const QMetaObject::Connection &c : std::as_const(m_connections)) {
            QObject::disconnect(c);
        }
        m_connections.clear();
    }

    int size() const { return int(m_connections.size()); }

private:
    QList<QMetaObject::Connection> m_connections;
};
