/*
 * Loads libcrypto at run time and fills the table of function pointers that the header's macros
 * route calls through. load() runs loadOnce() a single time, g_loaded keeps the outcome, and the
 * table and error text live in one static State. The macro below turns the redirection off here;
 * with it on, f.name in the resolver would expand into a call through the table.
 */
#define ORLO_OPENSSL_NO_REDIRECT
#include "platform/OrloOpenSslLibrary.h"

#include "platform/OrloKeptLibrary.h"

#include <openssl/opensslv.h>

#include <QLibrary>
#include <QLoggingCategory>

#include <atomic>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcOrloOpenSsl, "ovalin.openssl", QtCriticalMsg)

struct State {
    OrloOpenSslLibrary::Functions functions;
    QString error;
};

State &state() {
    static State s;
    return s;
}

bool loadOnce() {
    State &s = state();
    // By the major version the program was built against: another major version is another interface.
    // Kept for the life of the process: ciphers set up on any thread may outlive every caller.
    QLibrary *library = OrloKeptLibrary::load(QStringLiteral("crypto"), OPENSSL_VERSION_MAJOR, &s.error);
    if (!library) {
        qCWarning(lcOrloOpenSsl) << "cannot load libcrypto:" << s.error;
        return false;
    }
    // Filled locally and copied to the shared state only after every name resolved, so a partial
    // table is never published.
    OrloOpenSslLibrary::Functions f;
#define ORLO_OPENSSL_RESOLVE(name)                                                                           \
    f.name = reinterpret_cast<decltype(f.name)>(library->resolve(#name));                                    \
    if (!f.name) {                                                                                           \
        s.error = QStringLiteral("libcrypto has no function %1").arg(QLatin1String(#name));                  \
        qCWarning(lcOrloOpenSsl) << "cannot use libcrypto:" << s.error;                                      \
        return false;                                                                                        \
    }
    ORLO_OPENSSL_FUNCTIONS(ORLO_OPENSSL_RESOLVE)
#undef ORLO_OPENSSL_RESOLVE
    s.functions = f;
    return true;
}

std::once_flag g_once;
std::atomic_bool g_loaded{false};

} // namespace

bool OrloOpenSslLibrary::load() {
    // Concurrent first callers wait here until loadOnce() returns. A failure is kept too and is
    // not tried again.
    std::call_once(g_once, [] { g_loaded = loadOnce(); });
    return g_loaded;
}

QString OrloOpenSslLibrary::errorString() {
    return g_loaded ? QString() : state().error;
}

const OrloOpenSslLibrary::Functions &OrloOpenSslLibrary::functions() {
    return state().functions;
}
