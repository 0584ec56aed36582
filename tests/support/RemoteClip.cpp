/*
 * Produces the test media: video clips encoded by the ffmpeg tool and a sine tone as PCM. make()
 * encodes a test pattern into a raw stream, split() cuts that into access units with libavcodec's
 * parser, and isKeyUnit() marks those where decoding can start. Finished clips are cached for the
 * life of the process, since encoding is slow. decodeAll() runs a clip through the real renderer
 * to obtain reference pictures.
 */
#include "RemoteClip.h"

#include "remote/OrloRemoteVideoRenderer.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

QList<OrloRemotePicture> RemoteClip::decodeAll(bool planes) const {
    OrloRemoteVideoRenderer renderer;
    renderer.setPlanesWanted(planes);
    QList<OrloRemotePicture> out;
    for (int i = 0; i < units.size(); ++i) {
        renderer.decodeAccessUnit(units.at(i), keyframes.at(i), hevc);
        // The picture is read only once the renderer has finished this unit; otherwise it could
        // still be an earlier one. The result has one entry per unit, in the same order.
        renderer.waitIdle();
        out.append(renderer.frames().currentPicture());
    }
    return out;
}

std::optional<RemoteClip> RemoteClip::make(bool hevc, QSize size, int frames, int keyInterval, QString *error,
                                           const QStringList &encoderOptions) {
    static QMutex mutex;
    static QHash<QString, RemoteClip> made;
    static QTemporaryDir dir;
    // Held during the encoding too, so two threads asking for the same clip encode it once.
    // Failures are not cached, and a later call tries again.
    QMutexLocker lock(&mutex);
    // Serves as cache key and as file name, for example "h264_640x360_60_30". Extra encoder
    // options are added as a hash because their text may not suit a file name.
    const QString key =
        QStringLiteral("%1_%2x%3_%4_%5")
            .arg(hevc ? "hevc" : "h264")
            .arg(size.width())
            .arg(size.height())
            .arg(frames)
            .arg(keyInterval) +
        (encoderOptions.isEmpty()
             ? QString()
             : QStringLiteral("_%1").arg(qHash(encoderOptions.join(QLatin1Char(' '))), 0, 16));
    if (made.contains(key)) {
        return made.value(key);
    }
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty() || !dir.isValid()) {
        if (error) {
            *error = QStringLiteral("the ffmpeg tool is not installed");
        }
        return std::nullopt;
    }
    const QString out = dir.filePath(key + (hevc ? ".hevc" : ".h264"));
    QStringList args{QStringLiteral("-hide_banner"),
                     QStringLiteral("-loglevel"),
                     QStringLiteral("error"),
                     QStringLiteral("-y"),
                     QStringLiteral("-f"),
                     QStringLiteral("lavfi"),
                     QStringLiteral("-i"),
                     QStringLiteral("testsrc2=size=%1x%2:rate=30").arg(size.width()).arg(size.height()),
                     QStringLiteral("-frames:v"),
                     QString::number(frames)};
    if (!encoderOptions.contains(QStringLiteral("-pix_fmt"))) {
        args << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    }
    args << encoderOptions;
    if (hevc) {
        // Equal keyint and min-keyint with scene cuts off put keyframes at fixed places: 0 and 30
        // for 60 frames at an interval of 30. Without B-frames, units are stored in display order.
        // The x264 options below serve the same ends.
        args << QStringLiteral("-c:v") << QStringLiteral("libx265") << QStringLiteral("-preset")
             << QStringLiteral("ultrafast") << QStringLiteral("-tune") << QStringLiteral("zerolatency")
             << QStringLiteral("-x265-params")
             << QStringLiteral("log-level=none:bframes=0:keyint=%1:min-keyint=%1:scenecut=0").arg(keyInterval)
             << QStringLiteral("-f") << QStringLiteral("hevc");
    } else {
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
             << QStringLiteral("ultrafast") << QStringLiteral("-tune") << QStringLiteral("zerolatency")
             << QStringLiteral("-bf") << QStringLiteral("0") << QStringLiteral("-g")
             << QString::number(keyInterval) << QStringLiteral("-sc_threshold") << QStringLiteral("0")
             << QStringLiteral("-f") << QStringLiteral("h264");
    }
    args << out;
    QProcess p;
    p.start(ffmpeg, args);
    // Covers a tool that cannot start, runs longer than two minutes, crashes or reports an error.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (error) {
            *error = QStringLiteral("ffmpeg failed: ") + QString::fromUtf8(p.readAllStandardError());
        }
        return std::nullopt;
    }
    QFile f(out);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = QStringLiteral("no clip written");
        }
        return std::nullopt;
    }
    const RemoteClip clip = split(f.readAll(), hevc, size);
    made.insert(key, clip);
    return clip;
}

