// The stream's value types and message forms, and how the session applies incoming messages.

#include "remote/OrloRemoteAddonStatus.h"
#include "remote/OrloRemoteControlMessage.h"
#include "remote/OrloRemoteMediaFrame.h"
#include "remote/OrloRemoteMonitorInfo.h"
#include "remote/OrloRemoteResPreset.h"
#include "remote/OrloRemoteTexts.h"
#include "RemoteTestEnv.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

// Pins the byte and JSON forms of the remote stream and how the session controller reacts to them.
// The earlier tests parse or build values with no session; the later ones mostly feed messages to
// a controller, through handleIncoming or through the fake link that env.connect() returns. Qt
// Test runs a slot once per row of the slot with the same name plus _data, so column names and
// types must match the QFETCH calls. Session tests build their own RemoteTestEnv, so no state
// passes between rows. They move time with env.timers->advance and call env.settle() before
// reading what the video and audio fakes recorded.
class tst_OrloRemoteProtocol : public QObject {
    Q_OBJECT

private slots:
    void presets_data();
    void presets();
    void presetRawValues();
    void monitorInfoEquality();
    void mediaFrames_data();
    void mediaFrames();
    void mediaFramePayloadIsNotCopied();
    void controlParse_data();
    void controlParse();
    void outgoingForms_data();
    void outgoingForms();
    void addonStatus_data();
    void addonStatus();
    void addonAnswer_data();
    void addonAnswer();
    void texts();
    void incomingControl_data();
    void incomingControl();
    void displayList();
    void displayListIsBounded();
    void pong();
    void errorMessageKeepsSession();
    void mediaFramesReachRendererAndPlayer();
    void hostileAudioRates_data();
    void hostileAudioRates();
    void malformedInputIsIgnored();
};

// The preset travels as an int, so the enum itself need not be known to Qt's metatype system. The
// last three columns are the labels expected for the languages en, vi and vi-VN.
void tst_OrloRemoteProtocol::presets_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("vi");
    QTest::addColumn<QString>("viVN");
    QTest::newRow("480p") << int(OrloRemoteResPreset::p480) << "480p" << 854 << 480 << "480p"
                          << "480p"
                          << "480p";
    QTest::newRow("720p") << int(OrloRemoteResPreset::p720) << "720p" << 1280 << 720 << "720p"
                          << "720p"
                          << "720p";
    QTest::newRow("1080p") << int(OrloRemoteResPreset::p1080) << "1080p" << 1920 << 1080 << "1080p"
                           << "1080p"
                           << "1080p";
    QTest::newRow("2K") << int(OrloRemoteResPreset::k2) << "2K" << 2560 << 1440 << "2K"
                        << "2K"
                        << "2K";
    QTest::newRow("4K") << int(OrloRemoteResPreset::k4) << "4K" << 3840 << 2160 << "4K"
                        << "4K"
                        << "4K";
    // The raw value of this case is the Vietnamese word itself, while the label depends on the
    // language. Only the exact code "vi" gives the Vietnamese label; "vi-VN" gets the English one.
    // Its size is 0 by 0, the pair that also appears in the size message of outgoingForms.
    QTest::newRow("native") << int(OrloRemoteResPreset::native) << QString::fromUtf8("Gốc") << 0 << 0
                            << "Native" << QString::fromUtf8("Gốc") << "Native";
}

void tst_OrloRemoteProtocol::presets() {
    QFETCH(int, preset);
    QFETCH(QString, raw);
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(QString, en);
    QFETCH(QString, vi);
    QFETCH(QString, viVN);
    const OrloRemoteResPreset p(static_cast<OrloRemoteResPreset::Case>(preset));
    QCOMPARE(p.rawValue(), raw);
    QCOMPARE(p.maxW(), w);
    QCOMPARE(p.maxH(), h);
    QCOMPARE(p.displayLabel(QStringLiteral("en")), en);
    QCOMPARE(p.displayLabel(QStringLiteral("vi")), vi);
    QCOMPARE(p.displayLabel(QStringLiteral("vi-VN")), viVN);
    // The raw value must lead back to the same preset, so a stored or transmitted raw value
    // survives a round trip.
    QCOMPARE(OrloRemoteResPreset::fromRawValue(raw), std::optional<OrloRemoteResPreset>(p));
}

