/*
 * Checks the personal-voice feature in two layers. The first tests hand JSON literals straight to
 * the readers and the error-text function, with no server or store involved. The later ones run a
 * real store against a FakePc, await its tasks, and compare both the requests that arrived and the
 * state and results the store reports. Those tests share env and pc, which each sets up for
 * itself, paired or not, and which cleanup() tears down again. The fallbacks proved in the reader
 * tests, such as counts derived from the step sent, turn up again in the store tests.
 */
#include "../OrloStoreTestEnv.h"
#include "FakePc.h"

#include "store/voice/OrloPersonalVoiceErrors.h"
#include "store/voice/OrloPersonalVoiceReaders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Malformed JSON yields an empty object here, not an error, so a typo in a literal shows up as
// missing fields in the test that uses it.
QJsonObject obj(const char *json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// Takes the object by value, so adding the flag leaves the caller's copy alone. An "ok" already in
// it is overwritten with true.
FakePc::Reply ok(QJsonObject o = {}) {
    o.insert(QStringLiteral("ok"), true);
    return FakePc::Reply::json(o);
}

// Given to both FakePc and the pairing in makePaired(), so the two ends can open each other's
// sealed bodies.
const QString kKey = OrloStoreTestEnv::key32('k');

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name without that ending.
class tst_OrloPersonalVoiceRequests : public QObject {
    Q_OBJECT

    std::unique_ptr<OrloStoreTestEnv> env;
    // Declared after env, so plain member destruction would take the server away first. cleanup()
    // resets the two explicitly in the other order.
    std::unique_ptr<FakePc> pc;

    // Dereferences env unchecked, so a test has to set env up before calling this.
    OrloAppStore &store() { return *env->store; }
    // The server has to be running first because pairing needs its base URL, and the pairing is in
    // place before make() is called. Without a key neither end gets one: setE2eeKey() is skipped
    // and an empty string is paired.
    void makePaired(bool withKey) {
        pc = std::make_unique<FakePc>();
        QVERIFY(pc->start());
        if (withKey) {
            pc->setE2eeKey(kKey.toLatin1());
        }
        env = std::make_unique<OrloStoreTestEnv>();
        env->pair(pc->baseUrl(), QString(), QStringLiteral("tok-1"), QStringLiteral("pc-1"),
                  withKey ? kKey : QString());
        env->make();
    }

private slots:
    // Runs after each test and each data row. The store side goes first, while the server it talks
    // to still exists. For tests that set up neither, both resets do nothing.
    void cleanup() {
        env.reset();
        pc.reset();
    }

    void readers() {
        using namespace OrloPersonalVoiceReaders;
        // The id is trimmed before the voice key is built from it, so "  v1 " becomes "pv:v1".
        // Language and device are lower-cased, a number sent as text is accepted, and the missing
        // name gets a default.
        const auto item =
            parseItem(obj(R"({"id":"  v1 ","lang":"EN","enrolled_from_device":"IOS","takes_fused":"3"})"));
        QVERIFY(item);
        QCOMPARE(item->id, QStringLiteral("v1"));
        QCOMPARE(item->voiceKey, QStringLiteral("pv:v1"));
        QCOMPARE(item->name, QStringLiteral("Personal Voice"));
        QCOMPARE(item->lang, QStringLiteral("en"));
        QCOMPARE(item->enrolledFromDevice, QStringLiteral("ios"));
        QCOMPARE(item->takesFused, 3);
        // Missing language and device fall back to "vi" and "pc", and a take count below one is
        // raised to 1.
        const auto plain = parseItem(obj(R"({"id":"v2","takes_fused":-2})"));
        QCOMPARE(plain->lang, QStringLiteral("vi"));
        QCOMPARE(plain->enrolledFromDevice, QStringLiteral("pc"));
        QCOMPARE(plain->takesFused, 1);
        // An id is not converted from a number, unlike takes_fused above. One that is blank after
        // trimming is refused too, since no voice key could be built from it.
        QVERIFY(!parseItem(obj(R"({"id":5})")));
        QVERIFY(!parseItem(obj(R"({"id":"  "})")));

        // A kind of the wrong type does not reject the step; it becomes "natural".
        const auto step =
            parseStep(obj(R"({"step_index":"2","kind":7,"text":"Read me","max_duration_sec":"6.5"})"));
        QVERIFY(step);
        QCOMPARE(step->stepIndex, 2);
        QCOMPARE(step->kind, QStringLiteral("natural"));
        QCOMPARE(step->maxDurationSec, 6.5);
        // Step numbers start at 1, so 0 and a missing index are both refused, as is text that is
        // only blanks.
        for (const char *bad :
             {R"({"step_index":0,"text":"x"})", R"({"text":"x"})", R"({"step_index":1,"text":"  "})"}) {
            QVERIFY2(!parseStep(obj(bad)), bad);
        }
        // The values are spliced in as raw JSON, which is why abc carries its own quotes. A
        // useless duration keeps the step and falls back to 8 seconds.
        for (const char *dur : {"0", "-1", "\"abc\""}) {
            const QByteArray json =
                QByteArray(R"({"step_index":1,"text":"x","max_duration_sec":)") + dur + "}";
            QCOMPARE(parseStep(QJsonDocument::fromJson(json).object())->maxDurationSec, 8.0);
        }
    }

    void listState() {
        using namespace OrloPersonalVoiceReaders;
        // The entry with an empty id is dropped, leaving 2 of the 3 voices. A missing limit reads
        // as 1.
        auto s = parseState(obj(R"({"ok":true,"voices":[{"id":"a"},{"id":""},{"id":"b"}]})"));
        QCOMPARE(s.voices.size(), 2);
        QCOMPARE(s.limit, 1);
        QCOMPARE(s.currentCount, 2); // voices read, not sent
        QCOMPARE(s.activeAssistantVoice, QStringLiteral("default"));
        // A limit of -1 sets the unlimited flag. An explicit null reads as 0 and not unlimited,
        // which differs from a missing limit, read as 1 above.
        QCOMPARE(parseState(obj(R"({"limit":-1})")).unlimited, true);
        s = parseState(obj(R"({"limit":null})"));
        QCOMPARE(s.limit, 0);
        QCOMPARE(s.unlimited, false);
    }

    void challengeReader() {
        using namespace OrloPersonalVoiceReaders;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Zero gets the default of 360, 10 is raised to 30, and 600 passes unchanged.
        for (auto [given, expected] : {std::pair{0, 360}, {10, 30}, {600, 600}}) {
            QJsonObject o = obj(R"({"ok":true,"challenge_id":"c1","otp_digits":"4821"})");
            o.insert(QStringLiteral("expires_in_sec"), given);
            QCOMPARE(parseChallenge(o, "en", now)->expiresInSec, expected);
        }
        // Steps are sorted by index, and equal indexes keep the order they arrived in: "one a"
        // stays before "one b" though "three" came first. With no total sent, the total is the
        // number of steps, 4, and the language is the one passed in.
        const auto c = parseChallenge(
            obj(R"({"ok":true,"challenge_id":"c","steps":[{"step_index":3,"text":"three"},{"step_index":1,"text":"one a"},
                {"step_index":2,"text":"two"},{"step_index":1,"text":"one b"}]})"),
            "vi", now);
        QStringList texts;
        for (const auto &s : c->steps) {
            texts.append(s.text);
        }
        QCOMPARE(texts, (QStringList{"one a", "one b", "two", "three"}));
        QCOMPARE(c->totalSteps, 4);
        QCOMPARE(c->lang, QStringLiteral("vi"));

        // With no steps in the answer, a single consent step is made from consent_line. The prompt
        // joins that line and the sentence with a space, and the digits are spaced out for
        // display.
        const auto made = parseChallenge(
            obj(R"({"ok":true,"challenge_id":"c","otp_digits":"4821","consent_line":"I agree","sentence":"Hi"})"),
            "en", now);
        QCOMPARE(made->steps.size(), 1);
        QCOMPARE(made->steps[0].kind, QStringLiteral("consent_otp"));
        QCOMPARE(made->steps[0].text, QStringLiteral("I agree"));
        QCOMPARE(made->steps[0].maxDurationSec, 8.0);
        QCOMPARE(made->otpSpaced, QStringLiteral("4 8 2 1"));
        QCOMPARE(made->promptText, QStringLiteral("I agree Hi"));
        QCOMPARE(made->totalSteps, 1);
        // A blank challenge id is refused, and so is "ok" sent as text: it has to be the JSON
        // boolean true.
        QVERIFY(!parseChallenge(obj(R"({"ok":true,"challenge_id":"  "})"), "en", now));
        QVERIFY(!parseChallenge(obj(R"({"ok":"true","challenge_id":"c"})"), "en", now));
    }

    void takeVerdicts_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("completed");
        // Row values must have exactly the column's type, so the plain numbers below are wrapped
        // in qint64.
        QTest::addColumn<qint64>("stepIndex");
        QTest::addColumn<qint64>("completedSteps");
        QTest::addColumn<qint64>("totalSteps");
        QTest::addColumn<QString>("heard");
        // The take was for step 3.
        QTest::newRow("accepted, counts given")
            << QByteArray(R"({"ok":true,"step_index":3,"completed_steps":3,"total_steps":5})") << true << false
            << qint64(3) << qint64(3) << qint64(5) << QString();
        // Missing counts are derived from the take: step 3 accepted means 3 steps done, and the
        // total defaults to 5.
        QTest::newRow("accepted, counts left out") << QByteArray(R"({"ok":true})") << true << false << qint64(3)
                                                   << qint64(3) << qint64(5) << QString();
        // A total of 0 counts as not given and becomes 5. Because the enrolment is completed, the
        // steps done follow the total, 5, not the step index, 3.
        QTest::newRow("last take") << QByteArray(R"({"ok":true,"completed":true,"total_steps":0})") << true
                                   << true << qint64(3) << qint64(5) << qint64(5) << QString();
        QTest::newRow("completed as text is not completed")
            << QByteArray(R"({"ok":true,"completed":"true"})") << true << false << qint64(3) << qint64(3)
            << qint64(5) << QString();
        // A refused take does not count, so the steps done are 3 - 1 = 2. The digits heard are
        // trimmed.
        QTest::newRow("refused") << QByteArray(R"({"ok":false,"error":"otp_mismatch","heard_digits":" 48 "})")
                                 << false << false << qint64(3) << qint64(2) << qint64(5) << QStringLiteral("48");
        // Once "ok" fails the boolean check, a true "completed" beside it is ignored as well.
        QTest::newRow("ok as text is a refusal") << QByteArray(R"({"ok":"true","completed":true})") << false
                                                 << false << qint64(3) << qint64(2) << qint64(5) << QString();
    }

    void takeVerdicts() {
        QFETCH(QByteArray, answer);
        // The second argument is the index of the take that was sent; it stands in when the answer
        // has no step_index.
        const PersonalVoiceStepResult r =
            OrloPersonalVoiceReaders::parseStepResult(QJsonDocument::fromJson(answer).object(), 3);
        QTEST(r.ok, "ok");
        QTEST(r.completed, "completed");
        QTEST(r.stepIndex, "stepIndex");
        QTEST(r.completedSteps, "completedSteps");
        QTEST(r.totalSteps, "totalSteps");
        QTEST(r.heardDigits, "heard");
        QVERIFY(r.errorCode.isEmpty()); // the store words the failure
    }

    void enrolmentVerdictAndPreviewClip() {
        using namespace OrloPersonalVoiceReaders;
        // The voice goes through the same key rule as a listed one, giving "pv:v9", and the active
        // voice is trimmed.
        const PersonalVoiceEnrollResult done =
            parseEnrollResult(obj(R"({"ok":true,"voice":{"id":"v9","name":"Me"},"active_assistant_voice":" pv:v9 "})"));
        QVERIFY(done.ok);
        QCOMPARE(done.voice->voiceKey, QStringLiteral("pv:v9"));
        QCOMPARE(*done.activeAssistantVoice, QStringLiteral("pv:v9"));
        // A refusal drops the voice even when the answer carries one, but keeps the transcript so
        // the user can see what was heard.
        const PersonalVoiceEnrollResult refused =
            parseEnrollResult(obj(R"({"ok":false,"transcript":" hello ","voice":{"id":"v9"}})"));
        QVERIFY(!refused.ok);
        QVERIFY(!refused.voice);
        QCOMPARE(refused.transcript, QStringLiteral("hello"));

        QCOMPARE(parsePreviewAudio(obj(R"({"ok":true,"audio_b64":"UklGRg=="})")), std::optional(QByteArray("RIFF")));
        // Decoding is strict. In order: empty audio, a blank inside, missing padding, a character
        // from the URL alphabet, "ok" as text, and audio that is not a string. Each gives no clip
        // rather than damaged bytes.
        for (const char *answer : {R"({"ok":true,"audio_b64":""})", R"({"ok":true,"audio_b64":"UklG Rg=="})",
                                   R"({"ok":true,"audio_b64":"UklGRg"})", R"({"ok":true,"audio_b64":"Ukl-Rg=="})",
                                   R"({"ok":"true","audio_b64":"UklGRg=="})", R"({"ok":true,"audio_b64":7})"}) {
            QVERIFY2(!parsePreviewAudio(obj(answer)), answer);
        }
    }

    void errorTexts_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("resp");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("expected");
        const QString consent =
            "Please review and accept all 3 legal consent checkboxes before opening the microphone.";
        // The code is trimmed, its case is ignored, and it is matched by prefix, so the trailing
        // "_owner" does no harm.
        QTest::newRow("consent prefix") << "  CONSENT_CHECKBOX_REQUIRED_owner "
                                        << ""
                                        << "en" << consent;
        // Shorter than the prefix, so it is an unknown code and gets the general text with the
        // code quoted.
        QTest::newRow("short consent code") << "consent_checkbox"
                                            << ""
                                            << "en"
                                            << "Personal Voice request failed (consent_checkbox).";
        // This code ignores case and outer blanks too, but must match as a whole, as the
        // "not_paired_x" row shows.
        QTest::newRow("not paired any case")
            << " NOT_PAIRED "
            << ""
            << "en"
            << "Please pair with your Ovalin PC first. Personal Voice runs 100% "
               "locally on your PC.";
        QTest::newRow("no prefix elsewhere") << "not_paired_x"
                                             << ""
                                             << "en"
                                             << "Personal Voice request failed (not_paired_x).";
        // The minimum is printed with one decimal, so 3 becomes "3.0".
        QTest::newRow("too short")
            << "audio_too_short"
            << R"({"min_duration_sec":3})"
            << "en"
            << "Recording is too short (minimum 3.0s). Please speak the full sentence before "
               "stopping.";
        // With no answer to read from, the minimum defaults to 2.2. A regional tag such as "vi-VN"
        // still picks Vietnamese.
        QTest::newRow("too short default vi")
            << "audio_too_short"
            << ""
            << "vi-VN"
            << "Bản ghi quá ngắn (cần tối thiểu 2.2 giây). Hãy đọc trọn vẹn câu "
               "hiện tại rồi bấm Dừng.";
        // The maximum is rounded to whole seconds, 7.6 to 8, and a language without its own texts
        // gets English.
        QTest::newRow("too long") << "audio_too_long"
                                  << R"({"max_duration_sec":7.6})"
                                  << "fr"
                                  << "Recording exceeded 8s. Please read smoothly in under 8s.";
        // A limit of 0 is shown as 1, so the text reads 2/1.
        QTest::newRow("quota")
            << "voice_quota_exceeded"
            << R"({"current_count":2,"limit":0})"
            << "en"
            << "You have used all your personal voice slots (2/1). Delete an older voice and try "
               "again.";
        QTest::newRow("own message") << "weird"
                                     << R"({"message":"  PC says no  "})"
                                     << "en"
                                     << "PC says no";
        // A message that is present but blank ends the search: the detail is not tried, and the
        // general text is used. The next row shows detail used when there is no message at all.
        QTest::newRow("blank message ends") << "weird"
                                            << R"({"message":" ","detail":"d"})"
                                            << "en"
                                            << "Personal Voice request failed (weird).";
        QTest::newRow("detail only") << "weird"
                                     << R"({"detail":" d "})"
                                     << "en"
                                     << "d";
        QTest::newRow("empty code") << ""
                                    << ""
                                    << ""
                                    << "Personal Voice request failed (unknown error).";
        QTest::newRow("empty code vi") << ""
                                       << ""
                                       << "vi"
                                       << "Thao tác Giọng Cá Nhân chưa thành công (lỗi không xác định).";
        QTest::newRow("sealing needed")
            << "e2ee_required"
            << ""
            << "en"
            << "Personal Voice needs an encrypted pairing: pair this phone again by QR "
               "code so your voice is sent end-to-end encrypted.";
    }
    void errorTexts() {
        QFETCH(QString, code);
        QFETCH(QString, resp);
        QFETCH(QString, lang);
        QFETCH(QString, expected);
        // Empty text in the table stands for no answer at all, which is passed as nullopt and not
        // as an empty object.
        std::optional<QJsonObject> r;
        if (!resp.isEmpty()) {
            r = QJsonDocument::fromJson(resp.toUtf8()).object();
        }
        // The default state is enough here because the quota row brings its own numbers;
        // quotaFromStoredState() covers the other source.
        QCOMPARE(OrloPersonalVoiceErrors::message(code, r, lang, PersonalVoiceState{}), expected);
    }

    // Without an answer, the quota text takes its numbers from the state passed in.
    void quotaFromStoredState() {
        PersonalVoiceState s;
        s.currentCount = 3;
        s.limit = 5;
        QVERIFY(OrloPersonalVoiceErrors::message("voice_quota_exceeded", std::nullopt, "en", s)
                    .contains("(3/5)"));
    }

    // The server is running but env is never paired with it, so the empty request list at the end
    // shows the store stopped by itself.
    void unpairedSendsNothing() {
        pc = std::make_unique<FakePc>();
        QVERIFY(pc->start());
        env = std::make_unique<OrloStoreTestEnv>();
        env->make();
        const auto fetched = awaitTask(store().fetchPersonalVoices());
        QVERIFY(fetched && !*fetched);
        const auto step = awaitTask(store().enrollPersonalVoiceStep("c", 3, "Me", "RIFF", true));
        QCOMPARE(step->errorCode, QStringLiteral("not_paired"));
        // A take stopped before sending counts like a refused one: step 3 leaves 2 done.
        QCOMPARE(step->completedSteps, 2);
        QVERIFY(!store().isPersonalVoiceBusy());
        QVERIFY(pc->requests().isEmpty());
    }

    // The wire format with a key: paths, headers, sealed bodies, exact keys.
    void enrolmentWithKey() {
        makePaired(true);
        pc->setReply(
            "POST", "/api/personal-voices/challenge",
            ok(obj(
                R"({"challenge_id":"ch1","otp_digits":"1234","steps":[{"step_index":1,"kind":"consent_otp","text":"Say 1 2 3 4"}]})")));
        const auto outcome = awaitTask(store().createPersonalVoiceChallenge("en-US", true, true, true));
        QVERIFY(outcome && outcome->challenge);
        QCOMPARE(outcome->challenge->challengeId, QStringLiteral("ch1"));
        const auto chReq = pc->requestsTo("/api/personal-voices/challenge").first();
        QVERIFY(chReq.wasSealed);
        QCOMPARE(chReq.header("X-Orlo-Accept-E2EE"), QByteArray("aes-256-gcm-v1"));
        // The objects are compared whole, so an extra or missing key fails as well as a wrong
        // value. "en-US" is shortened to "en", and the three true arguments become the three
        // checkboxes.
        QCOMPARE(
            chReq.json(),
            obj(R"({"lang":"en","source_device":"ios","consent":{"consent_version":"personal_voice_terms_v1.0",
            "checkboxes":{"owner_or_consent":true,"no_impersonation_or_fraud":true,"content_responsibility_and_law":true}}})"));

        // A refused take keeps what the PC heard; busy goes off.
        pc->queueReply(
            "POST", "/api/personal-voices/enroll-step",
            FakePc::Reply::json(obj(R"({"ok":false,"error":"otp_mismatch","heard_digits":" 1243 "})"), 422));
        // Two leading blanks and 60 letters must arrive as 48 letters. That holds only if trimming
        // comes before the cut; the other way round would leave 46.
        const QString name = QString(60, u'n');
        const auto refused =
            awaitTask(store().enrollPersonalVoiceStep("ch1", 1, "  " + name, "RIFFwav", true));
        // The 422 status does not hide the body: the error code and the heard digits are still
        // read from it.
        QVERIFY(refused && !refused->ok);
        QCOMPARE(refused->errorCode, QStringLiteral("otp_mismatch"));
        QCOMPARE(refused->heardDigits, QStringLiteral("1243"));
        // The reader leaves the error text empty, so this wording was added by the store from the
        // error code.
        QVERIFY(refused->errorMessage.startsWith("The 4-digit verification code"));
        const QJsonObject body = pc->requestsTo("/api/personal-voices/enroll-step").first().json();
        QCOMPARE(body.value("display_name").toString(), QString(48, u'n'));
        QCOMPARE(body.value("filename").toString(), QStringLiteral("step_1_ios.wav"));
        QCOMPARE(body.value("audio_b64").toString(), QString::fromLatin1(QByteArray("RIFFwav").toBase64()));
        QCOMPARE(body.value("step_index").toInt(), 1);
        QCOMPARE(body.value("set_as_default").toBool(), true);
        QVERIFY(pc->requestsTo("/api/personal-voices/enroll-step").first().wasSealed);
        QVERIFY(!store().isPersonalVoiceBusy());

        // Not completed: the step counts come from the index sent.
        pc->queueReply("POST", "/api/personal-voices/enroll-step", ok(obj(R"({"completed":false})")));
        // The answer holds no counts, so 3 done, 5 in total and index 3 all come from the
        // argument.
        auto taken = awaitTask(store().enrollPersonalVoiceStep("ch1", 3, "Me", "RIFF", true));
        QCOMPARE(taken->completedSteps, 3);
        QCOMPARE(taken->totalSteps, 5);
        QCOMPARE(taken->stepIndex, 3);

        // Completed: the active voice is written and the list refetched (through an envelope).
        pc->queueReply("POST", "/api/personal-voices/enroll-step",
                       ok(obj(R"({"completed":true,"active_assistant_voice":"pv:new"})")));
        pc->setReply(
            "GET", "/api/personal-voices",
            ok(obj(R"({"voices":[{"id":"new","name":"Me"}],"active_assistant_voice":"pv:new","limit":3})")));
        taken = awaitTask(store().enrollPersonalVoiceStep("ch1", 5, "Me", "RIFF", true));
        QVERIFY(taken->completed);
        // Completed without a total in the answer: the total defaults to 5 and the steps done
        // follow it.
        QCOMPARE(taken->completedSteps, 5);
        // One list request so far, so the refused and the unfinished take before this one did not
        // cause a refetch.
        QCOMPARE(pc->requestsTo("/api/personal-voices").size(), 1);
        const auto list = pc->requestsTo("/api/personal-voices").first();
        QCOMPARE(list.header("Accept"), QByteArray("application/json"));
        QCOMPARE(store().personalVoiceState().voices.size(), 1);
        QCOMPARE(store().personalVoiceState().activeAssistantVoice, QStringLiteral("pv:new"));
        QCOMPARE(store().personalVoiceState().limit, 3);
        QVERIFY(!store().isPersonalVoiceBusy());
    }

    // Voice recordings are not sent over a pairing without a key. Both the step call and the
    // whole-recording call stop with their own error code before any request goes out.
    void takesNeedAKey() {
        makePaired(false);
        const auto step = awaitTask(store().enrollPersonalVoiceStep("c", 1, "Me", "RIFF", true));
        QCOMPARE(step->errorCode, QStringLiteral("e2ee_required"));
        const auto whole = awaitTask(store().enrollPersonalVoice("c", "Me", "RIFF", true));
        QCOMPARE(whole->errorCode, QStringLiteral("e2ee_required"));
        QVERIFY(pc->requests().isEmpty());
        QVERIFY(store().personalVoiceExtraHeaders().isEmpty());
    }

    void selectPreviewDelete() {
        makePaired(true);
        pc->queueReply("POST", "/api/personal-voices/select", ok());
        // The answer names no active voice, so the key that was asked for is stored.
        QVERIFY(awaitTask(store().selectPersonalVoice("pv:a"))->ok);
        QCOMPARE(store().personalVoiceState().activeAssistantVoice, QStringLiteral("pv:a"));
        pc->queueReply("POST", "/api/personal-voices/select", ok(obj(R"({"active_assistant_voice":"   "})")));
        awaitTask(store().selectPersonalVoice("pv:b"));
        // Here the answer does name one, but it is blank, which means "default" and not the
        // requested "pv:b".
        QCOMPARE(store().personalVoiceState().activeAssistantVoice, QStringLiteral("default"));

        pc->queueReply("POST", "/api/personal-voices/preview", ok(obj(R"({"audio_b64":"","text":"hi"})")));
        auto preview = awaitTask(store().previewPersonalVoice("pv:a", "EN"));
        QVERIFY(!preview->wavData);
        // The PC said ok but sent no audio, so the store treats it as a failure with a code of its
        // own.
        QCOMPARE(preview->errorMessage, QStringLiteral("Personal Voice request failed (preview_failed)."));
        QCOMPARE(pc->requestsTo("/api/personal-voices/preview").first().json(),
                 obj(R"({"voice_key":"pv:a","lang":"en","as_json_b64":true})"));
        // Inside the raw string the \n reaches the JSON parser as an escape, so the audio text
        // holds a real line break, which the strict decoder refuses.
        pc->queueReply("POST", "/api/personal-voices/preview",
                       ok(obj(R"({"audio_b64":"UklG\nRg==","text":"hi"})")));
        QVERIFY(!awaitTask(store().previewPersonalVoice("pv:a", "vi"))->wavData); // strict base64
        pc->queueReply("POST", "/api/personal-voices/preview",
                       ok(obj(R"({"audio_b64":"UklGRg==","text":" hi "})")));
        preview = awaitTask(store().previewPersonalVoice("pv:a", "vi"));
        QCOMPARE(*preview->wavData, QByteArray("RIFF"));
        QCOMPARE(preview->text, QStringLiteral("hi"));

        // Delete: blank, "." and ".." send nothing; an id with a space and a slash is one path segment.
        for (const char *bad : {"   ", ".", ".."}) {
            // As path segments, "." and ".." would resolve to the list address or its parent
            // instead of naming a voice.
            QVERIFY(!awaitTask(store().deletePersonalVoice(bad))->ok);
        }
        QVERIFY(pc->requestsTo("/api/personal-voices").isEmpty());
        // The handler is registered under the decoded path, while the target checked below is the
        // encoded form as sent.
        pc->setHandler("DELETE", "/api/personal-voices/a b/c", [](const FakePc::Request &r) {
            Q_UNUSED(r);
            return ok(QJsonObject{{"active_assistant_voice", "default"}});
        });
        pc->setReply("GET", "/api/personal-voices", ok(obj(R"({"voices":[]})")));
        const auto deleted = awaitTask(store().deletePersonalVoice(" a b/c "));
        QVERIFY2(deleted->ok, qPrintable(deleted->errorMessage));
        // A successful delete is followed by a list fetch, so the delete is the last request but
        // one.
        const auto del = pc->requests().at(pc->requests().size() - 2);
        QCOMPARE(del.method, QByteArray("DELETE"));
        QCOMPARE(del.target, QByteArray("/api/personal-voices/a%20b%2Fc"));
        // Even with a key paired, a delete carries no body to seal, so no content type is sent
        // either.
        QVERIFY(del.body.isEmpty());
        QVERIFY(del.header("Content-Type").isEmpty());
    }

    void overlappingCallsKeepBusy() {
        makePaired(true);
        // The lambda is called on the spot, because hold has to be set on the reply before it is
        // handed over.
        pc->setReply("POST", "/api/personal-voices/select", [] {
            FakePc::Reply r = ok();
            r.hold = true;
            return r;
        }());
        pc->setReply("GET", "/api/personal-voices", ok());
        auto first = store().selectPersonalVoice("pv:a");
        auto second = store().fetchPersonalVoices();
        // Busy is already on before either task is awaited.
        QVERIFY(store().isPersonalVoiceBusy());
        // The fetch started second but finishes first. A plain on/off flag would be cleared at
        // this point and fail the next check.
        QVERIFY(awaitTask(std::move(second)));
        QVERIFY(store().isPersonalVoiceBusy()); // the held select still runs
        pc->releaseHeld();
        QVERIFY(awaitTask(std::move(first)));
        QVERIFY(!store().isPersonalVoiceBusy());
    }

    // An answer that is not JSON is reported as a connection problem, not as a failed request. The
    // pairing has no key, which shows a delete is not refused for that reason the way a take is.
    void networkErrorOnPlainDeleteAnswer() {
        makePaired(false);
        pc->setReply("DELETE", "/api/personal-voices/x", FakePc::Reply::raw("<html>", "text/html"));
        const auto r = awaitTask(store().deletePersonalVoice("x"));
        QCOMPARE(
            r->errorMessage,
            QStringLiteral("Could not reach your Ovalin PC. Make sure your PC is running and connected."));
    }
};

// The include after this pulls in the generated meta-object code, needed because the Q_OBJECT
// class is defined in a .cpp and not in a header.
QTEST_MAIN(tst_OrloPersonalVoiceRequests)
#include "tst_OrloPersonalVoiceRequests.moc"