RemoteClip RemoteClip::split(const QByteArray &stream, bool hevc, QSize size) {
    RemoteClip clip;
    clip.hevc = hevc;
    clip.size = size;
    const AVCodec *codec = avcodec_find_decoder(hevc ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    AVCodecParserContext *parser = av_parser_init(codec->id);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    QByteArray padded = stream;
    // libavcodec may read past the end of its input, so it requires these extra bytes. They are
    // not counted in "left" and never become part of a unit.
    padded.append(QByteArray(AV_INPUT_BUFFER_PADDING_SIZE, '\0'));
    const auto *data = reinterpret_cast<const uint8_t *>(padded.constData());
    int left = int(stream.size());
    auto take = [&clip, hevc](const uint8_t *out, int outSize) {
        if (outSize > 0) {
            // Copies the bytes, because the parser's output is only valid for a short time.
            const QByteArray unit(reinterpret_cast<const char *>(out), outSize);
            clip.units.append(unit);
            clip.keyframes.append(isKeyUnit(unit, hevc));
        }
    };
    while (left > 0) {
        uint8_t *out = nullptr;
        int outSize = 0;
        const int used =
            av_parser_parse2(parser, ctx, &out, &outSize, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0) {
            break;
        }
        // Input consumed and output produced are independent: a call may take bytes and return no
        // unit, which take() ignores.
        data += used;
        left -= used;
        take(out, outSize);
    }
    uint8_t *out = nullptr;
    int outSize = 0;
    // The parser recognises the end of a unit by the start of the next, so the last one is still
    // held back. Empty input makes it come out; without this call the clip would lack its final
    // picture.
    av_parser_parse2(parser, ctx, &out, &outSize, nullptr, 0, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    take(out, outSize);
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return clip;
}

bool RemoteClip::isKeyUnit(const QByteArray &unit, bool hevc) {
    for (QByteArrayView nal : OrloRemoteVideoRenderer::splitAnnexBNalus(unit)) {
        if (nal.isEmpty()) {
            continue;
        }
        if (hevc) {
            // HEVC keeps the NAL type in bits 1 to 6 of the first byte, and types 16 to 21 are
            // random access pictures: 0x26 gives 19. H.264 uses the low five bits, where 5 is an
            // IDR slice: 0x65 gives 5. Parameter sets can come first, so the search goes on past
            // them.
            const int type = (uchar(nal.at(0)) >> 1) & 0x3F;
            if (type >= 16 && type <= 21) {
                return true;
            }
        } else if ((uchar(nal.at(0)) & 0x1F) == 5) {
            return true;
        }
    }
    return false;
}

QByteArray RemoteClip::sinePcm(int rate, int channels, int frames, qint64 start, double hz) {
    QByteArray out(qsizetype(frames) * channels * 2, Qt::Uninitialized);
    auto *d = reinterpret_cast<uchar *>(out.data());
    for (int i = 0; i < frames; ++i) {
        // Time counts from "start", so consecutive calls join without a break when each starts
        // where the last one ended.
        const double t = double(start + i) / double(rate);
        const auto v = qint16(std::lround(std::sin(2.0 * M_PI * hz * t) * 8000.0));
        for (int c = 0; c < channels; ++c) {
            const qsizetype at = (qsizetype(i) * channels + c) * 2;
            // Samples are interleaved, 16-bit and low byte first on any machine: -2 is stored as
            // FE FF. Every channel gets the same value.
            d[at] = uchar(quint16(v) & 0xFF);
            d[at + 1] = uchar(quint16(v) >> 8);
        }
    }
    return out;
}