void tst_OrloRemoteProtocol::presetRawValues() {
    const QList<OrloRemoteResPreset> all = OrloRemoteResPreset::allCases();
    QCOMPARE(all.size(), 6);
    // First and last are pinned along with the count because a list shown in this order would
    // change if cases were moved.
    QCOMPARE(all.first(), OrloRemoteResPreset(OrloRemoteResPreset::p480));
    QCOMPARE(all.last(), OrloRemoteResPreset(OrloRemoteResPreset::native));
    // Lookup is exact: the English label is not a raw value, a capital P does not match "1080p",
    // and a null string gives no preset instead of the default one.
    QVERIFY(!OrloRemoteResPreset::fromRawValue(QStringLiteral("Native")));
    QVERIFY(!OrloRemoteResPreset::fromRawValue(QStringLiteral("1080P")));
    QVERIFY(!OrloRemoteResPreset::fromRawValue(QString()));
    // A default-constructed preset is 1080p, which is also the preset a new controller starts
    // with.
    QCOMPARE(OrloRemoteResPreset().value(), OrloRemoteResPreset::p1080);
}

void tst_OrloRemoteProtocol::monitorInfoEquality() {
    const OrloRemoteMonitorInfo a{0, QStringLiteral("Display 1"), 1920, 1080, 60};
    OrloRemoteMonitorInfo b = a;
    QCOMPARE(a, b);
    // Only hz differs here. Equality has to take it in, or a display list in which nothing but
    // this value changed would compare as unchanged.
    b.hz = 144;
    QVERIFY(!(a == b));
}

// A message is an 8-byte header followed by the payload. Byte 0 is the kind, 'A' for audio or 'H'
// for video. Byte 1 is the channel count for audio and the flags for video. Bytes 2 to 5 hold the
// audio rate, high byte first. In rejected rows the columns after "accepted" are fillers.
void tst_OrloRemoteProtocol::mediaFrames_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("audio");
    QTest::addColumn<int>("channels");
    QTest::addColumn<quint32>("rate");
    QTest::addColumn<bool>("key");
    QTest::addColumn<bool>("hevc");
    const QByteArray pay("\x01\x02", 2);
    // A complete header with nothing behind it is refused, although its kind byte is valid.
    QTest::newRow("exactly 8 bytes") << QByteArray(8, 'H') << false << false << 0 << 0u << false << false;
    QTest::newRow("empty") << QByteArray() << false << false << 0 << 0u << false << false;
    // The explicit length 8 matters in all these literals: without it QByteArray would stop at the
    // first zero byte and the header would come out short.
    QTest::newRow("unknown kind B") << (QByteArray("B\x01\0\0\0\0\0\0", 8) + pay) << false << false << 0 << 0u
                                    << false << false;
    // The rate bytes 00 00 5D C0 read high byte first are 0x5DC0: 93 * 256 + 192 = 24000. Read the
    // other way round they would give a very different number.
    QTest::newRow("audio 24000 stereo") << (QByteArray("A\x02\x00\x00\x5D\xC0\0\0", 8) + pay) << true << true
                                        << 2 << 24000u << false << false;
    // The parser passes on the largest 32-bit value as it stands. Holding the rate to a playable
    // range happens later, on the way to the audio player, as hostileAudioRates shows.
    QTest::newRow("audio rate big-endian max") << (QByteArray("A\x01\xFF\xFF\xFF\xFF\0\0", 8) + pay) << true
                                               << true << 1 << 0xFFFFFFFFu << false << false;
    // In the flags byte, bit 0 marks a keyframe and bit 1 marks HEVC. 0x03 sets both, 0x02 is an
    // HEVC delta, 0x01 an H.264 keyframe and 0x00 an H.264 delta.
    QTest::newRow("hevc key 0x03") << (QByteArray("H\x03\0\0\0\0\0\0", 8) + pay) << true << false << 0 << 0u
                                   << true << true;
    QTest::newRow("hevc delta 0x02") << (QByteArray("H\x02\0\0\0\0\0\0", 8) + pay) << true << false << 0 << 0u
                                     << false << true;
    QTest::newRow("h264 key 0x01") << (QByteArray("H\x01\0\0\0\0\0\0", 8) + pay) << true << false << 0 << 0u
                                   << true << false;
    QTest::newRow("h264 delta 0x00") << (QByteArray("H\x00\0\0\0\0\0\0", 8) + pay) << true << false << 0 << 0u
                                     << false << false;
    // 0xFC is 1111 1100 in binary: every bit except the two known ones is set, so the frame must
    // read as an H.264 delta.
    QTest::newRow("other flag bits ignored")
        << (QByteArray("H\xFC\0\0\0\0\0\0", 8) + pay) << true << false << 0 << 0u << false << false;
}

