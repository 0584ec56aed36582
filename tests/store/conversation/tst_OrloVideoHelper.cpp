/*
 * Checks the video helper with small clips that the ffmpeg program generates once in initTestCase,
 * then reads the results back through libavformat, a small MP4 box walker and colour sampling. The
 * clips share one temporary folder, while the helper's uploads land in a private folder under a
 * redirected cache, so the cache variable has to be set before the helper runs. cleanup() empties
 * the uploads after each test, which lets the failure and cancel tests demand an empty folder. The
 * tests of text, presets and frame sizes need no clip; those that use a generated one skip
 * themselves without ffmpeg.
 */
#include "platform/OrloPrivateTempDir.h"
#include "store/conversation/OrloVideoHelper.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

using namespace OrloVideoHelper;

namespace {

// What libavformat reports about a file. With several streams of one kind the last one wins, and a
// codec name stays empty when the file has no such stream, which is how clipWithoutAudio
// recognises a silent result.
struct Probe {
    bool ok = false;
    QString videoCodec;
    QString audioCodec;
    QSize size;
    double rotation = 0; // as stored in the display matrix, 0 without one
    bool hasMatrix = false;
};

// Returns a Probe with ok still false when the file can't be opened or its streams can't be read,
// so callers check ok before they trust the other fields.
Probe probe(const QString &path) {
    Probe p;
    AVFormatContext *fmt = nullptr;
    // On failure avformat_open_input frees the context itself, so the early return has nothing to
    // close. After a success every path runs through avformat_close_input below.
    if (avformat_open_input(&fmt, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return p;
    if (avformat_find_stream_info(fmt, nullptr) >= 0) {
        p.ok = true;
        for (unsigned i = 0; i < fmt->nb_streams; ++i) {
            const AVStream *st = fmt->streams[i];
            const QString name = QString::fromLatin1(avcodec_get_name(st->codecpar->codec_id));
            if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
                p.videoCodec = name;
                // The stored frame size, before any display matrix is applied: a 320x240 clip that
                // plays as 240x320 still reports 320x240 here.
                p.size = QSize(st->codecpar->width, st->codecpar->height);
                size_t sz = 0;
                const uint8_t *m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &sz);
                // A display matrix is nine 32-bit integers, 9 * 4 = 36 bytes. Shorter side data
                // would make the rotation call read past its end.
                if (m && sz >= 36) {
                    p.hasMatrix = true;
                    p.rotation = av_display_rotation_get(reinterpret_cast<const int32_t *>(m));
                }
            } else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                p.audioCodec = name;
            }
        }
    }
    avformat_close_input(&fmt);
    return p;
}

// Top-level MP4 boxes in file order.
QStringList topLevelBoxes(const QString &path) {
    // An MP4 box begins with a 4-byte big-endian length and a 4-byte type, and the length counts
    // this header too. The walk therefore hops from header to header without reading contents: a
    // 32-byte ftyp at 0 puts the next header at 32. A file that can't be opened gives an empty
    // list.
    QFile f(path);
    QStringList out;
    if (!f.open(QIODevice::ReadOnly))
        return out;
    qint64 pos = 0;
    const qint64 size = f.size();
    while (pos + 8 <= size) {
        f.seek(pos);
        // 16 bytes also cover the 64-bit length that can follow the type. Near the end of the file
        // fewer come back, and 8 are enough for the short form.
        const QByteArray h = f.read(16);
        if (h.size() < 8)
            break;
        quint64 len = (quint8(h[0]) << 24) | (quint8(h[1]) << 16) | (quint8(h[2]) << 8) | quint8(h[3]);
        out << QString::fromLatin1(h.mid(4, 4));
        // Length 1 says that the real length is the 64-bit number in bytes 8 to 15. Length 0 says
        // that the box reaches to the end of the file, so nothing can follow it and the walk
        // stops.
        if (len == 1 && h.size() >= 16) {
            len = 0;
            for (int i = 8; i < 16; ++i)
                len = (len << 8) | quint8(h[i]);
        } else if (len == 0) {
            break;
        }
        // A box can't be shorter than its own header. Without this stop a 64-bit length of 0 would
        // leave pos where it is and the loop would never end.
        if (len < 8)
            break;
        pos += qint64(len);
    }
    return out;
}

