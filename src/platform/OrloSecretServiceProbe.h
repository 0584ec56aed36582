#pragma once

#include <QByteArrayList>
#include <QObject>
#include <QString>

#include <functional>

// Talks to the desktop's Secret Service where QtKeychain cannot: libsecret does not hand out locked
// items (its lookup raises the desktop's unlock prompt and waits for it), so whether an item is locked is
// asked here first, the unlock prompt is raised only when asked for, and changes of the lock are watched.
// Built apart from the core: it alone sees GLib's headers. Everything answers on the event loop of
// `context`'s thread, and nobody is told once `context` is gone.
namespace OrloSecretServiceProbe {

enum class ItemState {
    Unknown,  // no session bus, no Secret Service, or no answer
    Absent,   // the service knows no item of that key
    Unlocked, // an item of that key can be read
    Locked,   // items of that key exist, all of them in a locked collection
};

// Where the item of (service, key) stands. `lockedItems` names the locked items (for requestUnlock).
void askItemState(QObject *context, const QString &service, const QString &key,
                  std::function<void(ItemState state, const QByteArrayList &lockedItems)> done);

// Where a new item would be stored: the collection behind the "default" alias (where libsecret, behind
// QtKeychain, stores every item) and whether it is locked. Unknown when there is no such collection or
// no answer. Storing into a locked collection makes libsecret raise the unlock prompt of its own.
void askWriteTarget(QObject *context,
                    std::function<void(ItemState state, const QByteArray &collection)> done);

// `done(true)` only when the service names a locked item of that key and no readable one.
void askWhetherLocked(QObject *context, const QString &service, const QString &key,
                      std::function<void(bool locked)> done);

// Asks the service to unlock the named objects, which raises the desktop's unlock prompt when it needs
// the user. `done(true)` once unlocked; `done(false)` when the prompt was dismissed or the service
// refused. The returned function withdraws the request: `done` is not called any more (a prompt on screen
// stays with the service, which closes it when this process leaves the bus). It may be called at any time.
std::function<void()> requestUnlock(QObject *context, const QByteArrayList &objects,
                                    std::function<void(bool unlocked)> done);

// Calls `changed` whenever the service says a collection changed (it was locked, unlocked, created or
// deleted). The returned function stops the watch.
std::function<void()> watchCollections(QObject *context, std::function<void()> changed);

} // namespace OrloSecretServiceProbe