void tst_OrloRemoteProtocol::mediaFrames() {
    QFETCH(QByteArray, message);
    QFETCH(bool, accepted);
    const std::optional<OrloRemoteMediaFrame> f = OrloRemoteMediaFrame::parse(message);
    QCOMPARE(f.has_value(), accepted);
    // Rejected rows end here, since reading through an empty optional is undefined.
    if (!f) {
        return;
    }
    QFETCH(bool, audio);
    QFETCH(int, channels);
    QFETCH(quint32, rate);
    QFETCH(bool, key);
    QFETCH(bool, hevc);
    QCOMPARE(f->kind == OrloRemoteMediaFrame::Kind::Audio, audio);
    // The other fields are compared according to the kind: channels and rate for sound, keyframe
    // and codec for pictures.
    if (audio) {
        QCOMPARE(f->channels, channels);
        QCOMPARE(f->sampleRate, rate);
    } else {
        QCOMPARE(f->isKeyframe, key);
        QCOMPARE(f->isHevc, hevc);
    }
    // The payload is everything after the 8 header bytes, unchanged.
    QCOMPARE(f->payload().toByteArray(), message.mid(8));
}

void tst_OrloRemoteProtocol::mediaFramePayloadIsNotCopied() {
    const QByteArray message = OrloRemoteMediaFrame::makeVideo(true, false, QByteArray(1000, 'x'));
    const std::optional<OrloRemoteMediaFrame> f = OrloRemoteMediaFrame::parse(message);
    QVERIFY(f);
    // Comparing addresses, not contents, proves the point: the payload begins 8 bytes into the
    // message's own buffer, so parsing a large frame does not duplicate its data.
    QCOMPARE(f->payload().data(), message.constData() + 8);
    // The builder is checked against the same header bytes that the parser row for 24000 Hz stereo
    // uses, so both directions agree on the layout.
    const QByteArray audio = OrloRemoteMediaFrame::makeAudio(2, 24000, QByteArray(4, '\0'));
    QCOMPARE(audio.left(8), QByteArray("A\x02\x00\x00\x5D\xC0\0\0", 8));
}

// An empty "type" column means that parsing must give no message at all.
void tst_OrloRemoteProtocol::controlParse_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("type");
    QTest::newRow("lower") << QByteArray(R"({"type":"hello"})") << "hello";
    // The type is lowered on parsing, so later code can compare it with lower-case names. Other
    // members in the object do not disturb it.
    QTest::newRow("capitals") << QByteArray(R"({"type":"HeLLo","width":1})") << "hello";
    QTest::newRow("not json") << QByteArray("hello") << QString();
    // The top level has to be an object; an array holding a valid message is still refused.
    QTest::newRow("array") << QByteArray(R"([{"type":"hello"}])") << QString();
    QTest::newRow("type not a string") << QByteArray(R"({"type":5})") << QString();
    QTest::newRow("no type") << QByteArray(R"({"width":5})") << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void tst_OrloRemoteProtocol::controlParse() {
    QFETCH(QByteArray, text);
    QFETCH(QString, type);
    const auto m = OrloRemoteControlMessage::parse(text);
    QCOMPARE(m.has_value(), !type.isEmpty());
    if (m) {
        QCOMPARE(m->type, type);
    }
}