// Mean colour of a small square around (x, y), given as fractions of the image size.
QColor sample(const QImage &img, double fx, double fy) {
    // Scaling by size minus one keeps the fraction 1.0 on the last pixel. In a picture 240 high,
    // fy = 0.05 gives int(0.05 * 239) = 11, and the square covers rows 9 to 13.
    const int cx = int(fx * (img.width() - 1));
    const int cy = int(fy * (img.height() - 1));
    long r = 0, g = 0, b = 0, n = 0;
    // The square is cut off at the picture's edges, so a corner averages 3x3 pixels instead of
    // 5x5, and n counts what was really added. The image needs at least one pixel, because n is
    // the divisor below.
    for (int y = std::max(0, cy - 2); y <= std::min(img.height() - 1, cy + 2); ++y) {
        for (int x = std::max(0, cx - 2); x <= std::min(img.width() - 1, cx + 2); ++x) {
            const QRgb c = img.pixel(x, y);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
            ++n;
        }
    }
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Wide thresholds, since lossy encoding and colour conversion shift the exact values. No colour
// passes both this and reddish(), and a half-and-half mix such as (128, 0, 128) passes neither.
bool bluish(const QColor &c) {
    return c.blue() > 150 && c.red() < 100;
}
bool reddish(const QColor &c) {
    return c.red() > 150 && c.blue() < 100;
}

} // namespace

