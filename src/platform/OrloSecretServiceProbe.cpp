#include "platform/OrloSecretServiceProbe.h"

#include "platform/OrloKeptLibrary.h"

#include <QLibrary>
#include <QLoggingCategory>
#include <QPointer>

#include <memory>
#include <mutex>

// GLib's headers name a structure member `signals`, which Qt defines as a keyword; nothing below
// declares a signal.
#undef signals
#include <gio/gio.h>

// Every question goes over GIO's shared session-bus connection: the one libsecret (behind QtKeychain)
// uses too, so asking costs a round trip and no connection or thread of its own, and the Secret Service
// sees one caller (it hands a prompt only to the caller that asked for it). GIO is resolved when first
// asked for rather than linked: libsecret loads it with itself, and a program that never reads a secret
// never maps it.

namespace {

Q_LOGGING_CATEGORY(lcOrloSecretService, "ovalin.secretservice", QtWarningMsg)

// The GIO and GLib functions the probe calls.
#define ORLO_GIO_FUNCTIONS(X)                                                                                \
    X(g_bus_get)                                                                                             \
    X(g_bus_get_finish)                                                                                      \
    X(g_dbus_connection_call)                                                                                \
    X(g_dbus_connection_call_finish)                                                                         \
    X(g_dbus_connection_signal_subscribe)                                                                    \
    X(g_dbus_connection_signal_unsubscribe)                                                                  \
    X(g_error_free)                                                                                          \
    X(g_object_unref)                                                                                        \
    X(g_variant_builder_add)                                                                                 \
    X(g_variant_builder_init)                                                                                \
    X(g_variant_get_boolean)                                                                                 \
    X(g_variant_get_child_value)                                                                             \
    X(g_variant_get_string)                                                                                  \
    X(g_variant_get_variant)                                                                                 \
    X(g_variant_is_of_type)                                                                                  \
    X(g_variant_n_children)                                                                                  \
    X(g_variant_new)                                                                                         \
    X(g_variant_unref)

struct Gio {
// A member cannot be named in parentheses.
#define ORLO_GIO_MEMBER(name) decltype(&::name) name = nullptr; // NOLINT(bugprone-macro-parentheses)
    ORLO_GIO_FUNCTIONS(ORLO_GIO_MEMBER)
#undef ORLO_GIO_MEMBER
};

// Null when GIO cannot be loaded or lacks a function. Loaded once and kept: replies may arrive at any
// time later.
const Gio *gio() {
    static Gio functions;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] {
        QString error;
        QLibrary *library = OrloKeptLibrary::load(QStringLiteral("gio-2.0"), 0, &error);
        if (!library) {
            qCWarning(lcOrloSecretService) << "cannot load GIO:" << error;
            return;
        }
        Gio f;
#define ORLO_GIO_RESOLVE(name)                                                                               \
    f.name = reinterpret_cast<decltype(f.name)>(library->resolve(#name));                                    \
    if (!f.name) {                                                                                           \
        qCWarning(lcOrloSecretService) << "GIO has no function" << #name;                                    \
        return;                                                                                              \
    }
        ORLO_GIO_FUNCTIONS(ORLO_GIO_RESOLVE)
#undef ORLO_GIO_RESOLVE
        functions = f;
        loaded = true;
    });
    return loaded ? &functions : nullptr;
}

constexpr const char *kService = "org.freedesktop.secrets";
constexpr const char *kServicePath = "/org/freedesktop/secrets";
constexpr const char *kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char *kPromptInterface = "org.freedesktop.Secret.Prompt";

const GVariantType *variantType(const char *text) {
    return reinterpret_cast<const GVariantType *>(text);
}

// The object paths of an "ao" value.
QByteArrayList objectPaths(const Gio *f, GVariant *list) {
    QByteArrayList out;
    const gsize n = f->g_variant_n_children(list);
    for (gsize i = 0; i < n; ++i) {
        GVariant *path = f->g_variant_get_child_value(list, i);
        out.append(QByteArray(f->g_variant_get_string(path, nullptr)));
        f->g_variant_unref(path);
    }
    return out;
}

// The answer to a call, or null when it failed.
GVariant *finishCall(GObject *source, GAsyncResult *result) {
    const Gio *f = gio();
    GError *error = nullptr;
    GVariant *reply =
        f->g_dbus_connection_call_finish(reinterpret_cast<GDBusConnection *>(source), result, &error);
    if (!reply) {
        f->g_error_free(error);
    }
    return reply;
}

// ---- where an item stands -----------------------------------------------------------------------------

// One question on its way: what it asks, and whom to tell. Freed when the answer is given.
struct Question {
    QPointer<QObject> context;
    QByteArray service;
    QByteArray key;
    std::function<void(OrloSecretServiceProbe::ItemState, const QByteArrayList &)> done;

