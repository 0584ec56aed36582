#pragma once

#include <QLibrary>
#include <QList>
#include <QString>

#include <memory>
#include <mutex>

// A shared library the program loads on first use and keeps until it ends: its functions may be called
// from any thread at any time later, so nothing unloads it. Every one stays listed here, so that it is
// still reachable at exit and the leak check of the sanitizer runs sees it was kept on purpose.
class OrloKeptLibrary {
public:
    // The library of that name and major version (none when negative), loaded; null, with *error set
    // when error is given, when it cannot be loaded.
    static QLibrary *load(const QString &name, int majorVersion = -1, QString *error = nullptr) {
        auto library = std::make_unique<QLibrary>(name, majorVersion);
        if (!library->load()) {
            if (error) {
                *error = library->errorString();
            }
            return nullptr;
        }
        static std::mutex mutex;
        // Never destroyed: a library's functions may still be running on another thread at exit.
        static auto *kept = new QList<QLibrary *>;
        const std::lock_guard lock(mutex);
        kept->append(library.get());
        return library.release();
    }
};