// QJsonObject keeps its keys sorted, so the compact text is the same on every run and can be
// compared byte for byte. That is why "type" comes after "t", "audio" or "max_w" in the expected
// texts.
void tst_OrloRemoteProtocol::outgoingForms_data() {
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<QByteArray>("expected");
    using M = OrloRemoteControlMessage;
    // The time is in milliseconds and does not fit in 32 bits, so it must pass through as a 64-bit
    // integer and print without an exponent.
    QTest::newRow("ping") << M::ping(1700000000123) << QByteArray(R"({"t":1700000000123,"type":"ping"})");
    QTest::newRow("bye") << M::bye() << QByteArray(R"({"type":"bye"})");
    QTest::newRow("idr") << M::idr() << QByteArray(R"({"type":"idr"})");
    QTest::newRow("audio") << M::configAudio(false) << QByteArray(R"({"audio":false,"type":"config"})");
    QTest::newRow("monitor") << M::configMonitor(2) << QByteArray(R"({"monitor":2,"type":"config"})");
    QTest::newRow("size") << M::configSize(0, 0) << QByteArray(R"({"max_h":0,"max_w":0,"type":"config"})");
    QTest::newRow("fps") << M::configFps(90) << QByteArray(R"({"fps":90,"type":"config"})");
    QTest::newRow("bitrate") << M::configBitrate(25) << QByteArray(R"({"bitrate":25,"type":"config"})");
    QTest::newRow("codec") << M::configCodec(QStringLiteral("h264"))
                           << QByteArray(R"({"codec":"h264","type":"config"})");
    QTest::newRow("privacy") << M::privacy(true) << QByteArray(R"({"enabled":true,"type":"privacy"})");
    QTest::newRow("key_text") << M::keyText(QStringLiteral("é"))
                              << QByteArray(R"({"text":"é","type":"key_text"})");
    QTest::newRow("key_combo") << M::keyCombo(QStringLiteral("ctrl+c"))
                               << QByteArray(R"({"keys":"ctrl+c","type":"key_combo"})");
    // Positions are fractions held to 0...1: 1.7 becomes 1 and -0.2 becomes 0. The wheel amount 3
    // is passed as well, but a click leaves "dy" out.
    QTest::newRow("mouse clamps high and low")
        << M::mouse(QStringLiteral("mouse_click"), 1.7, -0.2, QStringLiteral("left"), 3)
        << QByteArray(R"({"button":"left","type":"mouse_click","x":1,"y":0})");
    QTest::newRow("wheel carries dy")
        << M::mouse(QStringLiteral("mouse_wheel"), 0.25, 0.5, QStringLiteral("left"), -2)
        << QByteArray(R"({"button":"left","dy":-2,"type":"mouse_wheel","x":0.25,"y":0.5})");
    // For a wheel message "dy" is present by type, not by value: a zero amount is written too.
    QTest::newRow("wheel dy 0 still present")
        << M::mouse(QStringLiteral("mouse_wheel"), 0.5, 0.5, QStringLiteral("left"), 0)
        << QByteArray(R"({"button":"left","dy":0,"type":"mouse_wheel","x":0.5,"y":0.5})");
    // JSON has no form for NaN or infinity, so neither may reach the message. NaN has no side to
    // be clamped to and becomes 0.5, while plus infinity clamps to 1 like any other value that is
    // too high.
    QTest::newRow("not a number is the middle")
        << M::mouse(QStringLiteral("mouse_move"), qQNaN(), qInf(), QStringLiteral("right"), 0)
        << QByteArray(R"({"button":"right","type":"mouse_move","x":0.5,"y":1})");
}

void tst_OrloRemoteProtocol::outgoingForms() {
    QFETCH(QJsonObject, message);
    QFETCH(QByteArray, expected);
    QCOMPARE(QJsonDocument(message).toJson(QJsonDocument::Compact), expected);
}

// Rows that give no usable port expect 18770, the default. A whole number outside the range is
// clamped to 1024...65535, whereas a value of the wrong kind falls back to the default.
void tst_OrloRemoteProtocol::addonStatus_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("lanIp");
    // The fields may sit inside an "addon" object. Port 80 is raised to 1024, and the spaces and
    // line break around the address are removed.
    QTest::newRow("nested, clamped low, trimmed")
        << QByteArray(R"({"addon":{"installed":true,"running":true,"port":80,"lan_ip":" 10.0.0.5\n"}})")
        << true << true << 1024 << "10.0.0.5";
    QTest::newRow("flat, not running")
        << QByteArray(R"({"installed":true,"running":false})") << true << false << 18770 << "";
    QTest::newRow("clamped high") << QByteArray(R"({"installed":true,"port":70000})") << true << false
                                  << 65535 << "";
    // A fraction is not rounded: 18771.5 counts as no port and gives 18770, not 18771 or 18772.
    QTest::newRow("port not whole") << QByteArray(R"({"installed":true,"port":18771.5})") << true << false
                                    << 18770 << "";
    QTest::newRow("port as text") << QByteArray(R"({"port":"19000"})") << false << false << 18770 << "";
    // Values are not converted: the text "yes" and the number 1 do not count as true, and a
    // numeric address leaves the field empty.
    QTest::newRow("wrong types") << QByteArray(R"({"installed":"yes","running":1,"lan_ip":5})") << false
                                 << false << 18770 << "";
    // When "addon" is present but is not an object, the fields are read from the top level, so
    // "installed" still counts.
    QTest::newRow("addon not an object")
        << QByteArray(R"({"addon":true,"installed":true})") << true << false << 18770 << "";
    QTest::newRow("empty") << QByteArray("{}") << false << false << 18770 << "";
}