    void answer(OrloSecretServiceProbe::ItemState state, const QByteArrayList &lockedItems = {}) {
        // Nobody is told once the asker is gone, as a reply to a destroyed object is not delivered.
        if (context && done) {
            done(state, lockedItems);
        }
        delete this;
    }
};

void onSearchReply(GObject *source, GAsyncResult *result, gpointer data) {
    using OrloSecretServiceProbe::ItemState;
    auto *question = static_cast<Question *>(data);
    const Gio *f = gio();
    GVariant *reply = finishCall(source, result);
    if (!reply) {
        question->answer(ItemState::Unknown);
        return;
    }
    // SearchItems answers (unlocked items, locked items).
    ItemState state = ItemState::Unknown;
    QByteArrayList lockedItems;
    if (f->g_variant_is_of_type(reply, variantType("(aoao)"))) {
        GVariant *unlocked = f->g_variant_get_child_value(reply, 0);
        GVariant *locked = f->g_variant_get_child_value(reply, 1);
        lockedItems = objectPaths(f, locked);
        state = f->g_variant_n_children(unlocked) > 0 ? ItemState::Unlocked
                : !lockedItems.isEmpty()              ? ItemState::Locked
                                                      : ItemState::Absent;
        f->g_variant_unref(locked);
        f->g_variant_unref(unlocked);
    }
    f->g_variant_unref(reply);
    question->answer(state, lockedItems);
}

void onSearchBus(GObject *, GAsyncResult *result, gpointer data) {
    auto *question = static_cast<Question *>(data);
    const Gio *f = gio();
    GError *error = nullptr;
    GDBusConnection *bus = f->g_bus_get_finish(result, &error);
    if (!bus) {
        f->g_error_free(error);
        question->answer(OrloSecretServiceProbe::ItemState::Unknown);
        return;
    }
    // The attributes QtKeychain's libsecret backend stores with every item.
    GVariantBuilder attributes;
    f->g_variant_builder_init(&attributes, variantType("a{ss}"));
    f->g_variant_builder_add(&attributes, "{ss}", "user", question->key.constData());
    f->g_variant_builder_add(&attributes, "{ss}", "server", question->service.constData());
    f->g_dbus_connection_call(bus, kService, kServicePath, kServiceInterface, "SearchItems",
                              f->g_variant_new("(a{ss})", &attributes), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                              nullptr, onSearchReply, question);
    f->g_object_unref(bus);
}

// ---- where a new item would go -----------------------------------------------------------------------

// One question about the write target on its way. Freed when the answer is given.
struct TargetQuestion {
    QPointer<QObject> context;
    std::function<void(OrloSecretServiceProbe::ItemState, const QByteArray &)> done;
    GDBusConnection *bus = nullptr;
    QByteArray collection;