// The clips are made once and read by many tests, so a test must not change them. Files that a
// test writes for itself, such as sized.bin or rotated_ref.png, have names of their own in the
// same folder.
class tst_OrloVideoHelper : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir; // our clips
    QTemporaryDir m_tmp; // the cache folder whose ovalin/tmp the helper writes to during this test
    // Asked for anew on each call and not stored, because the path has to reflect the cache folder
    // that initTestCase sets after this object has been constructed.
    QString privateTemp() const { return OrloPrivateTempDir::path(); }
    // Full path of the ffmpeg program, empty when none was found. The tests that need a generated
    // clip use the empty value as their reason to skip.
    QString m_ffmpeg;

    QString clip(const QString &name) const { return m_dir.filePath(name); }

    // True only when ffmpeg ran to a normal end with exit code 0. A program that can't be started
    // or needs more than 120 seconds makes waitForFinished fail, and the QProcess destructor then
    // kills what is still running. -y overwrites an existing output and -nostdin keeps ffmpeg from
    // waiting for a key.
    bool ffmpeg(const QStringList &args) {
        QProcess p;
        p.start(m_ffmpeg, QStringList{"-y", "-nostdin", "-loglevel", "error"} + args);
        if (!p.waitForFinished(120000))
            return false;
        // The exit code means something only after a normal exit, so a crash is ruled out first.
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // A red picture with a blue band along its top edge, so orientation can be seen.
    bool makeClip(const QString &out, const QString &size, const QString &seconds, const QStringList &audio) {
        // ih/4 makes the band a quarter of the height: rows 0 to 59 of a 240-row clip. The picture
        // is the same in every frame, so it doesn't matter which one a thumbnail is taken from.
        const QString video =
            QStringLiteral("color=c=red:s=%1:d=%2:r=25,drawbox=x=0:y=0:w=iw:h=ih/4:c=blue:t=fill")
                .arg(size, seconds);
        // ffmpeg applies options to the next file named after them, so both inputs must come
        // before the codec options, and the output name must come last. An empty audio list leaves
        // out the tone input and gives a clip with no audio stream.
        QStringList args{"-f", "lavfi", "-i", video};
        if (!audio.isEmpty())
            args << "-f"
                 << "lavfi"
                 << "-i" << QStringLiteral("sine=f=440:d=%1").arg(seconds);
        args << "-c:v"
             << "libx264"
             << "-preset"
             << "ultrafast"
             << "-pix_fmt"
             << "yuv420p";
        args << audio;
        if (!audio.isEmpty())
            args << "-shortest";
        args << out;
        return ffmpeg(args);
    }

    // Matches by the name prefix of the helper's uploads, so other temporary files in the folder
    // neither disturb the emptiness checks nor get removed by cleanup().
    QStringList uploadFilesInTemp() const {
        return QDir(privateTemp()).entryList({QStringLiteral("ovalin_upload_*")}, QDir::Files);
    }

    // Runs the asynchronous export to its end: waitFor spins an event loop until the coroutine
    // finishes. The results the tests tell apart are nothing for a missing source, the source URL
    // when no export was made, and a new file otherwise.
    static std::optional<QUrl> compress(const QString &path, bool highClarity, CancelFlag cancel = {}) {
        return QCoro::waitFor(compressVideoForUpload(QUrl::fromLocalFile(path), highClarity, cancel));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_tmp.isValid());
        // Has to come before the first call that resolves the private temp folder, or the uploads
        // would go to the real cache of whoever runs the tests.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_tmp.path()));
        // A missing ffmpeg is no failure here. A skip raised in initTestCase would skip the whole
        // class, including the arithmetic tests that need no clip.
        m_ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (m_ffmpeg.isEmpty())
            return;
        QVERIFY(makeClip(clip("plain.mp4"), "320x240", "2", {"-c:a", "aac"}));
        // Copies the streams without encoding, so the pixels remain 320x240 and just the rotation
        // is new. keepsRotation checks that it arrived as a display matrix before it relies on it.
        QVERIFY(ffmpeg(
            {"-i", clip("plain.mp4"), "-c", "copy", "-metadata:s:v:0", "rotate=90", clip("rotated.mp4")}));
        // PCM sound in a MOV container, so that an AAC track in the result proves that the audio
        // was encoded and not copied.
        QVERIFY(makeClip(clip("pcm.mov"), "320x240", "1", {"-c:a", "pcm_s16le"}));
        QVERIFY(makeClip(clip("wide.mp4"), "1600x900", "0.5", {"-c:a", "aac"}));
        QVERIFY(makeClip(clip("silent.mp4"), "1280x720", "0.5", {}));
        QFile text(clip("notes.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a video at all\n");
    }

    // Qt calls this after every test function and every data row, also after a failed one, so
    // leftovers of one test can't reach the next.
    void cleanup() {
        for (const QString &f : uploadFilesInTemp())
            QFile::remove(QDir(privateTemp()).filePath(f));
    }

    // The rows pin the edges: zero and negative sizes read "0 MB", anything from one byte up shows
    // at least 1 KB, 1536 bytes are 1.5 KB and round to 2, and the unit changes at exactly 1048576
    // bytes. One byte less still reads "1024 KB", and there is no unit above MB.
    void formatByteSize_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0 MB";
        QTest::newRow("negative") << qint64(-5) << "0 MB";
        QTest::newRow("one byte") << qint64(1) << "1 KB";
        QTest::newRow("100 bytes") << qint64(100) << "1 KB";
        QTest::newRow("1536 bytes") << qint64(1536) << "2 KB";
        QTest::newRow("just under 1 MB") << qint64(1048575) << "1024 KB";
        QTest::newRow("1 MB") << qint64(1048576) << "1.0 MB";
        QTest::newRow("1.5 MB") << qint64(1572864) << "1.5 MB";
        QTest::newRow("large") << qint64(5) * 1024 * 1048576 << "5120.0 MB";
    }
    void formatByteSize() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(OrloVideoHelper::formatByteSize(bytes), text);
        // A locale with a decimal comma changes nothing.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // setlocale returns a pointer to storage that its next call may overwrite, hence the copy
        // in saved before the locale is changed.
        const char *cBefore = setlocale(LC_NUMERIC, nullptr);
        const QByteArray saved = cBefore ? QByteArray(cBefore) : QByteArray("C");
        // Both Qt's default locale and the C locale are switched, since number formatting can go
        // through either. If the system has no German locale this call changes nothing, and the Qt
        // half still counts.
        setlocale(LC_NUMERIC, "de_DE.UTF-8");
        const QString german = OrloVideoHelper::formatByteSize(bytes);
        // Both locales are put back before the comparison, because a failing QCOMPARE returns at
        // once and would leave the German ones to later tests.
        setlocale(LC_NUMERIC, saved.constData());
        QLocale::setDefault(before);
        QCOMPARE(german, text);
    }

    void fileSize() {
        QCOMPARE(fileSizeBytes(QUrl::fromLocalFile(clip("missing.bin"))), qint64(0));
        QFile f(clip("sized.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(1234, 'x'));
        // Closing flushes the buffered bytes to disk. Until then the size read from the file
        // system could be too small.
        f.close();
        QCOMPARE(fileSizeBytes(QUrl::fromLocalFile(clip("sized.bin"))), qint64(1234));
    }

    // A preset is on offer when the source fills its box in either orientation. High clarity takes
    // 1080p if it is there, then 720p; normal stops at 720p. That is why 1600x900 gets 720p even
    // with high clarity, and why 320x240 falls through to medium.
    void ladder_data() {
        QTest::addColumn<QSize>("coded");
        QTest::addColumn<bool>("hasVideo");
        QTest::addColumn<bool>("highClarity");
        QTest::addColumn<int>("preset");
        const int p1080 = int(ExportPreset::Preset1920x1080);
        const int p720 = int(ExportPreset::Preset1280x720);
        const int medium = int(ExportPreset::MediumQuality);
        QTest::newRow("4K, high clarity") << QSize(3840, 2160) << true << true << p1080;
        QTest::newRow("4K, normal") << QSize(3840, 2160) << true << false << p720;
        QTest::newRow("4K portrait, high clarity") << QSize(2160, 3840) << true << true << p1080;
        QTest::newRow("1080p, high clarity") << QSize(1920, 1080) << true << true << p1080;
        QTest::newRow("720p, high clarity") << QSize(1280, 720) << true << true << p720;
        QTest::newRow("900p, high clarity") << QSize(1600, 900) << true << true << p720;
        QTest::newRow("small, high clarity") << QSize(320, 240) << true << true << medium;
        QTest::newRow("small, normal") << QSize(320, 240) << true << false << medium;
        QTest::newRow("no video, high clarity") << QSize() << false << true << medium;
        QTest::newRow("no video, normal") << QSize() << false << false << medium;
    }
    void ladder() {
        QFETCH(QSize, coded);
        QFETCH(bool, hasVideo);
        QFETCH(bool, highClarity);
        QFETCH(int, preset);
        // Without a video track there is no size to compare, so the list must be empty, and
        // choosePreset has to cope with that by answering medium.
        const auto compatible = compatiblePresets(hasVideo ? std::optional<QSize>(coded) : std::nullopt);
        QCOMPARE(int(choosePreset(compatible, highClarity)), preset);
        if (!hasVideo)
            QVERIFY(compatible.isEmpty());
    }

    // Frames shrink to fit the preset's box with their proportions kept: 1600x900 is scaled by 0.8
    // to 1280x720, and 1000x1000 by 0.72 to 720x720. A portrait source turns the box. Small frames
    // are not enlarged, but odd sides drop to even ones, so 321x241 becomes 320x240.
    void frameSize_data() {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QSize>("coded");
        QTest::addColumn<QSize>("out");
        QTest::newRow("4K to 1080p") << int(ExportPreset::Preset1920x1080) << QSize(3840, 2160)
                                     << QSize(1920, 1080);
        QTest::newRow("portrait 4K") << int(ExportPreset::Preset1920x1080) << QSize(2160, 3840)
                                     << QSize(1080, 1920);
        QTest::newRow("900p to 720p")
            << int(ExportPreset::Preset1280x720) << QSize(1600, 900) << QSize(1280, 720);
        QTest::newRow("square in 720p box")
            << int(ExportPreset::Preset1280x720) << QSize(1000, 1000) << QSize(720, 720);
        QTest::newRow("small kept") << int(ExportPreset::MediumQuality) << QSize(320, 240) << QSize(320, 240);
        QTest::newRow("odd size") << int(ExportPreset::MediumQuality) << QSize(321, 241) << QSize(320, 240);
        QTest::newRow("low box") << int(ExportPreset::LowQuality) << QSize(1920, 1080) << QSize(320, 180);
    }
    void frameSize() {
        QFETCH(int, preset);
        QFETCH(QSize, coded);
        QFETCH(QSize, out);
        QCOMPARE(presetFrameSize(ExportPreset(preset), coded), out);
    }

    void compressesToFastStartMp4() {
        if (m_ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        const QString src = clip("plain.mp4");
        const auto result = compress(src, true);
        QVERIFY(result.has_value());
        const QString out = result->toLocalFile();
        // A file of its own shows that an export took place. When the helper can't export it hands
        // the source URL back, which would pass has_value() as well.
        QVERIFY(out != src);
        QCOMPARE(QFileInfo(out).absolutePath(), QFileInfo(privateTemp()).absoluteFilePath());
        static const QRegularExpression name(QStringLiteral(
            "^ovalin_upload_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mp4$"));
        QVERIFY2(name.match(QFileInfo(out).fileName()).hasMatch(), qPrintable(QFileInfo(out).fileName()));
        // The user's video is readable by the user only, like every other temporary file of ours.
        QCOMPARE(QFile::permissions(out) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::Permissions());
        const Probe p = probe(out);
        QVERIFY(p.ok);
        QCOMPARE(p.videoCodec, QStringLiteral("h264"));
        QCOMPARE(p.audioCodec, QStringLiteral("aac"));
        QCOMPARE(p.size, QSize(320, 240));
        const QStringList boxes = topLevelBoxes(out);
        // The index (moov) has to precede the media data (mdat) so that playback can begin before
        // the whole file has arrived. indexOf gives -1 for a missing box, so a file without mdat
        // fails here too.
        QVERIFY2(boxes.indexOf("moov") >= 0 && boxes.indexOf("moov") < boxes.indexOf("mdat"),
                 qPrintable(boxes.join(',')));
        // The source is left alone.
        QVERIFY(QFileInfo::exists(src));
    }

    void transcodesOtherAudioToAac() {
        if (m_ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        const auto result = compress(clip("pcm.mov"), false);
        QVERIFY(result.has_value());
        QVERIFY(result->toLocalFile() != clip("pcm.mov"));
        const Probe p = probe(result->toLocalFile());
        QCOMPARE(p.videoCodec, QStringLiteral("h264"));
        QCOMPARE(p.audioCodec, QStringLiteral("aac"));
    }

    void clipWithoutAudio() {
        if (m_ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        const auto result = compress(clip("silent.mp4"), true);
        QVERIFY(result.has_value() && result->toLocalFile() != clip("silent.mp4"));
        const Probe p = probe(result->toLocalFile());
        // 1280x720 is exactly the 720p box, so high clarity keeps the size.
        QCOMPARE(p.size, QSize(1280, 720));
        QVERIFY(p.audioCodec.isEmpty());
    }

    void ladderPicksFrameSize() {
        if (m_ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        const auto normal = compress(clip("wide.mp4"), false);
        QVERIFY(normal.has_value());
        // Normal quality picks 720p and scales by 0.8. High clarity ends at the same size below,
        // because 1600x900 doesn't fill the 1080p box.
        QCOMPARE(probe(normal->toLocalFile()).size, QSize(1280, 720));
        const auto high = compress(clip("wide.mp4"), true);
        QVERIFY(high.has_value());
        QCOMPARE(probe(high->toLocalFile()).size, QSize(1280, 720));
        QVERIFY(*normal != *high); // every run writes its own file
    }

    void keepsRotation() {
        if (m_ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        const Probe before = probe(clip("rotated.mp4"));
        QVERIFY(before.hasMatrix);
        const auto result = compress(clip("rotated.mp4"), true);
        QVERIFY(result.has_value() && result->toLocalFile() != clip("rotated.mp4"));
        const Probe after = probe(result->toLocalFile());
        QVERIFY(after.hasMatrix);
        QCOMPARE(after.rotation, before.rotation);
        QCOMPARE(after.size, QSize(320, 240)); // stored as it was; the matrix turns it
        // And it still shows upright, like the source.
        const QImage a = generateThumbnail(QUrl::fromLocalFile(clip("rotated.mp4")));
        const QImage b = generateThumbnail(*result);
        QCOMPARE(b.size(), a.size());
        // A quarter turn moves the blue band from the top to the left or right edge. Sampling both
        // edges shows which one, and so catches a result turned the wrong way.
        QCOMPARE(bluish(sample(b, 0.05, 0.5)), bluish(sample(a, 0.05, 0.5)));
        QCOMPARE(bluish(sample(b, 0.95, 0.5)), bluish(sample(a, 0.95, 0.5)));
    }

    void missingSourceGivesNothing() {
        const QString gone = clip("gone.mp4");
        // Makes sure that the source is absent. This is the one case in these tests where the
        // result is empty instead of a URL.
        QFile::remove(gone);
        QVERIFY(!compress(gone, true).has_value());
        QVERIFY(uploadFilesInTemp().isEmpty());
    }

    void notAVideoComesBackUnchanged() {
        const auto result = compress(clip("notes.txt"), true);
        QVERIFY(result.has_value());
        // A source that exists but holds no video is still something to upload, so its own URL
        // comes back and no half-made export stays behind.
        QCOMPARE(result->toLocalFile(), clip("notes.txt"));
        QVERIFY(uploadFilesInTemp().isEmpty());
    }

    void cancelGivesSourceAndLeavesNoFile() {
        if (m_ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        CancelFlag cancel = makeCancelFlag();
        // Set before the start, so the export meets the flag from its very beginning. Cancelling
        // counts as a result: the caller gets the source URL, not an empty value.
        cancel->store(true);
        const auto result = compress(clip("plain.mp4"), true, cancel);
        QVERIFY(result.has_value());
        QCOMPARE(result->toLocalFile(), clip("plain.mp4"));
        QVERIFY(uploadFilesInTemp().isEmpty());
    }

    void cancelWhileRunning() {
        if (m_ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        CancelFlag cancel = makeCancelFlag();
        auto task = compressVideoForUpload(QUrl::fromLocalFile(clip("wide.mp4")), true, cancel);
        // The export runs on a worker: the caller gets control back before it is done.
        QVERIFY(!task.isReady());
        cancel->store(true);
        // Waiting consumes the task, which can be moved but not copied, so it isn't used after
        // this line.
        const auto result = QCoro::waitFor(std::move(task));
        QVERIFY(result.has_value());
        // Depending on how far it got it either finished or gave the source back; never a partial file.
        if (result->toLocalFile() == clip("wide.mp4"))
            QVERIFY(uploadFilesInTemp().isEmpty());
        else
            QVERIFY(probe(result->toLocalFile()).ok);
    }

    void thumbnailPlain() {
        if (m_ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        const QImage img = generateThumbnail(QUrl::fromLocalFile(clip("plain.mp4")));
        QVERIFY(!img.isNull());
        QCOMPARE(img.size(), QSize(320, 240));
        // The sample at 0.05 of the height lies in rows 9 to 13, inside the 60-row band. The one
        // at 0.9 is around row 215, deep in the red.
        QVERIFY(bluish(sample(img, 0.5, 0.05)));
        QVERIFY(reddish(sample(img, 0.5, 0.9)));
    }

    void thumbnailCappedAt480() {
        if (m_ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        const QImage img = generateThumbnail(QUrl::fromLocalFile(clip("wide.mp4")));
        // The longer side is limited to 480: 1600 * 0.3 = 480 and 900 * 0.3 = 270.
        QCOMPARE(img.size(), QSize(480, 270));
    }

    void thumbnailUpright() {
        if (m_ffmpeg.isEmpty())
            QSKIP("ffmpeg is not installed");
        // ffmpeg turns frames by the display matrix when it extracts one; ours must match it.
        const QString ref = clip("rotated_ref.png");
        QVERIFY(ffmpeg({"-ss", "0.2", "-i", clip("rotated.mp4"), "-frames:v", "1", ref}));
        const QImage expected(ref);
        QCOMPARE(expected.size(), QSize(240, 320));
        const QImage img = generateThumbnail(QUrl::fromLocalFile(clip("rotated.mp4")));
        QCOMPARE(img.size(), QSize(240, 320));
        // Nine points on a 3x3 grid, compared by colour class and not by exact value, since the
        // two pictures come from different scalers. A mirrored or half-turned picture puts the
        // band on the wrong edge and fails.
        for (double fx : {0.05, 0.5, 0.95}) {
            for (double fy : {0.05, 0.5, 0.95}) {
                const QColor want = sample(expected.convertToFormat(QImage::Format_RGB32), fx, fy);
                const QColor got = sample(img, fx, fy);
                QVERIFY2(bluish(want) == bluish(got) && reddish(want) == reddish(got),
                         qPrintable(QStringLiteral("at %1,%2").arg(fx).arg(fy)));
            }
        }
    }

    void thumbnailOfNonVideo() {
        QVERIFY(generateThumbnail(QUrl::fromLocalFile(clip("notes.txt"))).isNull());
        QVERIFY(generateThumbnail(QUrl::fromLocalFile(clip("missing.mp4"))).isNull());
    }
};

// Runs with a QCoreApplication and no display, which is enough for QImage. The moc include after
// it is needed because a Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_OrloVideoHelper)
#include "tst_OrloVideoHelper.moc"
