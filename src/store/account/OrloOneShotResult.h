#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A value that arrives once and that any number of coroutines can wait for. Waiters are resumed
// from the event loop, never from inside set(), so the one who sets the value finishes its own step
// first. Setting a second time does nothing: the first value stands.
template <typename T> class OrloOneShotResult {
public:
    bool isSet() const { return m_value.has_value(); }
    const std::optional<T> &value() const { return m_value; }

    // True when this call set the value.
    bool set(T value) {
        if (m_value) {
            return false;
        }
        m_value = std::move(value);
        std::vector<std::coroutine_handle<>> waiters;
        waiters.swap(m_waiters);
        for (std::coroutine_handle<> h : waiters) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
        }
        return true;
    }

    struct Awaiter {
        std::shared_ptr<OrloOneShotResult> state;
        bool await_ready() const noexcept { return state->m_value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { state->m_waiters.push_back(h); }
        T await_resume() { return *state->m_value; }
    };

    // co_await OrloOneShotResult<T>::wait(result) gives the value once it is set.
    static Awaiter wait(std::shared_ptr<OrloOneShotResult> state) { return Awaiter{std::move(state)}; }

private:
    std::optional<T> m_value;
    std::vector<std::coroutine_handle<>> m_waiters;
};
