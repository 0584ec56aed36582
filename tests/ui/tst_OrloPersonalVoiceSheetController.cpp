/*
 * Drives the personal voice sheet controller through whole user journeys and checks the pure rule
 * functions it is built on. The journeys talk to a fake PC over its base URL, while microphone,
 * player, timers and haptics are in-process fakes. Replies travel through the real store, so a
 * test arranges a reply first, calls the sheet, and then waits for the answer. Audio and time move
 * by explicit calls: a take grows when blocks are delivered, and the countdown moves when the fake
 * timers are advanced. The journey tests begin with make(), which builds the fixture in dependency
 * order, and cleanup() takes it apart starting with the sheet. The table-driven tests need none of
 * that fixture.
 */
#include "../store/OrloStoreTestEnv.h"
#include "FakePc.h"

#include "platform/OrloFakeAudioInput.h"
#include "platform/OrloFakeAudioPlayer.h"
#include "platform/OrloFakeHaptics.h"
#include "platform/OrloFakeTimerSource.h"
#include "platform/OrloHaptics.h"
#include "ui/voice/OrloPersonalVoiceRecordRules.h"
#include "ui/voice/OrloPersonalVoiceSheetController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Text that does not parse gives an empty object rather than an error, so a typo in one of the
// JSON literals shows up later as missing fields in a reply.
QJsonObject obj(const char *json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Adds the success flag to whatever fields the caller passes; with no argument the reply is just
// that flag. An "ok" already in the object would be overwritten with true.
FakePc::Reply ok(QJsonObject o = {}) {
    o.insert(QStringLiteral("ok"), true);
    return FakePc::Reply::json(o);
}

// A refusal carries status 422 and also a readable body, since the tests check that the error
// code, the heard digits and the transcript in the body reach the user.
FakePc::Reply refused(const char *json) {
    return FakePc::Reply::json(obj(json), 422);
}

const QString kKey = OrloStoreTestEnv::key32('k');
// total_steps is 5 although three steps are listed, so a total of 5 on the record screen has to
// come from the field and not from the length of the list. Step 1 alone has a kind and code
// digits, which makes it the consent step. The limit of 5.0 s on step 2 is what the automatic stop
// in enrolment() runs into.
const char *kChallenge =
    R"({"challenge_id":"ch1","total_steps":5,"otp_digits":"4821","expires_in_sec":120,"step_min_duration_sec":1.0,
        "steps":[{"step_index":1,"kind":"consent_otp","text":"I agree 4 8 2 1","otp_digits":"4821","max_duration_sec":8.0},
                 {"step_index":2,"text":"The sun is bright","max_duration_sec":5.0},
                 {"step_index":3,"text":"Rain in the hills","max_duration_sec":2.0}]})";
// The voices have no key of their own here, so "pv:b" can be matched to Bao only through the
// prefix "pv:" and the id "b".
const char *kList = R"({"voices":[{"id":"a","name":"Anna","lang":"en"},{"id":"b","name":"Bao","lang":"vi"}],
                        "active_assistant_voice":"pv:b","limit":3})";

// A small WAV the recorder can play: the length given to the header equals the 480 zero bytes
// appended after it. The two numbers have to change together.
QByteArray clip() {
    QByteArray w = PersonalVoiceLiveRecorder::wavHeader(480);
    w.append(QByteArray(480, '\0'));
    return w;
}

} // namespace

// Qt Test runs the private slots as tests and pairs a function with its table by the _data suffix.
// make(), speak() and toRecordScreen() sit outside that section so that they are not run as tests
// themselves.
class tst_OrloPersonalVoiceSheetController : public QObject {
    Q_OBJECT

    std::unique_ptr<OrloStoreTestEnv> env;
    // Real requests reach this server, so its answers arrive through the event loop. That is why
    // checks on an answer use the QTRY macros, while checks right after a call see the state the
    // sheet sets synchronously.
    std::unique_ptr<FakePc> pc;
    // Shared with the sheet, so a test can keep delivering blocks, answer the permission question
    // or make the start fail after the sheet has been built.
    std::shared_ptr<OrloFakeAudioInput> input;
    std::shared_ptr<OrloFakeAudioPlayerFactory> players;
    // The clock of the sheet. Time stands still until a test advances it, so a countdown can be
    // checked to the second however slowly the test runs.
    std::shared_ptr<OrloFakeTimerSource> timers;
    std::shared_ptr<OrloFakeHaptics> haptics;
    std::unique_ptr<OrloPersonalVoiceSheetController> sheet;

    OrloAppStore &store() { return *env->store; }

    // The order matters. The server starts first because the pairing needs its base URL, the
    // pairing is entered before env->make(), and the sheet is given the store only after that
    // call. withKey gives the same key to both ends; with paired true and withKey false the result
    // is a pairing without encryption.
    void make(bool paired, bool withKey, const QString &lang = QStringLiteral("en")) {
        pc = std::make_unique<FakePc>();
        QVERIFY(pc->start());
        if (withKey)
            pc->setE2eeKey(kKey.toLatin1());
        env = std::make_unique<OrloStoreTestEnv>();
        if (paired)
            env->pair(pc->baseUrl(), QString(), QStringLiteral("tok-1"), QStringLiteral("pc-1"),
                      withKey ? kKey : QString());
        env->make();
        input = std::make_shared<OrloFakeAudioInput>();
        players = std::make_shared<OrloFakeAudioPlayerFactory>();
        timers = std::make_shared<OrloFakeTimerSource>();
        haptics = std::make_shared<OrloFakeHaptics>();
        // Haptics are reached through a static setting instead of the sheet's constructor, so the
        // fake is installed here and cleanup() has to remove it again.
        OrloHaptics::setCurrent(haptics);
        sheet = std::make_unique<OrloPersonalVoiceSheetController>(input, players, timers);
        sheet->setStore(&store());
        sheet->setLang(lang);
    }

