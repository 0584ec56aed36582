// The QR camera: its one capture thread, the torch rules, what a frame reports and which frames are
// dropped, with the fake camera; the desktop camera and the QR reader on real pictures.

#include "QrTestImage.h"

#include "platform/OrloCameraCapture.h"
#include "platform/OrloFakeCameraCapture.h"
#include "platform/OrloQtCameraCapture.h"
#include "ui/media/QrCameraCaptureCoordinator.h"
#include "ui/media/QrImageDetector.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QSemaphore>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

// The fake camera is shared between the test and the factory, so its log of calls can still be
// read after the coordinator is gone. The work happens on the capture thread, so effects are
// awaited with spies or polling and not expected when a call returns.
class tst_QrCameraCaptureCoordinator : public QObject {
    Q_OBJECT
private slots:
    void readerFindsCodes_data();
    void readerFindsCodes();
    void firstReportableCode_data();
    void firstReportableCode();
    void everythingRunsOnTheCaptureThread();
    void withoutCameraNoTorchAndNoStart();
    void torchRules();
    void framesReportTheirCodeEveryTime();
    void framesDuringADecodeAreDropped();
    void teardownPutsTheTorchOutBeforeStopping();
    void desktopCameraMatchesTheMachine();
};

void tst_QrCameraCaptureCoordinator::readerFindsCodes_data() {
    QTest::addColumn<QImage>("picture");
    QTest::addColumn<QStringList>("expected");
    const QString link = QStringLiteral("ovalin://pair?app=ovalin&lan=127.0.0.1&tok=abc");
    QTest::newRow("upright") << QrTestImage::frame(link) << QStringList{link};
    QTest::newRow("turned 90") << QrTestImage::frame(link, {640, 640}, 90) << QStringList{link};
    QTest::newRow("upside down") << QrTestImage::frame(link, {640, 640}, 180) << QStringList{link};
    QTest::newRow("blanks kept") << QrTestImage::frame(QStringLiteral("  padded \n"))
                                 << QStringList{"  padded \n"};
    QTest::newRow("non-latin text") << QrTestImage::frame(QStringLiteral("ペアリング 配对"))
                                    << QStringList{"ペアリング 配对"};
    QTest::newRow("no code") << QImage(QSize(320, 240), QImage::Format_RGB32) << QStringList{};
    // A null picture has to give an empty list, just like a picture without a code.
    QTest::newRow("empty picture") << QImage() << QStringList{};
    // A code drawn on a transparent background: transparent counts as white.
    QImage transparent(QrTestImage::code(QStringLiteral("alpha")).size(), QImage::Format_ARGB32);
    {
        const QImage code = QrTestImage::code(QStringLiteral("alpha"));
        // Black modules become opaque black and everything else becomes black with alpha 0. A
        // reader that ignored alpha would see a wholly black picture, so this row passes only if
        // transparency is laid over white first.
        for (int y = 0; y < code.height(); ++y)
            for (int x = 0; x < code.width(); ++x)
                transparent.setPixel(
                    x, y, code.pixel(x, y) == qRgb(0, 0, 0) ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0));
    }
    QTest::newRow("transparent background") << transparent << QStringList{"alpha"};
}

void tst_QrCameraCaptureCoordinator::readerFindsCodes() {
    QFETCH(QImage, picture);
    QFETCH(QStringList, expected);
    QCOMPARE(QrImageDetector::readQrTexts(picture), expected);
}

void tst_QrCameraCaptureCoordinator::firstReportableCode_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("reported");
    // Texts made only of whitespace are skipped, and the first other one is returned exactly as it
    // was read, with its own blanks.
    QTest::newRow("none") << QStringList{} << QString() << false;
    QTest::newRow("only blanks") << QStringList{"", "  ", "\n\t"} << QString() << false;
    QTest::newRow("blank before good") << QStringList{" ", "good", "later"} << QStringLiteral("good") << true;
    QTest::newRow("untrimmed") << QStringList{"  code \n"} << QStringLiteral("  code \n") << true;
}

void tst_QrCameraCaptureCoordinator::firstReportableCode() {
    QFETCH(QStringList, texts);
    QFETCH(QString, expected);
    QFETCH(bool, reported);
    const std::optional<QString> code = QrCameraCaptureCoordinator::firstReportableCode(texts);
    QCOMPARE(code.has_value(), reported);
    // Reading the value of an empty optional is undefined, so the text is compared only when one
    // is expected.
    if (reported)
        QCOMPARE(*code, expected);
}

