// The audio player: conversion, the cap of five queued buffers, format changes, mute and stop, rates
// out of range, and one run on the real sound output (the private PulseAudio null sink).

#include "platform/OrloFakePcmOutput.h"
#include "remote/OrloRemoteAudioPlayer.h"
#include "RemoteClip.h"

#include <QTest>

namespace {

// A player on a fake output, with the fake's state shared so that a test can look at what reached
// the output. Nothing completes by itself: buffers stay pending until completeOne(), a mute, a
// stop or a format change.
struct Env {
    std::shared_ptr<OrloFakePcmOutput::State> state = std::make_shared<OrloFakePcmOutput::State>();
    std::unique_ptr<OrloRemoteAudioPlayer> player;
    Env() {
        // A member cannot be captured by name, so a local copy is taken; the lambda then holds its
        // own share of the state instead of a pointer to Env.
        auto s = state;
        player =
            std::make_unique<OrloRemoteAudioPlayer>([s] { return std::make_unique<OrloFakePcmOutput>(s); });
    }
    // Waits for the audio thread after each chunk, so checks made right after it see settled
    // values.
    void play(const QByteArray &pcm, int channels, int rate) {
        player->playPCM16(pcm, channels, rate);
        player->waitIdle();
    }
    // Counts the buffers handed over so far, not those still waiting: in capOfFive it reads 6
    // although one of them has completed. The mutex is needed because the audio thread writes this
    // list.
    int scheduled() {
        QMutexLocker lock(&state->mutex);
        return int(state->scheduled.size());
    }
    // Needs at least one scheduled buffer, as last() must not be called on an empty list. The
    // bytes are read as 4-byte floats, with the channels interleaved.
    QList<float> lastFloats() {
        QMutexLocker lock(&state->mutex);
        const QByteArray b = state->scheduled.last();
        const auto *f = reinterpret_cast<const float *>(b.constData());
        return QList<float>(f, f + b.size() / 4);
    }
    void completeOne() {
        player->runOnAudioThread([this] {
            // The completion is called on the audio thread, as a real output would report it. With
            // nothing queued the function is empty and is not called.
            if (auto f = OrloFakePcmOutput::takeOldestCompletion(*state)) {
                f();
            }
        });
        player->waitIdle(); // the decrement is posted to the player's queue
    }
};

// Writes samples low byte first. The cast to quint16 gives negative values their two's complement
// form: -1000 becomes 0xFC18, stored as 18 FC.
QByteArray le16(std::initializer_list<int> samples) {
    QByteArray out;
    for (int s : samples) {
        out.append(char(quint16(s) & 0xFF));
        out.append(char(quint16(s) >> 8));
    }
    return out;
}

} // namespace

class tst_OrloRemoteAudioPlayer : public QObject {
    Q_OBJECT

private slots:
    void convert_data();
    void convert();
    void emptyAndPartialChunks();
    void channelsAndStride();
    void capOfFive();
    void formatChange();
    void muteAndUnmute();
    void stopThenSameFormat();
    void rates_data();
    void rates();
    void startFailureRetries();
    void realOutput();
};

// stride is the number of samples in an input frame, out the number of channels kept from it.
void tst_OrloRemoteAudioPlayer::convert_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("stride");
    QTest::addColumn<int>("out");
    QTest::addColumn<QList<float>>("expected");
    // The length is given because the data starts with a zero byte, which would otherwise end the
    // string. Dividing by 32768 maps the lowest sample to exactly -1, while the highest stays just
    // below 1.
    QTest::newRow("extremes") << QByteArray("\x00\x80\xFF\x7F", 4) << 1 << 1
                              << QList<float>{-1.0f, 32767.0f / 32768.0f};
    QTest::newRow("stereo pairs") << le16({1000, -1000, 2000, -2000}) << 2 << 2
                                  << QList<float>{1000 / 32768.0f, -1000 / 32768.0f, 2000 / 32768.0f,
                                                  -2000 / 32768.0f};
    // Two frames of six samples: the first two of each are kept, 1 and 2, then 7 and 8, and the
    // rest is skipped.
    QTest::newRow("six channels, first two")
        << le16({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) << 6 << 2
        << QList<float>{1 / 32768.0f, 2 / 32768.0f, 7 / 32768.0f, 8 / 32768.0f};
    // Three bytes hold one whole sample, 16384 / 32768 = 0.5; the odd byte is left out.
    QTest::newRow("partial frame ignored")
        << (le16({16384}) + QByteArray("\x01", 1)) << 1 << 1 << QList<float>{0.5f};
    QTest::newRow("less than a stereo frame") << QByteArray(3, '\x01') << 2 << 2 << QList<float>{};
}