void tst_OrloRemoteProtocol::addonStatus() {
    QFETCH(QByteArray, json);
    QFETCH(bool, installed);
    QFETCH(bool, running);
    QFETCH(int, port);
    QFETCH(QString, lanIp);
    // Text that is not a JSON object would arrive here as an empty object, which is the case the
    // last row covers.
    const OrloRemoteAddonStatus s = OrloRemoteAddonStatus::fromJson(QJsonDocument::fromJson(json).object());
    QCOMPARE(s.installed, installed);
    QCOMPARE(s.running, running);
    QCOMPARE(s.port, port);
    QCOMPARE(s.lanIp, lanIp);
}

// An answer counts only when three things hold together: it came over HTTP, its status is in the
// 200 range, and its body is a JSON object. Each failing row breaks one of them.
void tst_OrloRemoteProtocol::addonAnswer_data() {
    QTest::addColumn<bool>("isHttp");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("answered");
    QTest::newRow("200 object") << true << 200 << QByteArray("{}") << true;
    QTest::newRow("299 object") << true << 299 << QByteArray(R"({"a":1})") << true;
    QTest::newRow("401") << true << 401 << QByteArray("{}") << false;
    QTest::newRow("302 is no answer") << true << 302 << QByteArray("{}") << false;
    QTest::newRow("no http") << false << 0 << QByteArray("{}") << false;
    QTest::newRow("array") << true << 200 << QByteArray("[]") << false;
    QTest::newRow("garbage") << true << 200 << QByteArray("<html>") << false;
}

void tst_OrloRemoteProtocol::addonAnswer() {
    QFETCH(bool, isHttp);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, answered);
    QCOMPARE(OrloRemoteAddonStatus::answerObject(isHttp, status, body).has_value(), answered);
}

void tst_OrloRemoteProtocol::texts() {
    QCOMPARE(OrloRemoteTexts::text(QStringLiteral("Keys"), QStringLiteral("vi")), QString::fromUtf8("Phím"));
    // The language code is matched whole: "vi-VN" and "fr" both fall back to the English text,
    // which is itself the lookup key. An unknown key comes back unchanged, so a caller always has
    // something to show.
    QCOMPARE(OrloRemoteTexts::text(QStringLiteral("Keys"), QStringLiteral("vi-VN")), QStringLiteral("Keys"));
    QCOMPARE(OrloRemoteTexts::text(QStringLiteral("Keys"), QStringLiteral("fr")), QStringLiteral("Keys"));
    QCOMPARE(OrloRemoteTexts::text(QStringLiteral("Unknown"), QStringLiteral("vi")),
             QStringLiteral("Unknown"));
    // This text takes no language and is Vietnamese for everyone; the session test for a lost link
    // relies on that.
    QCOMPARE(OrloRemoteTexts::lostText(), QString::fromUtf8("Kết nối tới PC đã bị ngắt."));
    // Guards the whole table: a text that is listed but has no translation would come back as its
    // own key and fail, with the key printed. A translation spelled like the English text would
    // fail as well.
    for (const QString &en : OrloRemoteTexts::englishTexts()) {
        QVERIFY2(OrloRemoteTexts::text(en, QStringLiteral("vi")) != en, qPrintable(en));
    }
}

// Each row sends one message to a fresh controller, whose start values are 1920 by 1080, "hevc",
// monitor 0 and privacy off. A column holding a start value therefore says that the message left
// that field alone.
void tst_OrloRemoteProtocol::incomingControl_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("monitor");
    QTest::addColumn<bool>("privacy");
    // Members are judged one at a time: width 0 is dropped and 1920 stays, yet height 1440 from
    // the same message is taken.
    QTest::newRow("hello in capitals, width 0 ignored")
        << QByteArray(R"({"type":"HELLO","width":0,"height":1440})") << 1920 << 1440 << "hevc" << 0 << false;
    // When both names for the active display are present, "monitor" takes precedence over
    // "active_monitor", so the result is 2 and not 1.
    QTest::newRow("stream_info monitor wins")
        << QByteArray(R"({"type":"stream_info","active_monitor":1,"monitor":2})") << 1920 << 1080 << "hevc"
        << 2 << false;
    QTest::newRow("hello full") << QByteArray(R"({"type":"hello","width":2560,"height":1440,"codec":"h264",)"
                                              R"("active_monitor":1,"privacy":true})")
                                << 2560 << 1440 << "h264" << 1 << true;
    // Every member here is unusable in its own way: a number as text, a fraction, an empty codec,
    // a number in place of a bool. None may be converted, and none may spoil the session's values.
    QTest::newRow("wrong member types ignored")
        << QByteArray(
               R"({"type":"hello","width":"2560","height":720.5,"codec":"","privacy":1,"monitor":"1"})")
        << 1920 << 1080 << "hevc" << 0 << false;
    QTest::newRow("negative size ignored")
        << QByteArray(R"({"type":"hello","width":-5,"height":-1})") << 1920 << 1080 << "hevc" << 0 << false;
    // 1e12 is a whole number but does not fit in an int, so it must be refused before any
    // narrowing.
    QTest::newRow("huge width ignored")
        << QByteArray(R"({"type":"hello","width":1e12})") << 1920 << 1080 << "hevc" << 0 << false;
    QTest::newRow("privacy_state") << QByteArray(R"({"type":"privacy_state","enabled":true})") << 1920 << 1080
                                   << "hevc" << 0 << true;
    // The list and the active index are handled apart: an empty list does not stop the index from
    // being taken.
    QTest::newRow("monitors empty keeps list, sets active")
        << QByteArray(R"({"type":"monitors","monitors":[],"active_monitor":1})") << 1920 << 1080 << "hevc"
        << 1 << false;
    QTest::newRow("unknown type") << QByteArray(R"({"type":"welcome","width":800})") << 1920 << 1080 << "hevc"
                                  << 0 << false;
}

