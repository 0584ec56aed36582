#include "platform/OrloSecretServiceProbe.h"

#include <QLibrary>
#include <QLoggingCategory>
#include <QPointer>

#include <mutex>

// GLib's headers name a structure member `signals`, which Qt defines as a keyword; nothing below
// declares a signal.
#undef signals
#include <gio/gio.h>

// The question goes over GIO's shared session-bus connection: the one libsecret (behind QtKeychain)
// has just used for the read that came back empty, so asking costs one round trip and no connection
// or thread of its own. GIO is resolved when first asked for rather than linked: libsecret loads it
// with itself, and a program that never reads a secret never maps it.

namespace {

Q_LOGGING_CATEGORY(lcOrloSecretService, "ovalin.secretservice", QtWarningMsg)

// The GIO and GLib functions the probe calls.
#define ORLO_GIO_FUNCTIONS(X)                                                                                \
    X(g_bus_get)                                                                                             \
    X(g_bus_get_finish)                                                                                      \
    X(g_dbus_connection_call)                                                                                \
    X(g_dbus_connection_call_finish)                                                                         \
    X(g_error_free)                                                                                          \
    X(g_object_unref)                                                                                        \
    X(g_variant_builder_add)                                                                                 \
    X(g_variant_builder_init)                                                                                \
    X(g_variant_get_child_value)                                                                             \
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
        auto *library = new QLibrary(QStringLiteral("gio-2.0"), 0);
        if (!library->load()) {
            qCWarning(lcOrloSecretService) << "cannot load GIO:" << library->errorString();
            delete library;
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

// One question on its way: what it asks, and whom to tell. Freed when the answer is given.
struct Question {
    QPointer<QObject> context;
    QByteArray service;
    QByteArray key;
    std::function<void(bool)> done;

    void answer(bool locked) {
        // Nobody is told once the asker is gone, as a reply to a destroyed object is not delivered.
        if (context && done) {
            done(locked);
        }
        delete this;
    }
};

void onSearchReply(GObject *source, GAsyncResult *result, gpointer data) {
    auto *question = static_cast<Question *>(data);
    const Gio *f = gio();
    GError *error = nullptr;
    GVariant *reply =
        f->g_dbus_connection_call_finish(reinterpret_cast<GDBusConnection *>(source), result, &error);
    if (!reply) {
        f->g_error_free(error);
        question->answer(false);
        return;
    }
    // SearchItems answers (unlocked items, locked items).
    bool locked = false;
    if (f->g_variant_is_of_type(reply, reinterpret_cast<const GVariantType *>("(aoao)"))) {
        GVariant *lockedItems = f->g_variant_get_child_value(reply, 1);
        locked = f->g_variant_n_children(lockedItems) > 0;
        f->g_variant_unref(lockedItems);
    }
    f->g_variant_unref(reply);
    question->answer(locked);
}

void onBus(GObject *, GAsyncResult *result, gpointer data) {
    auto *question = static_cast<Question *>(data);
    const Gio *f = gio();
    GError *error = nullptr;
    GDBusConnection *bus = f->g_bus_get_finish(result, &error);
    if (!bus) {
        f->g_error_free(error);
        question->answer(false);
        return;
    }
    // The attributes QtKeychain's libsecret backend stores with every item.
    GVariantBuilder attributes;
    f->g_variant_builder_init(&attributes, reinterpret_cast<const GVariantType *>("a{ss}"));
    f->g_variant_builder_add(&attributes, "{ss}", "user", question->key.constData());
    f->g_variant_builder_add(&attributes, "{ss}", "server", question->service.constData());
    f->g_dbus_connection_call(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                              "org.freedesktop.Secret.Service", "SearchItems",
                              f->g_variant_new("(a{ss})", &attributes), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                              nullptr, onSearchReply, question);
    f->g_object_unref(bus);
}

} // namespace

namespace OrloSecretServiceProbe {

void askWhetherLocked(QObject *context, const QString &service, const QString &key,
                      std::function<void(bool locked)> done) {
    const Gio *f = gio();
    if (!f) {
        done(false);
        return;
    }
    // Both steps answer on this thread's GLib main context, which Qt's event loop runs.
    auto *question = new Question{context, service.toUtf8(), key.toUtf8(), std::move(done)};
    f->g_bus_get(G_BUS_TYPE_SESSION, nullptr, onBus, question);
}

} // namespace OrloSecretServiceProbe
