// The store rig with its fake PC on the test's thread and on a thread of its own: the store connects,
// opens a conversation and takes a pushed message the same way, and the rig ends cleanly.

#include "StoreRig.h"

#include "store/OrloAppStore.h"

#include <QtTest>

class tst_StoreRig : public QObject {
    Q_OBJECT
private slots:
    void opensAndFollowsPushes_data();
    void opensAndFollowsPushes();
};

void tst_StoreRig::opensAndFollowsPushes_data() {
    QTest::addColumn<bool>("pcThread");
    QTest::newRow("fake PC on the test's thread") << false;
    QTest::newRow("fake PC on its own thread") << true;
}

void tst_StoreRig::opensAndFollowsPushes() {
    QFETCH(bool, pcThread);
    StoreRig rig({.replyDelayMs = 0, .pcThread = pcThread});
    QVERIFY(rig.ready());
    // onPc() runs where the fake PC lives.
    QThread *const mine = QThread::currentThread();
    QCOMPARE(rig.onPc([&] { return rig.pc().thread() == QThread::currentThread(); }), true);
    QCOMPARE(rig.onPc([&] { return QThread::currentThread() != mine; }), pcThread);

    rig.onPc([&] { rig.conversation().seedLongConversation(1200); });
    QVERIFY(rig.reloadConversations());
    QVERIFY(rig.openConversation(QStringLiteral("long"), 10000));
    QCOMPARE(rig.store().messages().size(), 1200);

    FakePcConversation::MessageSeed seed;
    seed.text = QStringLiteral("One more reply.");
    rig.onPc([&] { rig.conversation().appendMessage(QStringLiteral("long"), seed); });
    QTRY_VERIFY_WITH_TIMEOUT(
        rig.store().messages().size() == 1201 && rig.store().messages().constLast().text == seed.text, 10000);
    QCOMPARE(rig.onPc([&] { return rig.conversation().messageCount(QStringLiteral("long")); }), 1201);
}

QTEST_MAIN(tst_StoreRig)
#include "tst_StoreRig.moc"