void tst_OrloRemoteProtocol::incomingControl() {
    QFETCH(QByteArray, json);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, codec);
    QFETCH(int, monitor);
    QFETCH(bool, privacy);
    RemoteTestEnv env;
    OrloRemoteSessionController &c = *env.controller;
    // The false marks the message as text, so it goes the control way and not the media way. No
    // connection is needed, because handleIncoming works on the controller's state alone in these
    // rows.
    c.handleIncoming({false, json});
    QCOMPARE(c.streamWidth(), width);
    QCOMPARE(c.streamHeight(), height);
    QCOMPARE(c.activeCodec(), codec);
    QCOMPARE(c.activeMonitorIndex(), monitor);
    QCOMPARE(c.privacyEnabled(), privacy);
}

// Shows how gaps in a display entry are filled. A missing index becomes the position in the array,
// a blank name becomes "Display" with index + 1, and a missing or fractional size becomes 1920 by
// 1080 at 60.
void tst_OrloRemoteProtocol::displayList() {
    RemoteTestEnv env;
    OrloRemoteSessionController &c = *env.controller;
    QSignalSpy changed(&c, &OrloRemoteSessionController::monitorsChanged);
    c.handleIncoming({false, QByteArray(R"({"type":"monitors","monitors":[)"
                                        R"({"index":0,"name":"  ","width":2560,"height":1440,"hz":144},)"
                                        R"({"name":" Side\n","width":1280.5},)"
                                        R"({},)"
                                        R"(7)"
                                        R"(],"active_monitor":2})")});
    // One message gives one signal, however many entries it carries.
    QCOMPARE(changed.count(), 1);
    // Entry 1 has no index and takes position 1; its name is trimmed and 1280.5 is not whole, so
    // 1920 is used. The bare 7 is not an object, yet it keeps its place with default values, so
    // the entries after such a one would not shift.
    const QList<OrloRemoteMonitorInfo> expected{
        {0, QStringLiteral("Display 1"), 2560, 1440, 144},
        {1, QStringLiteral("Side"), 1920, 1080, 60},
        {2, QStringLiteral("Display 3"), 1920, 1080, 60},
        {3, QStringLiteral("Display 4"), 1920, 1080, 60},
    };
    QCOMPARE(c.monitors(), expected);
    QCOMPARE(c.activeMonitorIndex(), 2);
    // monitorList is the same list as variant maps, with the members reached by name.
    QCOMPARE(c.monitorList().size(), 4);
    QCOMPARE(c.monitorList().at(1).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Side"));

    // The same list again changes nothing; hello carries a list too.
    c.handleIncoming({false, QByteArray(R"({"type":"hello","monitors":[{"index":5}]})")});
    // The one-entry list replaces all four displays. The made-up name follows the index and not
    // the position: index 5 at position 0 gives "Display 6".
    QCOMPARE(c.monitors(), (QList<OrloRemoteMonitorInfo>{{5, QStringLiteral("Display 6"), 1920, 1080, 60}}));
}

void tst_OrloRemoteProtocol::displayListIsBounded() {
    QJsonArray many;
    for (int i = 0; i < 500; ++i) {
        many.append(QJsonObject{{QStringLiteral("index"), i}});
    }
    // The list length is set by the other side, so reading stops at kMaxMonitors. Of the 500
    // entries the first 64 are kept, in order, which leaves index 63 as the last.
    const QList<OrloRemoteMonitorInfo> list = OrloRemoteSessionController::monitorsFromJson(many);
    QCOMPARE(list.size(), OrloRemoteSessionController::kMaxMonitors);
    QCOMPARE(list.last().index, 63);
}

// The round trip is measured on the session's own clock, from the last ping sent to the pong that
// arrives. The fake timers move that clock, so the delays are exact apart from rounding.
void tst_OrloRemoteProtocol::pong() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    QVERIFY(link);
    OrloRemoteSessionController &c = *env.controller;
    // Before any ping a pong means nothing.
    link->pushJson({{QStringLiteral("type"), QStringLiteral("pong")}});
    QCOMPARE(c.rttMs(), 0);
    env.timers->advance(2.0);
    // The first ping goes out after two seconds and is the only message so far, so connecting by
    // itself sends nothing.
    QCOMPARE(link->sentTypes(), QStringList{QStringLiteral("ping")});
    // The ping carries the sending time in whole milliseconds. The clock has not moved since
    // advance returned, so the same sum can be done here.
    QCOMPARE(link->sentJson(0).value(QLatin1String("t")).toInteger(),
             qint64(env.timers->nowSeconds() * 1000));
    // An answer 0 ms later still counts as 1 ms; the pong's own "t" does not matter.
    link->pushJson({{QStringLiteral("type"), QStringLiteral("PONG")}, {QStringLiteral("t"), 5}});
    // The floor of 1 keeps a measured time apart from 0, the value that stands before any
    // measurement.
    QCOMPARE(c.rttMs(), 1);
    env.timers->advance(2.0); // second ping
    env.timers->advance(0.045);
    link->pushJson({{QStringLiteral("type"), QStringLiteral("pong")}});
    // The pong comes 45 ms after the second ping. One millisecond either way is allowed because
    // seconds held as a double are turned into whole milliseconds.
    QVERIFY2(c.rttMs() >= 44 && c.rttMs() <= 46, qPrintable(QString::number(c.rttMs())));
}