    void answer(OrloSecretServiceProbe::ItemState state) {
        if (context && done) {
            done(state, collection);
        }
        if (bus) {
            gio()->g_object_unref(bus);
        }
        delete this;
    }
};

void onLockedProperty(GObject *source, GAsyncResult *result, gpointer data) {
    using OrloSecretServiceProbe::ItemState;
    auto *question = static_cast<TargetQuestion *>(data);
    const Gio *f = gio();
    GVariant *reply = finishCall(source, result);
    if (!reply) {
        question->answer(ItemState::Unknown);
        return;
    }
    // Get answers (v), the value a boolean.
    ItemState state = ItemState::Unknown;
    if (f->g_variant_is_of_type(reply, variantType("(v)"))) {
        GVariant *boxed = f->g_variant_get_child_value(reply, 0);
        GVariant *value = f->g_variant_get_variant(boxed);
        if (f->g_variant_is_of_type(value, variantType("b"))) {
            state = f->g_variant_get_boolean(value) != 0 ? ItemState::Locked : ItemState::Unlocked;
        }
        f->g_variant_unref(value);
        f->g_variant_unref(boxed);
    }
    f->g_variant_unref(reply);
    question->answer(state);
}

void onDefaultAlias(GObject *source, GAsyncResult *result, gpointer data) {
    auto *question = static_cast<TargetQuestion *>(data);
    const Gio *f = gio();
    GVariant *reply = finishCall(source, result);
    if (!reply) {
        question->answer(OrloSecretServiceProbe::ItemState::Unknown);
        return;
    }
    if (f->g_variant_is_of_type(reply, variantType("(o)"))) {
        GVariant *path = f->g_variant_get_child_value(reply, 0);
        question->collection = QByteArray(f->g_variant_get_string(path, nullptr));
        f->g_variant_unref(path);
    }
    f->g_variant_unref(reply);
    // "/": no default collection yet; storing would create one, which is not a lock.
    if (question->collection.isEmpty() || question->collection == "/") {
        question->collection.clear();
        question->answer(OrloSecretServiceProbe::ItemState::Unknown);
        return;
    }
    f->g_dbus_connection_call(question->bus, kService, question->collection.constData(),
                              "org.freedesktop.DBus.Properties", "Get",
                              f->g_variant_new("(ss)", "org.freedesktop.Secret.Collection", "Locked"),
                              nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, onLockedProperty, question);
}

void onTargetBus(GObject *, GAsyncResult *result, gpointer data) {
    auto *question = static_cast<TargetQuestion *>(data);
    const Gio *f = gio();
    GError *error = nullptr;
    GDBusConnection *bus = f->g_bus_get_finish(result, &error);
    if (!bus) {
        f->g_error_free(error);
        question->answer(OrloSecretServiceProbe::ItemState::Unknown);
        return;
    }
    question->bus = bus;
    f->g_dbus_connection_call(bus, kService, kServicePath, kServiceInterface, "ReadAlias",
                              f->g_variant_new("(s)", "default"), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                              nullptr, onDefaultAlias, question);
}

// ---- an unlock request --------------------------------------------------------------------------------

// Shared by the caller's withdraw function and every GLib callback on the way; each callback owns one
// reference, handed over as a heap-allocated shared pointer.
struct Unlock {
    QPointer<QObject> context;
    QByteArrayList objects;
    std::function<void(bool)> done;
    GDBusConnection *bus = nullptr;
    guint completedWatch = 0;
    bool over = false; // answered or withdrawn

    ~Unlock() {
        if (bus) {
            gio()->g_object_unref(bus);
        }
    }

    void stopWatching() {
        if (completedWatch != 0) {
            gio()->g_dbus_connection_signal_unsubscribe(bus, completedWatch);
            completedWatch = 0;
        }
    }

    void finish(bool unlocked) {
        if (over) {
            return;
        }
        over = true;
        stopWatching();
        if (context && done) {
            done(unlocked);
        }
    }