void tst_QrCameraCaptureCoordinator::everythingRunsOnTheCaptureThread() {
    auto fake = std::make_shared<OrloFakeCameraCapture>();
    {
        QrCameraCaptureCoordinator coordinator(OrloFakeCameraCapture::factoryFor(fake), nullptr);
        // Created before the start, because the signal can come at any moment after it.
        QSignalSpy torch(&coordinator, &QrCameraCaptureCoordinator::torchAvailability);
        coordinator.startCapture();
        QVERIFY(torch.wait(3000));
        QCOMPARE(torch.first().first().toBool(), true);
        coordinator.setTorch(true);
        // Waited for before stopping, so that the torch is surely lit and stopCapture() has
        // something to put out.
        QTRY_VERIFY(fake->torchLit());
        coordinator.stopCapture();
        QTRY_VERIFY(!fake->isRunning());
    }
    // The coordinator was destroyed at the end of the block, after stopCapture(). The exact list
    // shows that destruction added no second torch:off or stop.
    QTRY_COMPARE(fake->calls(), (QStringList{"configure", "start", "torch:on", "torch:off", "stop"}));
    // Every call has to carry the name of the capture thread, including those made while stopping.
    for (const QString &thread : fake->callThreads())
        QCOMPARE(thread, QString::fromLatin1(QrCameraCaptureCoordinator::kQueueName));
}

void tst_QrCameraCaptureCoordinator::withoutCameraNoTorchAndNoStart() {
    auto fake = std::make_shared<OrloFakeCameraCapture>(/*hasCamera=*/false);
    QrCameraCaptureCoordinator coordinator(OrloFakeCameraCapture::factoryFor(fake), nullptr);
    QSignalSpy torch(&coordinator, &QrCameraCaptureCoordinator::torchAvailability);
    coordinator.startCapture();
    QVERIFY(torch.wait(3000));
    QCOMPARE(torch.first().first().toBool(), false);
    coordinator.setTorch(true);
    coordinator.startCapture(); // configuration is tried once per start; it fails again
    // One answer for each start: a failed configuration is reported as no torch and does not block
    // another attempt.
    QTRY_COMPARE(torch.size(), 2);
    QCOMPARE(fake->calls().count(QStringLiteral("start")), 0);
    QVERIFY(!fake->pushFrame(QrTestImage::frame(QStringLiteral("x"))));

    // A camera without a torch reports so, and torch requests never reach it.
    auto dark = std::make_shared<OrloFakeCameraCapture>(true, /*hasTorch=*/false);
    QrCameraCaptureCoordinator second(OrloFakeCameraCapture::factoryFor(dark), nullptr);
    QSignalSpy torch2(&second, &QrCameraCaptureCoordinator::torchAvailability);
    second.startCapture();
    QVERIFY(torch2.wait(3000));
    QCOMPARE(torch2.first().first().toBool(), false);
    second.setTorch(true);
    QTRY_VERIFY(dark->isRunning());
    // There is no signal for something that must not happen, so a wrongly posted torch call gets
    // 50 ms to show up.
    QTest::qWait(50);
    QCOMPARE(dark->calls().filter(QStringLiteral("torch")), QStringList{});
}

void tst_QrCameraCaptureCoordinator::torchRules() {
    auto fake = std::make_shared<OrloFakeCameraCapture>();
    QrCameraCaptureCoordinator coordinator(OrloFakeCameraCapture::factoryFor(fake), nullptr);
    // The first "off" is the state it already has: nothing is posted.
    coordinator.setTorch(false);
    // Wanted before the camera is configured: lit once configuration ran.
    coordinator.startCapture();
    // Called right after the start, without waiting for configuration. The wish has to be
    // remembered until the camera can fulfil it.
    coordinator.setTorch(true);
    QTRY_VERIFY(fake->torchLit());
    // The same value twice touches the camera once.
    coordinator.setTorch(true);
    coordinator.setTorch(false);
    coordinator.setTorch(false);
    QTRY_VERIFY(!fake->torchLit());
    QTest::qWait(50);
    // Five setTorch() calls leave only two entries, one for each real change.
    QCOMPARE(fake->calls(), (QStringList{"configure", "start", "torch:on", "torch:off"}));
    QCOMPARE(coordinator.lastTorchState(), false);
}

void tst_QrCameraCaptureCoordinator::framesReportTheirCodeEveryTime() {
    auto fake = std::make_shared<OrloFakeCameraCapture>();
    QrCameraCaptureCoordinator coordinator(OrloFakeCameraCapture::factoryFor(fake), nullptr);
    QSignalSpy codes(&coordinator, &QrCameraCaptureCoordinator::scannedCode);
    QSignalSpy preview(&coordinator, &QrCameraCaptureCoordinator::previewFrame);
    coordinator.startCapture();
    QTRY_VERIFY(fake->isRunning());

    // The blanks at both ends show whether the text is trimmed on its way through.
    const QString text = QStringLiteral(" ovalin://pair?app=ovalin&lan=127.0.0.1&tok=t ");
    const QImage picture = QrTestImage::frame(text);
    for (int i = 0; i < 3; ++i) {
        QVERIFY(fake->pushFrame(picture));
        QTRY_COMPARE(codes.size(), i + 1); // one at a time, so none is dropped here
    }
    for (const QList<QVariant> &call : codes)
        QCOMPARE(call.first().toString(), text); // as encoded, not trimmed, not de-duplicated
    // The number of previews is left open; what counts is that they come, and in the full size of
    // the frame.
    QVERIFY(!preview.isEmpty());
    QCOMPARE(preview.last().first().value<QImage>().size(), picture.size());

    // A frame without a code reports nothing.
    QVERIFY(fake->pushFrame(QImage(QSize(320, 240), QImage::Format_RGB32)));
    // Gives a wrong report 100 ms to arrive before the count is compared.
    QTest::qWait(100);
    QCOMPARE(codes.size(), 3);
}

