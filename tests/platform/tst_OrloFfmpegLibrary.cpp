// FFmpeg is loaded when video is first needed, not with the chat screen: the screen with photos, files
// and spoken replies shown leaves it unloaded; the first thumbnail loads it, with every function the
// program calls.

#include "StoreRig.h"
#include "ViewDriver.h"

// The table itself is looked at, not called through.
#define ORLO_FFMPEG_NO_REDIRECT
#include "platform/OrloFfmpegLibrary.h"
#include "store/conversation/OrloVideoHelper.h"
#include "store/OrloAppStore.h"

#include <QTemporaryDir>
#include <QtTest>

class tst_OrloFfmpegLibrary : public QObject {
    Q_OBJECT

private slots:
    // First: nothing before it may have asked for FFmpeg.
    void theChatScreenDoesNotLoadIt() {
        QVERIFY(!OrloFfmpegLibrary::isLoaded());
        StoreRig rig({.media = true});
        QVERIFY(rig.ready());
        QVERIFY(rig.openConversation(QStringLiteral("media")));
        ViewDriver d(&rig.store());
        QVERIFY2(d.load(QStringLiteral("ContentView"), {}, QSize(430, 932)), qPrintable(d.errors()));
        QTRY_VERIFY(d.find(QStringLiteral("messageFeed")));
        d.wait(300);
        QVERIFY(!OrloFfmpegLibrary::isLoaded());
    }

    void theFirstThumbnailLoadsIt() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("not-a-video.mp4"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("plain text, not a video");
        f.close();
        // Not a video: no picture, and no crash on the way.
        QVERIFY(OrloVideoHelper::generateThumbnail(QUrl::fromLocalFile(path)).isNull());
        QVERIFY2(OrloFfmpegLibrary::isLoaded(), qPrintable(OrloFfmpegLibrary::errorString()));
        const OrloFfmpegLibrary::Functions &fns = OrloFfmpegLibrary::functions();
#define ORLO_CHECK_RESOLVED(name) QVERIFY2(fns.name != nullptr, #name);
        ORLO_FFMPEG_FUNCTIONS(ORLO_CHECK_RESOLVED)
#undef ORLO_CHECK_RESOLVED
    }
};

QTEST_MAIN(tst_OrloFfmpegLibrary)
#include "tst_OrloFfmpegLibrary.moc"
