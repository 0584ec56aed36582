/*
 * Turns a keep-awake wish into Inhibit and UnInhibit calls on the session bus. The wish, the call
 * in flight and the cookie are tracked separately, because the wish can change while a reply is
 * still on its way. The reply handler compares the cookie's arrival with the latest wish and
 * releases it at once if it is no longer wanted.
 */
#include "platform/OrloDisplayAwake.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QObject>
#include <QPointer>

namespace {

// The freedesktop screen-saver inhibition. Calls are asynchronous, so a slow or missing service never
// holds up the GUI; a release asked for before the cookie arrived is sent once it does.
class ScreenSaverInhibitor final : public OrloDisplayAwake,
                                   public std::enable_shared_from_this<ScreenSaverInhibitor> {
public:
    void setKeepAwake(bool keepAwake) override {
        if (keepAwake == m_wanted) {
            return;
        }
        // Stored before the bus check, so keepsAwake() reports the wish even without a session
        // bus.
        m_wanted = keepAwake;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            return;
        }
        if (keepAwake) {
            // At most one inhibition is held or requested. With on, off, on before the first
            // reply, the second "on" sends nothing, and the reply then finds the wish true and
            // keeps its cookie.
            if (m_haveCookie || m_pending) {
                return;
            }
            QDBusMessage call = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"));
            call << QCoreApplication::applicationName() << QStringLiteral("Remote desktop is shown");
            m_pending = true;
            auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
            // The weak pointer lets the inhibitor be replaced while a call is pending. It needs a
            // shared_ptr owner, which current() provides through make_shared.
            const std::weak_ptr<ScreenSaverInhibitor> weak = weak_from_this();
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [weak, watcher] {
                // Comes before the early return, so the watcher is freed even when the inhibitor
                // is gone.
                watcher->deleteLater();
                const std::shared_ptr<ScreenSaverInhibitor> self = weak.lock();
                if (!self) {
                    return;
                }
                self->m_pending = false;
                const QDBusPendingReply<uint> reply = *watcher;
                if (!reply.isError()) {
                    self->m_cookie = reply.value();
                    self->m_haveCookie = true;
                    if (!self->m_wanted) {
                        self->release();
                    }
                }
            });
            return;
        }
        release();
    }
    bool keepsAwake() const override { return m_wanted; }

private:
    void release() {
        // Without a cookie there is nothing to send; if a request is pending, its reply handler
        // calls release() again.
        if (!m_haveCookie) {
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
            QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("UnInhibit"));
        call << m_cookie;
        QDBusConnection::sessionBus().asyncCall(call);
        // A flag marks possession, so a cookie of 0 from the service would still be released.
        m_haveCookie = false;
        m_cookie = 0;
    }

    bool m_wanted = false;
    bool m_pending = false;
    bool m_haveCookie = false;
    uint m_cookie = 0;
};

std::shared_ptr<OrloDisplayAwake> &slot() {
    static std::shared_ptr<OrloDisplayAwake> instance;
    return instance;
}

} // namespace

OrloDisplayAwake &OrloDisplayAwake::current() {
    std::shared_ptr<OrloDisplayAwake> &s = slot();
    if (!s) {
        s = std::make_shared<ScreenSaverInhibitor>();
    }
    return *s;
}

void OrloDisplayAwake::setCurrent(std::shared_ptr<OrloDisplayAwake> awake) {
    slot() = std::move(awake);
}
