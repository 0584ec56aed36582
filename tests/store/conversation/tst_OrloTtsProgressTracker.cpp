/*
 * Pins down when the progress tracker emits its change signals. update takes a clip id, a progress
 * value and a playing flag; id and flag are signalled on a change, while progress is clamped to
 * 0..1 and small steps are dropped. reset returns all three to rest and signals just those that
 * differ.
 */
#include "store/conversation/OrloTtsProgressTracker.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

class tst_OrloTtsProgressTracker : public QObject {
    Q_OBJECT

private slots:
    void startsAtRest() {
        OrloTtsProgressTracker t;
        QCOMPARE(t.activeTtsId(), qint64(0));
        QCOMPARE(t.progress(), 0.0);
        QCOMPARE(t.isPlaying(), false);
    }

    void progressStep_data() {
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("next");
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("published");
        // Steps of 0.002 are dropped in both directions and 0.004 is published, so the threshold
        // lies between them. A dropped step keeps the old value.
        QTest::newRow("too small a step") << 0.498 << 0.5 << 0.498 << false;
        QTest::newRow("a step of 0.01") << 0.49 << 0.5 << 0.5 << true;
        QTest::newRow("exactly the step") << 0.5 << 0.504 << 0.504 << true;
        QTest::newRow("backwards too little") << 0.5 << 0.498 << 0.5 << false;
        QTest::newRow("backwards enough") << 0.5 << 0.49 << 0.49 << true;
        QTest::newRow("above 1 is 1") << 0.5 << 1.2 << 1.0 << true;
        QTest::newRow("negative is 0") << 0.5 << -0.3 << 0.0 << true;
        // NaN compares false with any number, so clamping has to handle it explicitly to arrive at
        // 0.
        QTest::newRow("nan is 0") << 0.5 << std::numeric_limits<double>::quiet_NaN() << 0.0 << true;
        // The end values bypass the step filter: exactly 1 or 0 is published even when unchanged,
        // while 0.999 after 0.998 is not.
        QTest::newRow("1 again is written") << 1.0 << 1.0 << 1.0 << true;
        QTest::newRow("0 again is written") << 0.0 << 0.0 << 0.0 << true;
        QTest::newRow("near 1 but not 1") << 0.998 << 0.999 << 0.998 << false;
        QTest::newRow("near 0 but not 0") << 0.0 << 0.002 << 0.0 << false;
    }
    void progressStep() {
        QFETCH(double, before);
        QFETCH(double, next);
        QFETCH(double, expected);
        QFETCH(bool, published);
        OrloTtsProgressTracker t;
        // The spies are attached after this call, so they count the second update alone.
        t.update(7, before, true);
        QSignalSpy progress(&t, &OrloTtsProgressTracker::progressChanged);
        QSignalSpy id(&t, &OrloTtsProgressTracker::activeTtsIdChanged);
        QSignalSpy playing(&t, &OrloTtsProgressTracker::isPlayingChanged);
        t.update(7, next, true);
        QCOMPARE(t.progress(), expected);
        QCOMPARE(progress.count() > 0, published);
        QCOMPARE(id.count(), 0);      // same clip
        QCOMPARE(playing.count(), 0); // same flag
    }

    void idAndFlagOnlyOnChange() {
        OrloTtsProgressTracker t;
        QSignalSpy id(&t, &OrloTtsProgressTracker::activeTtsIdChanged);
        QSignalSpy playing(&t, &OrloTtsProgressTracker::isPlayingChanged);
        t.update(3, 0.2, true);
        QCOMPARE(id.count(), 1);
        QCOMPARE(playing.count(), 1);
        t.update(3, 0.3, true);
        QCOMPARE(id.count(), 1);
        QCOMPARE(playing.count(), 1);
        // From rest, the first call changed id and flag, the second neither, and this one changes
        // both again, hence counts of 1, 1 and 2.
        t.update(4, 0.3, false);
        QCOMPARE(t.activeTtsId(), qint64(4));
        QCOMPARE(t.isPlaying(), false);
        QCOMPARE(id.count(), 2);
        QCOMPARE(playing.count(), 2);
    }

    void resetAtRestIsSilent() {
        OrloTtsProgressTracker t;
        QSignalSpy id(&t, &OrloTtsProgressTracker::activeTtsIdChanged);
        QSignalSpy progress(&t, &OrloTtsProgressTracker::progressChanged);
        QSignalSpy playing(&t, &OrloTtsProgressTracker::isPlayingChanged);
        t.reset();
        QCOMPARE(id.count() + progress.count() + playing.count(), 0);
    }

    void resetWritesOnlyWhatDiffers() {
        OrloTtsProgressTracker t;
        t.update(9, 0.0, true); // progress already 0
        QSignalSpy id(&t, &OrloTtsProgressTracker::activeTtsIdChanged);
        QSignalSpy progress(&t, &OrloTtsProgressTracker::progressChanged);
        QSignalSpy playing(&t, &OrloTtsProgressTracker::isPlayingChanged);
        t.reset();
        QCOMPARE(id.count(), 1);
        // Unlike update, which publishes a repeated 0, reset stays silent on progress that is
        // already 0.
        QCOMPARE(progress.count(), 0);
        QCOMPARE(playing.count(), 1);
        QCOMPARE(t.activeTtsId(), qint64(0));
        QCOMPARE(t.isPlaying(), false);
    }
};

QTEST_GUILESS_MAIN(tst_OrloTtsProgressTracker)
#include "tst_OrloTtsProgressTracker.moc"