void tst_QrCameraCaptureCoordinator::framesDuringADecodeAreDropped() {
    auto fake = std::make_shared<OrloFakeCameraCapture>();
    // The semaphores and the counter are declared ahead of the coordinator, so they are destroyed
    // after it. The decoder holds references to them and may run until the coordinator is gone.
    QSemaphore entered;
    QSemaphore release;
    // Atomic because the decoder counts on another thread while the test reads the number here.
    std::atomic<int> decoded{0};
    QrCameraCaptureCoordinator coordinator(
        OrloFakeCameraCapture::factoryFor(fake),
        [&](const QImage &frame) {
            // The decoder blocks here while the test goes on pushing frames, which keeps one
            // decode open for as long as the test needs. The text it returns is the frame's tag,
            // so no real code has to be drawn.
            ++decoded;
            entered.release();
            release.acquire();
            return QStringList{frame.text(QStringLiteral("id"))};
        },
        nullptr);
    QSignalSpy codes(&coordinator, &QrCameraCaptureCoordinator::scannedCode);
    coordinator.startCapture();
    QTRY_VERIFY(fake->isRunning());

    // The tag travels inside the image as its text metadata, so a report can be traced back to its
    // frame.
    auto tagged = [](const QString &id) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.setText(QStringLiteral("id"), id);
        return image;
    };
    QVERIFY(fake->pushFrame(tagged(QStringLiteral("first"))));
    // Only when the decoder has the first frame is it certain that the next two arrive during a
    // decode.
    QVERIFY(entered.tryAcquire(1, 3000));
    // pushFrame() still returns true, since the camera hands the frame over; it is the coordinator
    // that drops it.
    QVERIFY(fake->pushFrame(tagged(QStringLiteral("second"))));
    QVERIFY(fake->pushFrame(tagged(QStringLiteral("third"))));
    release.release();
    QTRY_COMPARE(codes.size(), 1);
    QCOMPARE(codes.first().first().toString(), QStringLiteral("first"));

    // Once the decode is over (the code is reported after it), the next frame is read again.
    QVERIFY(fake->pushFrame(tagged(QStringLiteral("fourth"))));
    QVERIFY(entered.tryAcquire(1, 3000));
    release.release();
    QTRY_COMPARE(codes.size(), 2);
    QCOMPARE(codes.last().first().toString(), QStringLiteral("fourth"));
    // Four frames were pushed and two decoded. The second and third were not queued for later
    // either.
    QCOMPARE(decoded.load(), 2);
}

void tst_QrCameraCaptureCoordinator::teardownPutsTheTorchOutBeforeStopping() {
    auto fake = std::make_shared<OrloFakeCameraCapture>();
    {
        QrCameraCaptureCoordinator coordinator(OrloFakeCameraCapture::factoryFor(fake), nullptr);
        coordinator.startCapture();
        // stopCapture() is not called in this test, so the destructor alone has to put the torch
        // out and then stop the camera.
        coordinator.setTorch(true);
        QTRY_VERIFY(fake->torchLit());
    }
    QTRY_VERIFY(!fake->isRunning());
    QCOMPARE(fake->calls(), (QStringList{"configure", "start", "torch:on", "torch:off", "stop"}));
    QVERIFY(!fake->torchLit());
    // The camera is let go on its thread once the last work ran.
    QTRY_COMPARE(fake.use_count(), 1L);
}

void tst_QrCameraCaptureCoordinator::desktopCameraMatchesTheMachine() {
    // The real layer through the default factory: it opens a camera exactly when the machine has one.
    const bool hasCamera = !QMediaDevices::videoInputs().isEmpty();
    if (hasCamera)
        QSKIP("this machine has a camera; the test only checks the camera-less case");
    // Clears any factory that was set, so that the coordinator built next opens the real desktop
    // camera.
    OrloCameraCapture::setFactory(nullptr);
    QrCameraCaptureCoordinator coordinator;
    QSignalSpy torch(&coordinator, &QrCameraCaptureCoordinator::torchAvailability);
    coordinator.startCapture();
    QVERIFY(torch.wait(5000));
    QCOMPARE(torch.first().first().toBool(), false);

    // The same camera-less answers, asked of the desktop camera directly: configuring fails, and
    // after that it has no torch and is not running.
    OrloQtCameraCapture direct;
    QVERIFY(!direct.configure([](const QImage &) {}));
    QVERIFY(!direct.hasTorch());
    QVERIFY(!direct.isRunning());
}

QTEST_MAIN(tst_QrCameraCaptureCoordinator)
#include "tst_QrCameraCaptureCoordinator.moc"
