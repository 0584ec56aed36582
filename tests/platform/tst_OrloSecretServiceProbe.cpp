// The keyring lock probe where the session bus cannot be reached: it answers "not locked" (so a read
// stays "not found"), asynchronously, and never calls back an asker that is gone. A locked keyring on
// a real bus is tst_OrloLockedKeyring's.
#include "platform/OrloSecretServiceProbe.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

class tst_OrloSecretServiceProbe : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // A bus address with nothing listening, and no display to start a bus for.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir.filePath(QStringLiteral("no-bus")).toUtf8());
        qunsetenv("DISPLAY");
    }

    void unreachableBusIsNotLocked() {
        QObject asker;
        std::optional<bool> answer;
        OrloSecretServiceProbe::askWhetherLocked(&asker, QStringLiteral("Ovalin"),
                                                 QStringLiteral("ovalin_auth_token"),
                                                 [&answer](bool locked) { answer = locked; });
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
        QCOMPARE(*answer, false);
    }

    void goneAskerIsNotCalled() {
        auto asker = std::make_unique<QObject>();
        int calls = 0;
        OrloSecretServiceProbe::askWhetherLocked(asker.get(), QStringLiteral("Ovalin"),
                                                 QStringLiteral("ovalin_auth_token"),
                                                 [&calls](bool) { ++calls; });
        asker.reset();
        // Both fail at once; the first one has had its turn once the later one is answered, and a
        // little time is left for stragglers.
        QObject other;
        bool answered = false;
        OrloSecretServiceProbe::askWhetherLocked(&other, QStringLiteral("Ovalin"),
                                                 QStringLiteral("ovalin_auth_token"),
                                                 [&answered](bool) { answered = true; });
        QTRY_VERIFY_WITH_TIMEOUT(answered, 10000);
        QTest::qWait(200);
        QCOMPARE(calls, 0);
    }
};

QTEST_GUILESS_MAIN(tst_OrloSecretServiceProbe)
#include "tst_OrloSecretServiceProbe.moc"