    // Seconds of a quiet tone through the microphone, a meter tick per 0.05 s.
    void speak(double seconds) {
        // Rounds to whole ticks, because a quotient such as 2.3 / 0.05 may land just below 46 and
        // a plain cast would then lose a tick.
        const int ticks = static_cast<int>(std::lround(seconds / 0.05));
        // The loop also ends when the recorder stops by itself, so a test can ask for more speech
        // than a take may hold. With speak(6) and a take limit of 4.9 s, far fewer than the 120
        // computed ticks are delivered.
        for (int k = 0; k < ticks && sheet->recorder()->isRecording(); ++k) {
            // 2400 samples are 0.05 s at the 48 samples per millisecond used in these tests, the
            // same amount the clock moves on the next line. Audio length and elapsed time thus
            // stay equal; changing one number alone would make them drift apart.
            input->deliver(OrloFakeAudioInput::tone(220, 0.2, 2400));
            timers->advance(0.05);
        }
    }

    // Takes the ordinary way from the list to sentence 1. The reply is set before the request goes
    // out, and the final wait covers the round trip, so the caller finds a challenge in place. The
    // reply stays set, which lets a later refresh in the same test fetch a set again.
    void toRecordScreen() {
        pc->setReply("POST", "/api/personal-voices/challenge", ok(obj(kChallenge)));
        sheet->startCreate();
        sheet->setConsentOwner(true);
        sheet->setConsentNoImpersonation(true);
        sheet->setConsentResponsibility(true);
        sheet->setDisplayNameDraft(QStringLiteral("Me"));
        sheet->requestChallengeAndEnterRecordStep();
        QTRY_COMPARE(sheet->step(), int(OrloPersonalVoiceSheetController::Record));
    }

private slots:
    // Qt Test calls this after each test function and table row, also after a failed one. The
    // sheet holds a plain pointer to the store inside env, so it has to go before env. After a
    // test that did not call make() the pointers are already null and the resets do nothing.
    void cleanup() {
        sheet.reset();
        env.reset();
        pc.reset();
        OrloHaptics::setCurrent(nullptr);
    }

    // The take limit is the step's limit less 0.1 s, held between 2.5 and 7.9 s. For 30 the upper
    // bound applies and gives 7.9; for 2.0 the result of 1.9 is raised to 2.5, which keeps the
    // maximum above the usual 2.2 s minimum. Without a step the challenge's own limit counts: 6.0
    // gives 5.9.
    void takeMaximum_data() {
        QTest::addColumn<double>("stepLimit"); // negative: no step
        QTest::addColumn<double>("challengeLimit");
        QTest::addColumn<double>("expected");
        QTest::newRow("8.0") << 8.0 << 30.0 << 7.9;
        QTest::newRow("30") << 30.0 << 30.0 << 7.9;
        QTest::newRow("5.0") << 5.0 << 30.0 << 4.9;
        QTest::newRow("2.0") << 2.0 << 30.0 << 2.5;
        QTest::newRow("no step") << -1.0 << 6.0 << 5.9;
    }
    void takeMaximum() {
        QFETCH(double, stepLimit);
        QFETCH(double, challengeLimit);
        QFETCH(double, expected);
        PersonalVoiceChallenge c;
        c.stepMaxDurationSec = challengeLimit;
        std::optional<PersonalVoiceChallengeStep> step;
        // A negative limit in the table leaves the optional empty, which is how the case without a
        // current step is passed on.
        if (stepLimit >= 0) {
            step = PersonalVoiceChallengeStep{};
            step->maxDurationSec = stepLimit;
        }
        QVERIFY(qFuzzyCompare(OrloPersonalVoiceSheetController::takeMaxDuration(step, c), expected));
    }

    void rules() {
        using C = OrloPersonalVoiceSheetController;
        PersonalVoiceChallenge c;
        c.stepMinDurationSec = 1.0;
        // The challenge can lengthen the minimum but not shorten it below 2.2 s: a value of 1.0 is
        // raised to 2.2, while 3.1 stands.
        QCOMPARE(C::takeMinDuration(c), 2.2);
        c.stepMinDurationSec = 3.1;
        QCOMPARE(C::takeMinDuration(c), 3.1);

        // The limit is 48 characters as a reader counts them. Surrounding spaces are kept, so a
        // name is not changed under the user's hands while it is being typed.
        QCOMPARE(C::limitDisplayName(QString(60, u'x')), QString(48, u'x'));
        QCOMPARE(C::limitDisplayName(QStringLiteral("  short ")), QStringLiteral("  short "));
        // An accented letter made of two code points and an emoji pair count as one each.
        const QString e = QStringLiteral("e\u0301");
        QString accents;
        for (int k = 0; k < 50; ++k)
            accents += e;
        // 50 letters of two code units each make 100 units; cutting to 48 letters leaves 96.
        // Counting code units instead would have left 48 units, or 24 letters.
        QCOMPARE(C::limitDisplayName(accents).size(), 96);
        QString emoji;
        for (int k = 0; k < 49; ++k)
            emoji += QStringLiteral("\U0001F600");
        // An emoji is a surrogate pair, so 49 of them are 98 units and the limit of 48 leaves 96,
        // with no pair cut in half.
        QCOMPARE(C::limitDisplayName(emoji).size(), 96);

        // Digits and transcript are independent parts: either may be missing, a middle dot joins
        // them when both are there, and with neither the text is empty. The language changes the
        // labels, not what the PC heard.
        QCOMPARE(C::heardInfo(QStringLiteral("1243"), QString(), "en"), QStringLiteral("Digits heard: 1243"));
        QCOMPARE(C::heardInfo(QStringLiteral("1243"), QStringLiteral("one two"), "vi"),
                 QStringLiteral("Số nghe được: 1243 · PC nghe thấy: \"one two\""));
        QCOMPARE(C::heardInfo(QString(), QString(), "en"), QString());

        PersonalVoiceItem v;
        v.id = QStringLiteral("a");
        v.voiceKey = QStringLiteral("pv:other");
        // A voice counts as active when the active key equals either its own key or "pv:" followed
        // by its id. Both forms have to match, since the list may name the active voice one way
        // while the item carries another key.
        QVERIFY(C::isVoiceActive(v, QStringLiteral("pv:a")));
        QVERIFY(C::isVoiceActive(v, QStringLiteral("pv:other")));
        QVERIFY(!C::isVoiceActive(v, QStringLiteral("default")));
        // Space around the code, upper case and a region suffix are all tolerated in a language
        // code.
        QVERIFY(C::isVietnamese(QStringLiteral(" VI-vn")));
        QVERIFY(!C::isVietnamese(QStringLiteral("en")));

        // The row's badges: the studio badge from five fused takes on, the date part of the time.
        QCOMPARE(C::studioBadgeText(4), QString());
        QCOMPARE(C::studioBadgeText(5), QStringLiteral("Studio 5x"));
        QCOMPARE(C::studioBadgeText(12), QStringLiteral("Studio 12x"));
        QCOMPARE(C::createdDateText(QStringLiteral("2026-03-01T10:00:00Z")), QStringLiteral("2026-03-01"));
        QCOMPARE(C::createdDateText(QString()), QString());
        QCOMPARE(C::deviceBadgeText(QStringLiteral("ios")), QStringLiteral("IOS"));
    }