// An "error" message from the other side is only a notice: its text goes to statusMessage, while
// errorMessage stays unset and the link stays up.
void tst_OrloRemoteProtocol::errorMessageKeepsSession() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    OrloRemoteSessionController &c = *env.controller;
    link->pushJson(
        {{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("message"), QString()}});
    QCOMPARE(c.statusMessage(), QString());
    link->pushJson({{QStringLiteral("type"), QStringLiteral("error")},
                    {QStringLiteral("message"), QStringLiteral("Encoder busy")}});
    QCOMPARE(c.statusMessage(), QStringLiteral("Encoder busy"));
    QVERIFY(c.isConnected());
    QVERIFY(!c.errorMessage());
}

// Follows two video frames and one sound packet from the link to the fakes at the far end, then
// checks the frame count that the rate display is built on.
void tst_OrloRemoteProtocol::mediaFramesReachRendererAndPlayer() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    OrloRemoteSessionController &c = *env.controller;
    const QByteArray sps("\x67\x42\x00\x1f", 4);
    const QByteArray pps("\x68\xce\x3c\x80", 4);
    const QByteArray idr("\x65\x88\x84\x00", 4);
    // The access unit joins three units, each behind a four-byte start code. The second frame
    // below uses the three-byte form, which must be recognised too.
    const QByteArray au =
        QByteArray("\0\0\0\1", 4) + sps + QByteArray("\0\0\0\1", 4) + pps + QByteArray("\0\0\0\1", 4) + idr;
    link->pushBinary(OrloRemoteMediaFrame::makeVideo(true, false, au));
    link->pushBinary(OrloRemoteMediaFrame::makeVideo(false, false, QByteArray("\0\0\1\x41\x9a", 5)));
    link->pushBinary(OrloRemoteMediaFrame::makeAudio(2, 24000, QByteArray("\x00\x80\xFF\x7F", 4)));
    // The counter goes up as messages arrive, before settle(), and sound does not count: three
    // messages give 2.
    QCOMPARE(c.frameCounter(), 2);
    env.settle();
    {
        // The fakes are filled from other threads, so their records are read under the mutex and
        // only after settle(). The inner block releases this lock before the audio one is taken.
        QMutexLocker lock(&env.video->mutex);
        QCOMPARE(env.video->samples.size(), 2);
        // The start code is replaced by a four-byte length, high byte first, here 4 for the four
        // bytes of idr. The parameter sets are not part of the sample.
        QCOMPARE(env.video->samples.at(0), QByteArray("\0\0\0\4", 4) + idr);
    }
    QMutexLocker lock(&env.audio->mutex);
    QCOMPARE(env.audio->scheduled.size(), 1);
    QCOMPARE(env.audio->sampleRate, 24000);
    QCOMPARE(env.audio->channels, 2);
    const auto *f = reinterpret_cast<const float *>(env.audio->scheduled.at(0).constData());
    // Samples are signed 16-bit with the low byte first, divided by 32768. Bytes 00 80 are -32768
    // and give exactly -1; FF 7F are 32767 and give just under 1.
    QCOMPARE(f[0], -1.0f);
    QCOMPARE(f[1], 32767.0f / 32768.0f);

    // The frame-rate loop takes the count each second.
    lock.unlock();
    // After one second the count of 2 moves to liveFps and the counter starts again from 0. The
    // next second brings no frames, so the rate falls to 0 and does not keep its old value.
    env.timers->advance(1.0);
    QCOMPARE(c.liveFps(), 2);
    QCOMPARE(c.frameCounter(), 0);
    env.timers->advance(1.0);
    QCOMPARE(c.liveFps(), 0);
}