void tst_OrloRemoteAudioPlayer::convert() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, stride);
    QFETCH(int, out);
    QFETCH(QList<float>, expected);
    const std::vector<float> got = OrloRemoteAudioPlayer::convertPcm16(bytes, stride, out);
    QCOMPARE(QList<float>(got.begin(), got.end()), expected);
}

void tst_OrloRemoteAudioPlayer::emptyAndPartialChunks() {
    Env env;
    // An empty chunk is ignored before the output is even set up.
    env.play(QByteArray(), 1, 24000);
    QCOMPARE(env.player->stats().setups, 0);
    // A stereo frame takes 4 bytes, so 3 bytes give no frame; unlike the empty chunk, this one
    // counts as dropped.
    env.play(QByteArray(3, '\x01'), 2, 24000); // less than one stereo frame
    QCOMPARE(env.scheduled(), 0);
    QCOMPARE(env.player->stats().dropped, 1);
}

void tst_OrloRemoteAudioPlayer::channelsAndStride() {
    Env env;
    // A channel count of 0 is played as mono, so two samples make two frames.
    env.play(le16({100, 200}), 0, 24000);
    QCOMPARE(env.state->channels, 1);
    QCOMPARE(env.lastFloats().size(), 2);
    // More than two channels are cut to stereo for the output, but the input is still stepped
    // through by six.
    env.play(le16({1, 2, 3, 4, 5, 6}), 6, 24000); // one frame of six channels
    QCOMPARE(env.state->channels, 2);
    QCOMPARE(env.lastFloats(), (QList<float>{1 / 32768.0f, 2 / 32768.0f}));
}

void tst_OrloRemoteAudioPlayer::capOfFive() {
    Env env;
    // The fake completes nothing here, so five chunks fill the queue and the sixth is dropped
    // rather than put in place of an older one.
    for (int i = 0; i < 6; ++i) {
        env.play(le16({i, i}), 1, 24000);
    }
    QCOMPARE(env.scheduled(), 5);
    QCOMPARE(env.player->stats().pendingBuffers, 5);
    QCOMPARE(env.player->stats().dropped, 1);
    // One completion lowers the pending count from 5 to 4, which makes room for the next chunk.
    env.completeOne();
    QCOMPARE(env.player->stats().pendingBuffers, 4);
    env.play(le16({9}), 1, 24000);
    QCOMPARE(env.scheduled(), 6);
}

void tst_OrloRemoteAudioPlayer::formatChange() {
    Env env;
    env.play(le16({1, 2}), 1, 24000);
    env.play(le16({1, 2}), 1, 24000);
    QCOMPARE(env.player->stats().setups, 1);
    env.play(le16({1, 2, 3, 4}), 2, 48000);
    const OrloRemoteAudioPlayer::Stats s = env.player->stats();
    QCOMPARE(s.setups, 2);
    QCOMPARE(s.currentSampleRate, 48000);
    QCOMPARE(s.currentChannels, 2);
    QCOMPARE(s.pendingBuffers, 1); // cleared by the change, then the new chunk
    // Held until the slot ends, so env.scheduled() must not be called below: it locks the same
    // mutex, which is not recursive. Declared after env, the lock is released before env is
    // destroyed.
    QMutexLocker lock(&env.state->mutex);
    QCOMPARE(env.state->sampleRate, 48000);
    QCOMPARE(env.state->configures, 2);
    QVERIFY(env.state->stops >= 1);
}

void tst_OrloRemoteAudioPlayer::muteAndUnmute() {
    Env env;
    env.play(le16({1, 2}), 1, 24000);
    // Muting throws away the buffer that was waiting, and the chunk sent while muted is never
    // scheduled, so the count stays at 1. The wait inside the next play() covers the mute as well.
    env.player->setMuted(true);
    env.play(le16({1, 2}), 1, 24000);
    QCOMPARE(env.scheduled(), 1);
    QCOMPARE(env.player->stats().pendingBuffers, 0);
    QCOMPARE(env.state->discards, 1);
    env.player->setMuted(false);
    env.play(le16({1, 2}), 1, 24000);
    QCOMPARE(env.scheduled(), 2);
    QCOMPARE(env.player->stats().setups, 1); // same format: no new set-up
}

void tst_OrloRemoteAudioPlayer::stopThenSameFormat() {
    Env env;
    env.play(le16({1, 2}), 2, 24000);
    env.player->stop();
    // stop() is carried out on the audio thread, so the state may be read only after this wait.
    env.player->waitIdle();
    QVERIFY(!env.state->running);
    QCOMPARE(env.player->stats().pendingBuffers, 0);
    env.play(le16({1, 2}), 2, 24000);
    QVERIFY(env.state->running);
    // Stopping keeps the format: the same format afterwards needs a second start but no second
    // set-up.
    QCOMPARE(env.player->stats().setups, 1);
    QCOMPARE(env.state->starts, 2);
    QCOMPARE(env.scheduled(), 2);
}

