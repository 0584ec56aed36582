/*
 * Debounces heap trims through one timer shared by all callers, so a burst of requests ends in a
 * single malloc_trim.
 */
#include "OrloMemoryTrim.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void OrloMemoryTrim::soon() {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        return;
    }
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(app);
        timer->setSingleShot(true);
        timer->setInterval(kSettleMs);
        QObject::connect(timer, &QTimer::timeout, [] { now(); });
    }
    // Starting a running timer restarts it: calls at 0 and 600 ms give one trim at 1600 ms.
    timer->start();
}

bool OrloMemoryTrim::now() {
#if defined(__GLIBC__)
    malloc_trim(0);
    return true;
#else
    return false;
#endif
}