// The first three rates lie below the range and are raised to 6000, zero included; 24000 passes
// unchanged; the last two are lowered to 48000. For 96000 the bytes are 0x00017700, that is 65536
// + 30464.
void tst_OrloRemoteProtocol::hostileAudioRates_data() {
    QTest::addColumn<QByteArray>("rateBytes"); // bytes 2..5 of the header, big-endian
    QTest::addColumn<int>("played");
    QTest::newRow("50 Hz") << QByteArray("\x00\x00\x00\x32", 4) << 6000;
    QTest::newRow("1 Hz") << QByteArray("\x00\x00\x00\x01", 4) << 6000;
    QTest::newRow("0 Hz") << QByteArray("\x00\x00\x00\x00", 4) << 6000;
    QTest::newRow("24000 Hz") << QByteArray("\x00\x00\x5D\xC0", 4) << 24000;
    QTest::newRow("96000 Hz") << QByteArray("\x00\x01\x77\x00", 4) << 48000;
    QTest::newRow("4294967295 Hz") << QByteArray("\xFF\xFF\xFF\xFF", 4) << 48000;
}

void tst_OrloRemoteProtocol::hostileAudioRates() {
    // 9,600 bytes of mono sound under a header claiming any rate: played at a rate held to
    // 6000...48000 Hz as one buffer of the same 4,800 frames, whatever the rate claims.
    QFETCH(QByteArray, rateBytes);
    QFETCH(int, played);
    // The header is 2 + 4 + 2 = 8 bytes and the sound 9600, hence the 9608 checked below. At two
    // bytes per mono sample that makes 4800 frames.
    const QByteArray message =
        QByteArray("A\x01", 2) + rateBytes + QByteArray(2, '\0') + QByteArray(9600, '\x11');
    QCOMPARE(message.size(), 9608);
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    link->pushBinary(message);
    env.settle();
    QMutexLocker lock(&env.audio->mutex);
    QCOMPARE(env.audio->sampleRate, played);
    QCOMPARE(env.audio->channels, 1);
    QCOMPARE(env.audio->scheduled.size(), 1);
    // The frame count does not depend on the rate, so a tiny claimed rate cannot blow the buffer
    // up. Each sample is now a float: 4800 * 4 = 19200 bytes.
    QCOMPARE(env.audio->scheduled.at(0).size(), qsizetype(4800 * sizeof(float)));
}

// None of these messages may count as a frame, close the link or leave a display behind. They
// cover a header without payload, an unknown kind, text that is not JSON, a JSON array, and a
// known type whose list is not a list.
void tst_OrloRemoteProtocol::malformedInputIsIgnored() {
    RemoteTestEnv env;
    FakeRemoteStreamLink *link = env.connect();
    OrloRemoteSessionController &c = *env.controller;
    link->pushBinary(QByteArray(8, 'H'));
    link->pushBinary(QByteArray("B\x01\0\0\0\0\0\0\x01", 9));
    link->pushText(QStringLiteral("not json"));
    link->pushText(QStringLiteral("[1,2]"));
    link->pushText(QStringLiteral(R"({"type":"monitors","monitors":"x"})"));
    QCOMPARE(c.frameCounter(), 0);
    QVERIFY(c.isConnected());
    QVERIFY(c.monitors().isEmpty());
}

// Supplies main() with an application object but no GUI, so the tests run without a display. The
// moc file is included after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_OrloRemoteProtocol)
#include "tst_OrloRemoteProtocol.moc"