    void withdraw() {
        // The prompt itself is left to the service, which closes it when this caller goes: dismissing it
        // from here once left the collection's items out of every search that followed.
        over = true;
        stopWatching();
    }
};
using UnlockRef = std::shared_ptr<Unlock>;

std::unique_ptr<UnlockRef> takeUnlock(gpointer data) {
    return std::unique_ptr<UnlockRef>(static_cast<UnlockRef *>(data));
}

void releaseUnlock(gpointer data) {
    takeUnlock(data);
}

void onPromptCompleted(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                       GVariant *parameters, gpointer data) {
    const UnlockRef &unlock = *static_cast<UnlockRef *>(data);
    const Gio *f = gio();
    // Completed(dismissed, result)
    bool dismissed = true;
    if (f->g_variant_is_of_type(parameters, variantType("(bv)"))) {
        GVariant *flag = f->g_variant_get_child_value(parameters, 0);
        dismissed = f->g_variant_get_boolean(flag) != 0;
        f->g_variant_unref(flag);
    }
    unlock->finish(!dismissed);
}

void onPromptShown(GObject *source, GAsyncResult *result, gpointer data) {
    const auto unlock = takeUnlock(data);
    const Gio *f = gio();
    GVariant *reply = finishCall(source, result);
    if (!reply) {
        (*unlock)->finish(false);
        return;
    }
    f->g_variant_unref(reply);
}

void onUnlockReply(GObject *source, GAsyncResult *result, gpointer data) {
    auto unlock = takeUnlock(data);
    Unlock &u = **unlock;
    const Gio *f = gio();
    GVariant *reply = finishCall(source, result);
    if (!reply) {
        u.finish(false);
        return;
    }
    // Unlock answers (unlocked objects, prompt); the prompt is "/" when none is needed.
    bool unlockedNow = false;
    QByteArray prompt;
    if (f->g_variant_is_of_type(reply, variantType("(aoo)"))) {
        GVariant *unlocked = f->g_variant_get_child_value(reply, 0);
        GVariant *path = f->g_variant_get_child_value(reply, 1);
        unlockedNow = f->g_variant_n_children(unlocked) > 0;
        prompt = QByteArray(f->g_variant_get_string(path, nullptr));
        f->g_variant_unref(path);
        f->g_variant_unref(unlocked);
    }
    f->g_variant_unref(reply);
    if (u.over) {
        return; // withdrawn meanwhile: the prompt is never shown
    }
    if (prompt.isEmpty() || prompt == "/") {
        u.finish(unlockedNow);
        return;
    }
    // Watched before it is shown, so that no answer can slip by.
    u.completedWatch = f->g_dbus_connection_signal_subscribe(
        u.bus, kService, kPromptInterface, "Completed", prompt.constData(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        onPromptCompleted, new UnlockRef(*unlock), releaseUnlock);
    // No window to attach the prompt to: the desktop shows it on its own.
    f->g_dbus_connection_call(u.bus, kService, prompt.constData(), kPromptInterface, "Prompt",
                              f->g_variant_new("(s)", ""), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                              onPromptShown, unlock.release());
}

void onUnlockBus(GObject *, GAsyncResult *result, gpointer data) {
    auto unlock = takeUnlock(data);
    Unlock &u = **unlock;
    const Gio *f = gio();
    GError *error = nullptr;
    GDBusConnection *bus = f->g_bus_get_finish(result, &error);
    if (!bus) {
        f->g_error_free(error);
        u.finish(false);
        return;
    }
    u.bus = bus;
    if (u.over) {
        return;
    }
    GVariantBuilder objects;
    f->g_variant_builder_init(&objects, variantType("ao"));
    for (const QByteArray &path : std::as_const(u.objects)) {
        f->g_variant_builder_add(&objects, "o", path.constData());
    }
    f->g_dbus_connection_call(bus, kService, kServicePath, kServiceInterface, "Unlock",
                              f->g_variant_new("(ao)", &objects), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000,
                              nullptr, onUnlockReply, unlock.release());
}

// ---- watching the collections -------------------------------------------------------------------------

struct Watch {
    QPointer<QObject> context;
    std::function<void()> changed;
    GDBusConnection *bus = nullptr;
    guint subscriptions[2] = {0, 0};
    bool stopped = false;

    ~Watch() {
        if (bus) {
            gio()->g_object_unref(bus);
        }
    }

    void stop() {
        stopped = true;
        for (guint &id : subscriptions) {
            if (id != 0) {
                gio()->g_dbus_connection_signal_unsubscribe(bus, id);
                id = 0;
            }
        }
    }
};
using WatchRef = std::shared_ptr<Watch>;

void releaseWatch(gpointer data) {
    delete static_cast<WatchRef *>(data);
}

void onCollectionSignal(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                        GVariant *, gpointer data) {
    const WatchRef &watch = *static_cast<WatchRef *>(data);
    if (!watch->stopped && watch->context && watch->changed) {
        watch->changed();
    }
}

void onWatchBus(GObject *, GAsyncResult *result, gpointer data) {
    const std::unique_ptr<WatchRef> watch(static_cast<WatchRef *>(data));
    Watch &w = **watch;
    const Gio *f = gio();
    GError *error = nullptr;
    GDBusConnection *bus = f->g_bus_get_finish(result, &error);
    if (!bus) {
        f->g_error_free(error);
        return;
    }
    w.bus = bus;
    if (w.stopped) {
        return;
    }
    // Services differ in which of the two they send when a collection is locked or unlocked.
    w.subscriptions[0] = f->g_dbus_connection_signal_subscribe(
        bus, kService, kServiceInterface, "CollectionChanged", kServicePath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onCollectionSignal, new WatchRef(*watch), releaseWatch);
    w.subscriptions[1] = f->g_dbus_connection_signal_subscribe(
        bus, kService, "org.freedesktop.DBus.Properties", "PropertiesChanged", nullptr,
        "org.freedesktop.Secret.Collection", G_DBUS_SIGNAL_FLAGS_NONE, onCollectionSignal,
        new WatchRef(*watch), releaseWatch);
}

} // namespace

namespace OrloSecretServiceProbe {

void askItemState(QObject *context, const QString &service, const QString &key,
                  std::function<void(ItemState state, const QByteArrayList &lockedItems)> done) {
    const Gio *f = gio();
    if (!f) {
        done(ItemState::Unknown, {});
        return;
    }
    // Both steps answer on this thread's GLib main context, which Qt's event loop runs.
    auto *question = new Question{context, service.toUtf8(), key.toUtf8(), std::move(done)};
    f->g_bus_get(G_BUS_TYPE_SESSION, nullptr, onSearchBus, question);
}

void askWriteTarget(QObject *context,
                    std::function<void(ItemState state, const QByteArray &collection)> done) {
    const Gio *f = gio();
    if (!f) {
        done(ItemState::Unknown, {});
        return;
    }
    auto *question = new TargetQuestion;
    question->context = context;
    question->done = std::move(done);
    f->g_bus_get(G_BUS_TYPE_SESSION, nullptr, onTargetBus, question);
}

void askWhetherLocked(QObject *context, const QString &service, const QString &key,
                      std::function<void(bool locked)> done) {
    askItemState(context, service, key, [done = std::move(done)](ItemState state, const QByteArrayList &) {
        done(state == ItemState::Locked);
    });
}

std::function<void()> requestUnlock(QObject *context, const QByteArrayList &objects,
                                    std::function<void(bool unlocked)> done) {
    const Gio *f = gio();
    if (!f || objects.isEmpty()) {
        done(false);
        return [] {
        };
    }
    auto unlock = std::make_shared<Unlock>();
    unlock->context = context;
    unlock->objects = objects;
    unlock->done = std::move(done);
    f->g_bus_get(G_BUS_TYPE_SESSION, nullptr, onUnlockBus, new UnlockRef(unlock));
    return [weak = std::weak_ptr<Unlock>(unlock)] {
        if (const UnlockRef u = weak.lock()) {
            u->withdraw();
        }
    };
}

std::function<void()> watchCollections(QObject *context, std::function<void()> changed) {
    const Gio *f = gio();
    if (!f) {
        return [] {
        };
    }
    auto watch = std::make_shared<Watch>();
    watch->context = context;
    watch->changed = std::move(changed);
    f->g_bus_get(G_BUS_TYPE_SESSION, nullptr, onWatchBus, new WatchRef(watch));
    return [weak = std::weak_ptr<Watch>(watch)] {
        if (const WatchRef w = weak.lock()) {
            w->stop();
        }
    };
}

} // namespace OrloSecretServiceProbe