    // The progress row: capsule k is green once accepted, else red (recording) or blue for the
    // current sentence, else grey; a PC's huge count draws a bounded row.
    void recordCapsules_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("i");
        QTest::addColumn<int>("c");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<QString>("expected");
        // The states are written out from left to right, one word per capsule, so a row shows the
        // whole picture for its n, i, c and recording flag.
        QTest::newRow("first, ready") << 5 << 1 << 0 << false << "current pending pending pending pending";
        QTest::newRow("first, recording")
            << 5 << 1 << 0 << true << "recording pending pending pending pending";
        QTest::newRow("third after two") << 5 << 3 << 2 << false << "done done current pending pending";
        QTest::newRow("third recording") << 5 << 3 << 2 << true << "done done recording pending pending";
        QTest::newRow("all done") << 5 << 5 << 5 << false << "done done done done done";
        // Accepted takes win over the recording state: with 7 accepted of 3 the row is three times
        // done, even though the recording flag is set.
        QTest::newRow("c beyond n") << 3 << 3 << 7 << true << "done done done";
        QTest::newRow("one sentence") << 1 << 1 << 0 << false << "current";
        // Zero sentences are drawn as one capsule, so the row is not empty before a usable count
        // is known.
        QTest::newRow("no sentences") << 0 << 1 << 0 << false << "current";
        // When the current sentence lies beyond the row, no capsule is marked as current; the
        // first is done because of c = 1 and the second stays pending.
        QTest::newRow("i beyond n") << 2 << 4 << 1 << false << "done pending";
        // The row stops at 24 capsules, one current and 23 pending, whatever count the PC sends.
        // Without the bound, the count of 100000 would turn into that many items.
        QTest::newRow("huge n") << 100000 << 1 << 0 << false
                                << ("current" + QStringLiteral(" pending").repeated(23));
    }
    void recordCapsules() {
        QFETCH(int, n);
        QFETCH(int, i);
        QFETCH(int, c);
        QFETCH(bool, recording);
        QFETCH(QString, expected);
        QCOMPARE(OrloPersonalVoiceRecordRules::capsules(n, i, c, recording).join(u' '), expected);
    }

    void recordBars_data() {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("height");
        // The height is the level times 42 with a floor of 6: 0.12 gives 5.04 and is raised to 6,
        // while 0.5 gives 21. Levels up to 1/7 therefore look alike.
        QTest::newRow("rest 0.12") << 0.12 << 6.0; // 5.04 is below the floor
        QTest::newRow("floor edge") << 6.0 / 42 << 6.0;
        QTest::newRow("half") << 0.5 << 21.0;
        QTest::newRow("full") << 1.0 << 42.0;
        QTest::newRow("zero") << 0.0 << 6.0;
        QTest::newRow("negative") << -1.0 << 6.0;
        // NaN compares false with everything, so the order of operands in a minimum or maximum
        // decides whether it slips through. This row holds the rule that it ends at the floor.
        QTest::newRow("nan") << std::nan("") << 6.0;
    }
    void recordBars() {
        QFETCH(double, level);
        QFETCH(double, height);
        QVERIFY(qFuzzyCompare(OrloPersonalVoiceRecordRules::barHeight(level), height));
    }

    // Which bottom controls show, and the status line under the waveform.
    void recordBottomAndStatus_data() {
        QTest::addColumn<bool>("enrolling");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<QString>("bottom");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("text");
        // The bottom control follows a fixed precedence: enrolling first, then recording, then
        // blocked, then the record button. The status line depends only on the recording flag and
        // the elapsed time, so it stays at ready in the blocked and enrolling rows.
        QTest::newRow("ready") << false << false << false << 0.0 << "record"
                               << "ready"
                               << "Ready for take 2/5";
        QTest::newRow("recording, short") << false << true << false << 1.0 << "recording"
                                          << "recording"
                                          << "Recording take 2/5...";
        // The boundary belongs to the finished side: exactly 2.2 s against a minimum of 2.2 s
        // already invites the user to stop.
        QTest::newRow("recording, at minimum") << false << true << false << 2.2 << "recording"
                                               << "pastMinimum"
                                               << "Recording... Tap Stop when done";
        // A challenge that expires during a take does not take the stop button away, because
        // recording ranks above blocked.
        QTest::newRow("expired during a take") << false << true << true << 3.0 << "recording"
                                               << "pastMinimum"
                                               << "Recording... Tap Stop when done";
        QTest::newRow("blocked") << false << false << true << 0.0 << "blocked"
                                 << "ready"
                                 << "Ready for take 2/5";
        QTest::newRow("enrolling") << true << false << false << 0.0 << "enrolling"
                                   << "ready"
                                   << "Ready for take 2/5";
        QTest::newRow("enrolling and blocked") << true << false << true << 0.0 << "enrolling"
                                               << "ready"
                                               << "Ready for take 2/5";
    }
    void recordBottomAndStatus() {
        using R = OrloPersonalVoiceRecordRules;
        QFETCH(bool, enrolling);
        QFETCH(bool, recording);
        QFETCH(bool, blocked);
        QFETCH(double, elapsed);
        QFETCH(QString, bottom);
        QFETCH(QString, status);
        QFETCH(QString, text);
        QCOMPARE(R::bottomName(R::bottom(enrolling, recording, blocked)), bottom);
        const R::Status st = R::status(recording, elapsed, 2.2);
        QCOMPARE(R::statusName(st), status);
        QCOMPARE(R::statusText(st, 2, 5, false), text);
    }

    // The texts that carry the numbers, in both languages.
    void recordTexts_data() {
        // The column named which picks the function under test, and flag means something different
        // for each: a retry for the record button, the consent step for the label. The other
        // functions are not given it.
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("i");
        QTest::addColumn<int>("n");
        QTest::addColumn<int>("c");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("vi");
        QTest::newRow("title") << "title" << 2 << 5 << 0 << false << "Sentence 2/5"
                               << "Câu 2/5";
        // With nothing done yet the chip advertises 5 takes although n is 3 in this row, so that
        // number is fixed wording and not the count of the set. From the first accepted take on,
        // the chip shows c out of n.
        QTest::newRow("chip none") << "chip" << 1 << 3 << 0 << false << "Studio 5 takes"
                                   << "Studio 5 câu";
        QTest::newRow("chip some") << "chip" << 3 << 5 << 2 << false << "2/5 done"
                                   << "Đã xong 2/5";
        QTest::newRow("enrolling mid")
            << "enrolling" << 4 << 5 << 3 << false << "Verifying sentence 4/5 on PC..."
            << "Đang xác thực câu 4/5 trên PC...";
        QTest::newRow("enrolling last")
            << "enrolling" << 5 << 5 << 4 << false << "Fusing all 5 studio takes on PC..."
            << "Đang ghép 5 câu Studio & tạo màu giọng trên PC...";
        // The fusing text appears from the last sentence on, not just at it: index 6 of 5 reads
        // the same as 5 of 5. Below that, the text names the sentence being verified.
        QTest::newRow("enrolling beyond")
            << "enrolling" << 6 << 5 << 4 << false << "Fusing all 5 studio takes on PC..."
            << "Đang ghép 5 câu Studio & tạo màu giọng trên PC...";
        QTest::newRow("record") << "record" << 2 << 5 << 1 << false << "Record Sentence 2/5"
                                << "Ghi âm câu 2/5";
        QTest::newRow("retry") << "record" << 2 << 5 << 1 << true << "Retry Sentence 2/5"
                               << "Ghi lại câu 2/5";
        QTest::newRow("stop mid") << "stop" << 1 << 5 << 0 << false << "Stop & Verify Sentence 1/5"
                                  << "Dừng & Lưu câu 1/5";
        QTest::newRow("stop last") << "stop" << 5 << 5 << 4 << false << "Stop & Finish Sentence 5/5"
                                   << "Dừng & Hoàn tất câu 5/5";
        QTest::newRow("label consent")
            << "label" << 1 << 5 << 0 << true << "SENTENCE 1/5 · LIVE CONSENT & 4-DIGIT CODE"
            << "CÂU 1/5 · XÁC THỰC NGƯỜI THẬT & MÃ 4 SỐ";
        // The 8 seconds are part of the wording; sentenceLabel() receives no duration, so the
        // label does not follow the limit of the current step.
        QTest::newRow("label reading")
            << "label" << 3 << 5 << 2 << false << "SENTENCE 3/5 · READ NATURALLY (< 8s)"
            << "CÂU 3/5 · ĐỌC TỰ NHIÊN (< 8 GIÂY)";
    }
    void recordTexts() {
        using R = OrloPersonalVoiceRecordRules;
        QFETCH(QString, which);
        QFETCH(int, i);
        QFETCH(int, n);
        QFETCH(int, c);
        QFETCH(bool, flag);
        QFETCH(QString, en);
        QFETCH(QString, vi);
        for (const bool v : {false, true}) {
            QString got;
            if (which == "title")
                got = R::progressTitle(i, n, v);
            else if (which == "chip")
                got = R::chipText(c, n, v);
            else if (which == "enrolling")
                got = R::enrollingTitle(i, n, v);
            else if (which == "record")
                got = R::recordLabel(flag, i, n, v);
            else if (which == "stop")
                got = R::stopLabel(i, n, v);
            else
                got = R::sentenceLabel(flag, i, n, v);
            QCOMPARE(got, v ? vi : en);
        }
        // Runs for each row of the table, whichever text it is about, so chipDone() is checked
        // with counts from 0 to 4 and turns true at the first accepted take.
        QCOMPARE(R::chipDone(c), c >= 1);
    }

    void codeTiles() {
        using R = OrloPersonalVoiceRecordRules;
        // One tile per character, in the order of the code, so the user can read the digits off
        // one by one. An empty code gives no tiles, and the number of tiles follows the code's
        // length up to a fixed limit.
        QCOMPARE(R::codeTiles(QStringLiteral("4821")), QStringList({"4", "8", "2", "1"}));
        QCOMPARE(R::codeTiles(QStringLiteral("123456")).size(), 6);
        QCOMPARE(R::codeTiles(QString()), QStringList());
        QCOMPARE(R::codeTiles(QString(5000, u'7')).size(), R::kMaxCodeTiles);
        // A character outside the basic plane stays one tile.
        QCOMPARE(R::codeTiles(QStringLiteral("1\U0001F600")).size(), 2);
    }

    // The sheet's own words: the title per screen, the delete question, the privacy note only
    // speaking of end-to-end encryption where the pairing has a key.
    void sheetTexts() {
        make(true, false);
        pc->setReply("GET", "/api/personal-voices", ok(obj(kList)));
        QCOMPARE(sheet->navTitle(), QStringLiteral("Personal Voice"));
        QVERIFY(!sheet->isPairingSealed());
        QVERIFY(!sheet->listPrivacyNote().contains(QStringLiteral("E2EE")));
        // Both ends receive the key, the fake PC here and the store's preferences on the next
        // line. The sheet reads the pairing afresh, so isPairingSealed() and the note change
        // without the sheet being rebuilt.
        pc->setE2eeKey(kKey.toLatin1());
        store().prefs()->setE2eeKeyB64(kKey);
        QVERIFY(sheet->isPairingSealed());
        QVERIFY(sheet->listPrivacyNote().startsWith(
            QStringLiteral("100% processed & stored locally on your paired PC (E2EE). ")));
        sheet->startCreate();
        QCOMPARE(sheet->navTitle(), QStringLiteral("Legal Consent"));
        // The texts are worked out from the current language when asked for, so switching it on an
        // open sheet changes the title and the note at once and leaves the step as it is.
        sheet->setLang(QStringLiteral("vi"));
        QCOMPARE(sheet->navTitle(), QStringLiteral("Cam Kết Pháp Lý"));
        QVERIFY(sheet->listPrivacyNote().contains(QStringLiteral("(mã hóa E2EE)")));
        sheet->goBack();
        QCOMPARE(sheet->navTitle(), QStringLiteral("Giọng Trợ Lý Cá Nhân"));
        sheet->setLang(QStringLiteral("en"));

        // The delete question quotes the voice's name, which comes from the loaded list. The list
        // therefore has to be in place before askDelete() can turn the id "a" into Anna.
        sheet->appear();
        QTRY_VERIFY(!sheet->isLoadingList());
        QCOMPARE(sheet->deleteQuestionMessage(), QString());
        sheet->askDelete(QStringLiteral("a"));
        QCOMPARE(sheet->deleteQuestionMessage(),
                 QStringLiteral("\"Anna\" will be permanently removed from your PC. If active, Ovalin will "
                                "switch back to Default Orlo."));
        sheet->setLang(QStringLiteral("vi"));
        QCOMPARE(
            sheet->deleteQuestionMessage(),
            QStringLiteral("Giọng \"Anna\" sẽ bị xóa hoàn toàn khỏi PC của bạn. Nếu đang dùng giọng này, "
                           "Ovalin sẽ chuyển về giọng mặc định."));
        sheet->cancelDelete();
        QCOMPARE(sheet->deleteQuestionMessage(), QString());

        pc->setReply("POST", "/api/personal-voices/challenge", ok(obj(kChallenge)));
        // The language is still Vietnamese here, so the titles that follow also show that the
        // record screen obeys a language change in mid-course.
        toRecordScreen();
        QCOMPARE(sheet->navTitle(), QStringLiteral("Ghi Âm Trực Tiếp"));
        sheet->setLang(QStringLiteral("en"));
        QCOMPARE(sheet->navTitle(), QStringLiteral("Live Mic Verification"));
    }

    void listActions() {
        make(true, true);
        pc->setReply("GET", "/api/personal-voices", ok(obj(kList)));
        sheet->appear();
        QCOMPARE(sheet->enrollLang(), QStringLiteral("en"));
        // The loading flag is set during appear() itself, before the PC can have answered, so a
        // view does not briefly show an empty list as final.
        QVERIFY(sheet->isLoadingList());
        QTRY_VERIFY(!sheet->isLoadingList());
        QCOMPARE(store().personalVoiceState().voices.size(), 2);
        QVERIFY(!sheet->builtInVoiceActive());
        QVERIFY(sheet->isVoiceKeyActive(QStringLiteral("pv:b"), QStringLiteral("b")));
        QCOMPARE(sheet->activeVoiceName(), QStringLiteral("Bao"));

        // Select: the built-in voice's toast; a failure goes to the banner.
        pc->queueReply("POST", "/api/personal-voices/select",
                       ok(obj(R"({"active_assistant_voice":"default"})")));
        sheet->performSelectVoice(QStringLiteral("default"));
        // The key being selected is marked at once and cleared when the answer is in, so waiting
        // for it to become empty means waiting for the whole round trip.
        QCOMPARE(sheet->selectingVoiceKey(), QStringLiteral("default"));
        QTRY_VERIFY(sheet->selectingVoiceKey().isEmpty());
        QCOMPARE(store().toastText(), QStringLiteral("Switched back to Default Orlo voice"));
        QTRY_COMPARE(sheet->activeVoiceName(), QStringLiteral("Default Orlo"));
        sheet->setLang(QStringLiteral("vi"));
        QCOMPARE(sheet->activeVoiceName(), QStringLiteral("Giọng Orlo mặc định"));
        sheet->setLang(QStringLiteral("en"));
        QCOMPARE(haptics->successes, 1);
        pc->queueReply("POST", "/api/personal-voices/select", ok());
        sheet->performSelectVoice(QStringLiteral("pv:a"));
        QTRY_COMPARE(store().toastText(), QStringLiteral("Set as Ovalin's active voice"));
        pc->queueReply("POST", "/api/personal-voices/select",
                       refused(R"({"ok":false,"error":"personal_voice_not_found"})"));
        sheet->performSelectVoice(QStringLiteral("pv:zz"));
        QTRY_COMPARE(sheet->statusBannerError(), QStringLiteral("Personal voice not found on your PC."));

        // Preview: plays, toggles off without a request, a refused clip shows the device text.
        const QString audio = QString::fromLatin1(clip().toBase64());
        QJsonObject preview{{"audio_b64", audio}};
        pc->setReply("POST", "/api/personal-voices/preview", ok(preview));
        sheet->togglePreview(QStringLiteral("pv:a"), QStringLiteral("en"));
        // Starting a preview clears the banner that the failed selection above left behind, so an
        // old error is not taken for one about this preview.
        QVERIFY(!sheet->hasStatusBannerError());
        QCOMPARE(sheet->loadingPreviewKey(), QStringLiteral("pv:a"));
        QTRY_VERIFY(sheet->recorder()->isPlayingPreview());
        QVERIFY(sheet->loadingPreviewKey().isEmpty());
        QCOMPARE(sheet->recorder()->playingPreviewKey(), QStringLiteral("pv:a"));
        // Remembers the number of requests so far. Toggling the playing voice must leave it
        // unchanged, and the overlap check further down counts on from it.
        const int previews = pc->requestsTo("/api/personal-voices/preview").size();
        sheet->togglePreview(QStringLiteral("pv:a"), QStringLiteral("en"));
        QVERIFY(!sheet->recorder()->isPlayingPreview());
        QCOMPARE(pc->requestsTo("/api/personal-voices/preview").size(), previews);

        pc->setReply("POST", "/api/personal-voices/preview",
                     ok(QJsonObject{{"audio_b64", QString::fromLatin1(QByteArray("not a wav").toBase64())}}));
        sheet->togglePreview(QStringLiteral("pv:b"), QStringLiteral("vi"));
        QTRY_COMPARE(sheet->statusBannerError(),
                     QStringLiteral("Unable to play preview audio on this device."));

        // No audio and no message: nothing shown.
        pc->setReply("POST", "/api/personal-voices/preview",
                     refused(R"({"ok":false,"error":"","message":" "})"));
        sheet->togglePreview(QStringLiteral("pv:b"), QStringLiteral("vi"));
        QTRY_VERIFY(sheet->loadingPreviewKey().isEmpty());

        // Only the newest preview plays; the older answer leaves the newer marker alone.
        FakePc::Reply slow = ok(preview);
        slow.hold = true;
        // The queued reply is used up by the next request and the one set below serves those after
        // it. Voice a thus waits on the held answer while voice b is answered right away.
        pc->queueReply("POST", "/api/personal-voices/preview", slow);
        pc->setReply("POST", "/api/personal-voices/preview", ok(preview));
        sheet->togglePreview(QStringLiteral("pv:a"), QStringLiteral("en"));
        // Three requests have been made since the count was taken: the unplayable clip, the blank
        // refusal and this held one. Waiting for the third makes sure that the held reply goes to
        // voice a before voice b asks.
        QVERIFY(pc->waitForRequestCount("/api/personal-voices/preview", previews + 3));
        sheet->togglePreview(QStringLiteral("pv:b"), QStringLiteral("vi"));
        QTRY_COMPARE(sheet->recorder()->playingPreviewKey(), QStringLiteral("pv:b"));
        pc->releaseHeld();
        // The late answer is expected to change nothing, and a QTRY check would pass at once
        // because the condition already holds. A fixed wait gives the answer time to arrive and do
        // harm if it could.
        QTest::qWait(200);
        QCOMPARE(sheet->recorder()->playingPreviewKey(), QStringLiteral("pv:b"));

        // Delete through the confirmation; the voice's preview stops before the request.
        pc->queueReply("DELETE", "/api/personal-voices/b", ok());
        sheet->askDelete(QStringLiteral("b"));
        QVERIFY(sheet->showDeleteConfirm());
        sheet->confirmDelete();
        // Confirming clears the pending voice at once, which closes the question and leaves a
        // second confirmation with nothing to act on. The id under deletion stays marked until the
        // PC has answered.
        QVERIFY(!sheet->pendingDeleteVoice());
        QVERIFY(!sheet->recorder()->isPlayingPreview());
        QCOMPARE(sheet->deletingVoiceId(), QStringLiteral("b"));
        QTRY_VERIFY(sheet->deletingVoiceId().isEmpty());
        QCOMPARE(store().toastText(), QStringLiteral("Deleted \"Bao\""));
        sheet->confirmDelete(); // nothing pending: no second deletion
        QTest::qWait(50);
        QCOMPARE(pc->requestsTo("/api/personal-voices/b").size(), 1);

        // A list that cannot be loaded.
        pc->setReply("GET", "/api/personal-voices", refused(R"({"ok":false})"));
        sheet->refreshVoiceList();
        QTRY_COMPARE(sheet->statusBannerError(),
                     QStringLiteral(
                         "Could not load Personal Voices from PC. Check your PC is updated and connected."));
    }

    void unpairedDoesNothing() {
        make(false, false, QStringLiteral("vi"));
        sheet->appear();
        // The enrolment language follows the interface language even without a pairing, because
        // appear() takes it over before anything depends on the PC.
        QCOMPARE(sheet->enrollLang(), QStringLiteral("vi"));
        QVERIFY(!sheet->isLoadingList());
        // With no list loaded there is no active personal voice, and the built-in one counts as
        // active.
        QVERIFY(sheet->builtInVoiceActive());
        QTest::qWait(50);
        QVERIFY(pc->requests().isEmpty());
    }

    void withoutKeyNoChallenge() {
        make(true, false);
        sheet->startCreate();
        QCOMPARE(sheet->step(), int(OrloPersonalVoiceSheetController::Consent));
        // There are two gates in front of the request. Missing consents stop it silently; with the
        // consents given, the missing key stops it with a message. Neither sets the busy flag, so
        // the button stays usable.
        sheet->requestChallengeAndEnterRecordStep(); // consents off: nothing
        QVERIFY(!sheet->isRequestingChallenge());
        QVERIFY(!sheet->hasEnrollError());
        sheet->setConsentOwner(true);
        sheet->setConsentNoImpersonation(true);
        sheet->setConsentResponsibility(true);
        sheet->requestChallengeAndEnterRecordStep();
        QVERIFY(!sheet->isRequestingChallenge());
        QVERIFY(
            sheet->enrollErrorMsg().startsWith(QStringLiteral("Personal Voice needs an encrypted pairing")));
        QTest::qWait(50);
        QVERIFY(pc->requestsTo("/api/personal-voices/challenge").isEmpty());
    }

    void micRefused() {
        make(true, true);
        // An undetermined permission makes the sheet ask first. The question stays open until
        // answerPermission() is called, which lets the test look at the state in between.
        input->permission = OrloAudioInput::Permission::Undetermined;
        sheet->startCreate();
        sheet->setConsentOwner(true);
        sheet->setConsentNoImpersonation(true);
        sheet->setConsentResponsibility(true);
        sheet->requestChallengeAndEnterRecordStep();
        // The busy flag covers the permission question as well as the request, so the button
        // cannot start a second attempt while the question is open. No display name has been
        // entered, so none is needed to get this far.
        QVERIFY(sheet->isRequestingChallenge());
        QVERIFY(input->answerPermission(false));
        QTRY_VERIFY(sheet->micPermissionDenied());
        QVERIFY(!sheet->isRequestingChallenge());
        QVERIFY(pc->requestsTo("/api/personal-voices/challenge").isEmpty());
    }

    // A challenge answer that arrives after Back is applied when it comes, recording screen and all;
    // one that arrives after a new enrolment began too (the button waited for it meanwhile).
    void lateChallengeIsApplied() {
        make(true, true);
        FakePc::Reply slow = ok(obj(kChallenge));
        slow.hold = true;
        pc->setReply("POST", "/api/personal-voices/challenge", slow);
        sheet->startCreate();
        sheet->setConsentOwner(true);
        sheet->setConsentNoImpersonation(true);
        sheet->setConsentResponsibility(true);
        sheet->requestChallengeAndEnterRecordStep();
        // Back may come only after the request has reached the PC; otherwise the test would not be
        // about an answer on its way.
        QVERIFY(pc->waitForRequest("/api/personal-voices/challenge"));
        sheet->goBack();
        QCOMPARE(sheet->step(), int(OrloPersonalVoiceSheetController::List));
        QVERIFY(sheet->isRequestingChallenge());
        pc->releaseHeld();
        QTRY_COMPARE(sheet->step(), int(OrloPersonalVoiceSheetController::Record));
        QVERIFY(!sheet->isRequestingChallenge());
        QVERIFY(sheet->hasActiveChallenge());
        QCOMPARE(sheet->currentStepIndex(), 1);
        // The full 120 s remain because the countdown begins when the answer is taken in, and the
        // fake clock has not moved since.
        QCOMPARE(sheet->remainingCountdownSec(), 120);
        QCOMPARE(sheet->recordSentence(), QStringLiteral("I agree 4 8 2 1"));

        // Back, then a new enrolment while the next answer is still on its way: the consent button
        // keeps waiting, and the answer opens the recording screen.
        sheet->goBack();
        pc->setReply("POST", "/api/personal-voices/challenge", slow);
        sheet->startCreate();
        sheet->setConsentOwner(true);
        sheet->setConsentNoImpersonation(true);
        sheet->setConsentResponsibility(true);
        sheet->requestChallengeAndEnterRecordStep();
        QVERIFY(pc->waitForRequestCount("/api/personal-voices/challenge", 2));
        sheet->goBack();
        sheet->startCreate();
        QCOMPARE(sheet->step(), int(OrloPersonalVoiceSheetController::Consent));
        QVERIFY(sheet->isRequestingChallenge());
        // A new enrolment drops the old set but not the request in progress. That is why the busy
        // flag is still on while no challenge is active.
        QVERIFY(!sheet->hasActiveChallenge());
        pc->releaseHeld();
        QTRY_COMPARE(sheet->step(), int(OrloPersonalVoiceSheetController::Record));
        QVERIFY(sheet->hasActiveChallenge());

        // A refresh of the set answered after Back leaves the sheet on the list, with the new set.
        sheet->goBack();
        FakePc::Reply other = ok(obj(kChallenge));
        other.hold = true;
        pc->setReply("POST", "/api/personal-voices/challenge", other);
        sheet->setConsentOwner(true); // the new enrolment above cleared them
        sheet->setConsentNoImpersonation(true);
        sheet->setConsentResponsibility(true);
        sheet->refreshChallengePrompt();
        QVERIFY(pc->waitForRequestCount("/api/personal-voices/challenge", 3));
        pc->releaseHeld();
        QTRY_VERIFY(!sheet->isRequestingChallenge());
        // A refresh replaces the set and does not choose a screen, unlike the request made from
        // the consent button, whose late answer opened the record screen above.
        QCOMPARE(sheet->step(), int(OrloPersonalVoiceSheetController::List));

        // A closed sheet takes nothing.
        sheet->startCreate();
        sheet->setConsentOwner(true);
        sheet->setConsentNoImpersonation(true);
        sheet->setConsentResponsibility(true);
        pc->setReply("POST", "/api/personal-voices/challenge", slow);
        const auto before = sheet->hasActiveChallenge();
        // startCreate() has left no set behind, so a set found at the end of the test could have
        // come only from the released answer.
        QVERIFY(!before);
        sheet->requestChallengeAndEnterRecordStep();
        QVERIFY(pc->waitForRequestCount("/api/personal-voices/challenge", 4));
        sheet->disappear();
        pc->releaseHeld();
        // Nothing is expected to happen after disappear(), so there is no condition to wait for;
        // the pause gives the released answer time to arrive. The step stays at Consent because
        // closing the sheet does not move it.
        QTest::qWait(300);
        QCOMPARE(sheet->step(), int(OrloPersonalVoiceSheetController::Consent));
        QVERIFY(!sheet->hasActiveChallenge());
    }

    void enrolment() {
        make(true, true);
        toRecordScreen();
        QVERIFY(sheet->hasActiveChallenge());
        QCOMPARE(sheet->currentStepIndex(), 1);
        QCOMPARE(sheet->remainingCountdownSec(), 120);
        QVERIFY(sheet->recordIsConsentStep());
        QCOMPARE(sheet->recordCodeDigits(), QStringLiteral("4821"));
        QCOMPARE(sheet->recordTotalSteps(), 5);
        QCOMPARE(sheet->recordBottomState(), QStringLiteral("record"));

        // The countdown runs from receipt on the injected clock.
        timers->advance(10.01);
        // 120 less 10.01 leaves 109.99 s, shown as 110.
        QCOMPARE(sheet->remainingCountdownSec(), 110);

        // Too short: 2.19 s against a minimum raised to 2.2 s.
        sheet->beginLiveRecording();
        QVERIFY(sheet->recorder()->isRecording());
        QCOMPARE(sheet->recordBottomState(), QStringLiteral("recording"));
        // 219 blocks of 0.01 s make 2.19 s, just under the minimum. The clock is not advanced, so
        // the length of the take is judged by the audio received. The message rounds it to one
        // decimal, which is why it speaks of 2.2 s while still refusing the take.
        for (int k = 0; k < 219; ++k)
            input->deliver(OrloFakeAudioInput::tone(220, 0.2, 480));
        sheet->stopAndSubmitRecording();
        QCOMPARE(sheet->enrollErrorMsg(), QStringLiteral("Take was 2.2s (minimum 2.2s required). Please read "
                                                         "sentence 1/5 completely before stopping."));
        QVERIFY(pc->requestsTo("/api/personal-voices/enroll-step").isEmpty());

        // Refused by the PC with what it heard; the same sentence again.
        pc->queueReply("POST", "/api/personal-voices/enroll-step",
                       refused(R"({"ok":false,"error":"otp_mismatch","heard_digits":"4812"})"));
        sheet->beginLiveRecording();
        // Beginning a new take clears the message of the last one, so the error checked after the
        // submission belongs to that submission.
        QVERIFY(!sheet->hasEnrollError());
        // 2.3 s are 46 ticks, just past the 2.2 s minimum, so this take is long enough to be sent.
        speak(2.3);
        sheet->stopAndSubmitRecording();
        QVERIFY(sheet->isEnrolling());
        QCOMPARE(sheet->recordBottomState(), QStringLiteral("enrolling"));
        QTRY_VERIFY(!sheet->isEnrolling());
        QVERIFY(sheet->enrollErrorMsg().startsWith(QStringLiteral("The 4-digit verification code")));
        QCOMPARE(sheet->enrollHeardInfo(), QStringLiteral("Digits heard: 4812"));
        QCOMPARE(sheet->currentStepIndex(), 1);
        // The take that was too short sent nothing, so the first request here is the refused one.
        // The step index goes out counted from 1, as the sheet shows it.
        const QJsonObject body = pc->requestsTo("/api/personal-voices/enroll-step").first().json();
        QCOMPARE(body.value("display_name").toString(), QStringLiteral("Me"));
        QCOMPARE(body.value("step_index").toInt(), 1);
        const QByteArray wav = QByteArray::fromBase64(body.value("audio_b64").toString().toLatin1());
        QVERIFY(PersonalVoiceLiveRecorder::isPlayableWav(wav));

        // Accepted; no next step named: the next index from the count.
        pc->queueReply("POST", "/api/personal-voices/enroll-step",
                       ok(obj(R"({"completed":false,"completed_steps":1,"total_steps":5})")));
        sheet->beginLiveRecording();
        speak(3);
        sheet->stopAndSubmitRecording();
        QTRY_VERIFY(!sheet->isEnrolling());
        // One completed sentence means that sentence 2 is next, and the reading text follows the
        // index.
        QCOMPARE(sheet->currentStepIndex(), 2);
        QCOMPARE(sheet->recordSentence(), QStringLiteral("The sun is bright"));
        QCOMPARE(sheet->stepSuccessBanner(),
                 QStringLiteral("Sentence 1/5 verified — ready for the next one!"));
        QVERIFY(!sheet->recordIsConsentStep());

        // The automatic stop submits at the step's limit less 0.1 s.
        pc->queueReply("POST", "/api/personal-voices/enroll-step",
                       refused(R"({"ok":false,"error":"challenge_expired","transcript":"the sun"})"));
        sheet->beginLiveRecording();
        // Asks for more than the 4.9 s that step 2 allows, so the recorder stops during the loop
        // and the take is submitted without a call to stopAndSubmitRecording().
        speak(6);
        QVERIFY(!sheet->recorder()->isRecording());
        QTRY_VERIFY(!sheet->isEnrolling());
        // The stop is noticed on a tick of 0.05 s, so the elapsed time may miss 4.9 by about one
        // tick; the tolerance is a little wider than that.
        QVERIFY(qAbs(sheet->recorder()->elapsedSec() - 4.9) < 0.06);
        QVERIFY(sheet->challengeRequiresReset());
        QCOMPARE(sheet->enrollHeardInfo(), QStringLiteral("PC heard: \"the sun\""));
        // An expired set cannot be cured by reading again, so this refusal blocks recording until
        // a new set is fetched. The digit mismatch above left the sentence open for another try.
        QCOMPARE(sheet->recordBottomState(), QStringLiteral("blocked"));
        sheet->beginLiveRecording(); // blocked: nothing
        QVERIFY(!sheet->recorder()->isRecording());

        // A fresh set unblocks and starts again at sentence 1.
        sheet->refreshChallengePrompt();
        QVERIFY(sheet->isRequestingChallenge());
        QTRY_VERIFY(!sheet->isRequestingChallenge());
        QVERIFY(!sheet->challengeRequiresReset());
        QCOMPARE(sheet->currentStepIndex(), 1);
        QCOMPARE(sheet->completedSteps(), 0);
        QCOMPARE(sheet->step(), int(OrloPersonalVoiceSheetController::Record));

        // The last sentence: the voice is built, the list refetched, back to the list.
        pc->setReply("GET", "/api/personal-voices", ok(obj(kList)));
        pc->queueReply(
            "POST", "/api/personal-voices/enroll-step",
            ok(obj(
                R"({"completed":true,"voice":{"id":"c","name":"Me","takes_fused":5},"active_assistant_voice":"pv:c"})")));
        // Counted before the last take, so that the check at the end measures just the refetch
        // caused by the finished voice.
        const int lists = pc->requestsTo("/api/personal-voices").size();
        sheet->beginLiveRecording();
        speak(3);
        sheet->stopAndSubmitRecording();
        // The sheet is at sentence 1 of the fresh set here, so it is the completed flag in the
        // answer that ends the enrolment, not the sentence index.
        QTRY_COMPARE(sheet->step(), int(OrloPersonalVoiceSheetController::List));
        QCOMPARE(store().toastText(), QStringLiteral("Fused 5 Studio takes & activated \"Me\" for Ovalin!"));
        QVERIFY(!sheet->hasActiveChallenge());
        // Read without waiting: by the time the sheet is back on the list, the one extra list
        // request has to have reached the PC.
        QCOMPARE(pc->requestsTo("/api/personal-voices").size(), lists + 1);
    }

    void takeWithoutAudioAndExpiry() {
        make(true, true, QStringLiteral("vi"));
        toRecordScreen();
        // No block ever arrives: no audio, nothing sent.
        sheet->beginLiveRecording();
        // Time passes but no samples come in, which is a different failure from a short take and
        // has its own message. The button stays at record, so the sentence can be tried again.
        timers->advance(0.5);
        sheet->stopAndSubmitRecording();
        QCOMPARE(sheet->enrollErrorMsg(),
                 QStringLiteral("Không thu được âm thanh từ micro. Vui lòng thử ghi lại câu 1/5."));
        QCOMPARE(sheet->recordBottomState(), QStringLiteral("record"));

        // The countdown reaches 0: the record button does nothing.
        timers->advance(130);
        QCOMPARE(sheet->remainingCountdownSec(), 0);
        QVERIFY(sheet->isChallengeExpired());
        QCOMPARE(sheet->recordBottomState(), QStringLiteral("blocked"));
        sheet->beginLiveRecording();
        QVERIFY(!sheet->recorder()->isRecording());

        // Back discards and stops the countdown.
        sheet->goBack();
        QCOMPARE(sheet->step(), int(OrloPersonalVoiceSheetController::List));
        // A timer still pending here would go on ticking for a challenge that has been discarded.
        QCOMPARE(timers->pendingCount(), 0);
    }

    void recorderRefusesToStart() {
        make(true, true);
        toRecordScreen();
        // Set only after the record screen is reached, so permission and challenge have gone
        // through and the start of the input is the one thing that fails.
        input->failStart = true;
        sheet->beginLiveRecording();
        QCOMPARE(sheet->enrollErrorMsg(),
                 QStringLiteral(
                     "Could not start live microphone recording. Check Microphone permission and retry."));
    }
};

// No window is needed, but an application object with an event loop is, since the network answers
// depend on it. The class is declared in a source file, so its generated moc code has to be
// included below for Q_OBJECT to link.
QTEST_GUILESS_MAIN(tst_OrloPersonalVoiceSheetController)
#include "tst_OrloPersonalVoiceSheetController.moc"
