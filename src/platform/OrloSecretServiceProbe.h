#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Asks the desktop's Secret Service whether the keychain item of (service, key) sits in a locked
// collection. libsecret does not hand out locked items: with a locked keyring a read comes back as
// "not found", which must not be taken for "never stored". Built apart from the core: it alone sees
// GLib's headers.
namespace OrloSecretServiceProbe {

// `done(true)` only when the service names a locked item of that key; false when there is none, the
// service does not answer, or there is no session bus. Runs on the event loop of `context`'s thread.
void askWhetherLocked(QObject *context, const QString &service, const QString &key,
                      std::function<void(bool locked)> done);

} // namespace OrloSecretServiceProbe
