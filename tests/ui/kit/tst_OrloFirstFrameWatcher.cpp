// The first frame of a window as the threaded render loop reports it: from its render thread. The chat
// screen starts the link and its glass on it; a swap still on its way when the screen goes must leave
// nothing behind (the sanitizer build's leak check sees what would).

#include "StoreRig.h"
#include "ViewDriver.h"

#include "store/OrloAppStore.h"
#include "ui/kit/OrloFirstFrameWatcher.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

// What the render thread does after each frame it draws.
void swapOnAnotherThread(QQuickWindow *window, int frames = 1) {
    std::thread([window, frames] {
        for (int i = 0; i < frames; ++i) {
            emit window->frameSwapped();
        }
    }).join();
}

} // namespace

class tst_OrloFirstFrameWatcher : public QObject {
    Q_OBJECT

    // The chat screen made in a window that is never shown, so that no frame but the ones this test
    // swaps reaches it.
    struct ChatInHiddenWindow {
        std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
        std::unique_ptr<QQmlComponent> component;
        std::unique_ptr<QQuickItem> view;

        bool make(ViewDriver &d, OrloAppStore &store) {
            component = std::make_unique<QQmlComponent>(d.engine());
            component->setData("import QtQuick\nimport Ovalin\nContentView {}\n",
                               QUrl(QStringLiteral("qrc:/FirstFrame/Host.qml")));
            QObject *obj = component->beginCreate(d.engine()->rootContext());
            if (!obj) {
                return false;
            }
            component->setInitialProperties(obj,
                                            {{QStringLiteral("store"), QVariant::fromValue(&store)},
                                             {QStringLiteral("palette"), QVariant::fromValue(d.palette())},
                                             {QStringLiteral("lang"), d.lang()}});
            QQmlEngine::setObjectOwnership(obj, QQmlEngine::CppOwnership);
            view.reset(qobject_cast<QQuickItem *>(obj));
            if (!view) {
                delete obj;
                return false;
            }
            // In its window before it completes, as the program's own window declares it.
            view->setParentItem(window->contentItem());
            component->completeCreate();
            view->setSize(QSizeF(430, 932));
            return true;
        }
    };

private slots:
    // Shown once this thread runs, once however many frames came, and it stays so.
    void swapFromRenderThread() {
        QQuickWindow window;
        OrloFirstFrameWatcher watcher;
        QSignalSpy shown(&watcher, &OrloFirstFrameWatcher::shownChanged);
        watcher.setWindow(&window);
        swapOnAnotherThread(&window, 3);
        QVERIFY(!watcher.isShown());
        QTRY_VERIFY(watcher.isShown());
        QCoreApplication::processEvents();
        QCOMPARE(shown.count(), 1);

        QQuickWindow other;
        watcher.setWindow(&other);
        swapOnAnotherThread(&other);
        QCoreApplication::processEvents();
        QVERIFY(watcher.isShown());
        QCOMPARE(shown.count(), 1);
    }

    // Before its first frame, the chat screen holds the link; the render thread's swap starts it.
    void chatScreenStartsOnTheRenderThreadsSwap() {
        StoreRig rig({.connect = false});
        ViewDriver d(&rig.store());
        QVERIFY2(d.loadSource("import QtQuick\nItem {}\n"), qPrintable(d.errors()));
        ChatInHiddenWindow chat;
        QVERIFY2(chat.make(d, rig.store()), qPrintable(chat.component->errorString()));
        QCoreApplication::processEvents();
        QVERIFY(!chat.view->property("firstFrameShown").toBool());
        QVERIFY(!rig.store().isStarted);

        swapOnAnotherThread(chat.window.get());
        QTRY_VERIFY(chat.view->property("firstFrameShown").toBool());
        QVERIFY(rig.store().isStarted);
    }

    // The screen and its window go while swaps are on their way: nothing is called on them afterwards,
    // and nothing is left behind.
    void screenGoesWhileSwapsAreQueued() {
        StoreRig rig({.connect = false});
        ViewDriver d(&rig.store());
        QVERIFY2(d.loadSource("import QtQuick\nItem {}\n"), qPrintable(d.errors()));
        {
            ChatInHiddenWindow chat;
            QVERIFY2(chat.make(d, rig.store()), qPrintable(chat.component->errorString()));
            swapOnAnotherThread(chat.window.get(), 2);
            chat.view.reset();
            chat.window.reset();
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!rig.store().isStarted);
    }
};

QTEST_MAIN(tst_OrloFirstFrameWatcher)
#include "tst_OrloFirstFrameWatcher.moc"