// Rates are held to the range 6000 to 48000, with both ends included; zero and negative rates take
// the lower end.
void tst_OrloRemoteAudioPlayer::rates_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("played");
    QTest::newRow("24000 as is") << 24000 << 24000;
    QTest::newRow("6000 as is") << 6000 << 6000;
    QTest::newRow("48000 as is") << 48000 << 48000;
    QTest::newRow("96000 at 48000") << 96000 << 48000;
    QTest::newRow("3000 at 6000") << 3000 << 6000;
    QTest::newRow("1 at 6000") << 1 << 6000;
    QTest::newRow("0 at 6000") << 0 << 6000;
    QTest::newRow("negative at 6000") << -5 << 6000;
}

void tst_OrloRemoteAudioPlayer::rates() {
    QFETCH(int, rate);
    QFETCH(int, played);
    QCOMPARE(OrloRemoteAudioPlayer::playbackRate(rate), played);
    Env env;
    for (int i = 0; i < 4; ++i) {
        env.play(RemoteClip::sinePcm(24000, 1, 480, qint64(i) * 480), 1, rate);
        // Held to the range, not resampled: every chunk keeps its 480 frames.
        QCOMPARE(env.lastFloats().size(), 480);
        // Frees the place at once, so that no chunk can be dropped for a full queue.
        env.completeOne();
    }
    QCOMPARE(env.state->sampleRate, played);
    QCOMPARE(env.player->stats().dropped, 0);
    // Four chunks at 96000 make one set-up although 48000 is played: a rate that was moved into
    // the range is not taken for a new format each time.
    QCOMPARE(env.player->stats().setups, 1);
}

void tst_OrloRemoteAudioPlayer::startFailureRetries() {
    Env env;
    env.state->startFails = true;
    // When the start fails during the set-up, that first chunk is not scheduled, but the format is
    // remembered.
    env.play(le16({1, 2}), 1, 24000);
    QCOMPARE(env.scheduled(), 0);
    env.play(le16({1, 2}), 1,
             24000); // format kept: no new set-up; start tried again, fails, scheduled anyway
    QCOMPARE(env.player->stats().setups, 1);
    env.state->startFails = false;
    // The start is tried again with each chunk while the output is not running, so playback
    // recovers without a format change.
    env.play(le16({1, 2}), 1, 24000);
    QVERIFY(env.state->running);
    // A rate of 0 plays at the lowest rate.
    env.play(le16({1, 2}), 1, 0);
    QCOMPARE(env.player->stats().currentSampleRate, 6000);
}

void tst_OrloRemoteAudioPlayer::realOutput() {
    if (qEnvironmentVariableIsEmpty("OVALIN_TEST_AUDIO")) {
        QSKIP("no private sound server (run under scripts/test-env.sh)");
    }
    OrloRemoteAudioPlayer player; // the default output: QAudioSink on the null sink
    // Ten chunks of 480 frames at 24000 are 20 ms each, 200 ms in all, sent without waiting. How
    // many find a place depends on how fast the device takes them, so only the first five are
    // certain.
    for (int i = 0; i < 10; ++i) {
        player.playPCM16(RemoteClip::sinePcm(24000, 2, 480, qint64(i) * 480), 2, 24000);
    }
    player.waitIdle();
    OrloRemoteAudioPlayer::Stats s = player.stats();
    QCOMPARE(s.setups, 1);
    QCOMPARE(s.currentSampleRate, 24000);
    QVERIFY(s.scheduled >= 5);
    // The device takes the buffers: the pending count goes down again.
    QTRY_COMPARE_WITH_TIMEOUT(player.stats().pendingBuffers, 0, 5000);
    QVERIFY(player.queuedMs() < 500);
    player.stop();
    player.waitIdle();
    QCOMPARE(player.stats().pendingBuffers, 0);
    // Stopping and starting again in quick turns, muted in between, and a change of format.
    for (int round = 0; round < 6; ++round) {
        // Odd rounds begin at 48000 and so change format twice, even rounds stay at 24000. There
        // is no wait inside the loop, so the calls pile up on the audio thread as they would in
        // quick use.
        player.playPCM16(RemoteClip::sinePcm(24000, 2, 480, 0), 2, round % 2 ? 48000 : 24000);
        player.setMuted(true);
        player.setMuted(false);
        player.playPCM16(RemoteClip::sinePcm(24000, 2, 480, 0), 2, 24000);
        player.stop();
    }
    player.waitIdle();
    // The last call of the loop was stop(), so nothing may be left pending, whatever the earlier
    // rounds had queued.
    QCOMPARE(player.stats().pendingBuffers, 0);
}

QTEST_GUILESS_MAIN(tst_OrloRemoteAudioPlayer)
#include "tst_OrloRemoteAudioPlayer.moc"
