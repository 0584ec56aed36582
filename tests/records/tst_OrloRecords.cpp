/*
 * Exercises plain record types with no files or network: lists go out through encodeList and come
 * back through decodeList, whose result is an empty optional when the input is refused.
 * Default-constructed settings and voice state are held against fixed starting values. For the
 * quota and challenge checks, Qt Test runs a slot once for each row of the slot with the same name
 * plus _data. Every slot builds its own records, so no state passes between slots and their order
 * is free.
 */
#include "records/CloudLinkedPc.h"
#include "records/OrloConnectionKind.h"
#include "records/OrloServerSettings.h"
#include "records/PersonalVoiceChallenge.h"
#include "records/PersonalVoiceState.h"
#include "records/PersonalVoiceStepResult.h"
#include "records/SavedPcProfile.h"

#include <QtTest>

class TstOrloRecords : public QObject {
    Q_OBJECT
private slots:
    void savedPcJson() {
        const SavedPcProfile p{"id", "Name", "", "http://t", "", "tok", ""};
        const auto back = SavedPcProfile::decodeList(SavedPcProfile::encodeList({p, p}));
        QVERIFY(back);
        // The same profile goes in twice and must come back twice: entries that share a pcId are
        // not merged.
        QCOMPARE(*back, (QList<SavedPcProfile>{p, p}));
        const QJsonObject o = p.toJson();
        // QJsonObject::keys() returns sorted names, so a new key belongs at its alphabetical place
        // here. Three values of p are empty strings and their keys are still written, which
        // matters because decodeList refuses an element with a missing key.
        QCOMPARE(o.keys(), (QStringList{"ek", "ext", "lan", "name", "pcId", "token", "ts"}));

        // One element without "ek" fails the whole array; an extra key is fine.
        QVERIFY(!SavedPcProfile::decodeList(
            R"([{"pcId":"a","name":"","lan":"","ts":"","ext":"","token":"","ek":""},
                {"pcId":"b","name":"","lan":"","ts":"","ext":"","token":""}])"));
        const auto extra = SavedPcProfile::decodeList(
            R"([{"pcId":"a","name":"n","lan":"","ts":"","ext":"","token":"","ek":"","more":1}])");
        QVERIFY(extra);
        QCOMPARE(extra->first().name, QStringLiteral("n"));
        // A key that is present but null is refused like a missing one; it does not turn into an
        // empty string.
        QVERIFY(!SavedPcProfile::decodeList(
            R"([{"pcId":null,"name":"","lan":"","ts":"","ext":"","token":"","ek":""}])"));
        QVERIFY(!SavedPcProfile::decodeList(R"({"pcId":"a"})"));
        QVERIFY(!SavedPcProfile::decodeList("not json"));
        QVERIFY(!SavedPcProfile::decodeList("[1]"));
        // An empty array is valid and gives an optional holding an empty list, unlike the empty
        // optional for refused input, so the comparison is with a filled optional.
        QCOMPARE(SavedPcProfile::decodeList("[]"),
                 std::optional<QList<SavedPcProfile>>(QList<SavedPcProfile>()));

        SavedPcProfile q = p;
        q.token = "other";
        QCOMPARE(p.pcId, q.pcId);
        QVERIFY(!(p == q));
    }

    void cloudLinkedPcJson() {
        const auto ok =
            CloudLinkedPc::decodeList(R"([{"pcId":"a","name":"n","lastSeenAt":12,"platform":""}])");
        QVERIFY(ok);
        QCOMPARE(ok->first().lastSeenAt, 12.0);
        // Numbers are not coerced: neither the string "12" nor true passes for lastSeenAt.
        QVERIFY(!CloudLinkedPc::decodeList(R"([{"pcId":"a","name":"n","lastSeenAt":"12","platform":""}])"));
        QVERIFY(!CloudLinkedPc::decodeList(R"([{"pcId":"a","name":"n","lastSeenAt":true,"platform":""}])"));
        const CloudLinkedPc c{"x", "X", 1.5, "linux"};
        QCOMPARE(CloudLinkedPc::decodeList(CloudLinkedPc::encodeList({c})),
                 std::optional<QList<CloudLinkedPc>>(QList<CloudLinkedPc>{c}));
    }

    void serverSettingsStart() {
        const OrloServerSettings s;
        QVERIFY(s.autoSpeak && s.narrateIdeTasks && s.autoRoutePinned && s.passiveHotword);
        QVERIFY(!s.playOnPc && !s.orloApiKeySet);
        QCOMPARE(s.uiTheme, QStringLiteral("system"));
        QCOMPARE(s.lang, QStringLiteral("en"));
        QCOMPARE(s.chatTargetMode, QStringLiteral("orlo"));
        QCOMPARE(s.orloBrainSource, QStringLiteral("auto"));
        QVERIFY(s.speakerId.isEmpty() && s.availableVoices.isEmpty());
        QVERIFY(OrloConnectionKind::wifi != OrloConnectionKind::offline);
    }

    // Values are streamed in the order of the columns and must have the column's exact type, hence
    // qint64(3): a plain 3 would be an int and fail Qt Test's type check.
    void quota_data() {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("unlimited");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<QString>("badge");
        // The limit is inclusive: 3 of 3 is reached, while 1 of 2 in the last row is not.
        QTest::newRow("full") << qint64(3) << false << qint64(3) << true << "3/3";
        // A limit of -1 means no limit even with the flag off, so a count of 5 is not reached.
        QTest::newRow("no limit") << qint64(-1) << false << qint64(5) << false
                                  << QString::fromUtf8("5/\u221E");
        // The flag wins over the number: 9 is well past the limit of 2, yet the quota is not
        // reached and the badge hides the 2.
        QTest::newRow("unlimited") << qint64(2) << true << qint64(9) << false
                                   << QString::fromUtf8("9/\u221E");
        // Zero is a real limit, not a sign for "none", so the quota is reached before the first
        // voice.
        QTest::newRow("zero allowed") << qint64(0) << false << qint64(0) << true << "0/0";
        QTest::newRow("below") << qint64(2) << false << qint64(1) << false << "1/2";
    }
    void quota() {
        QFETCH(qint64, limit);
        QFETCH(bool, unlimited);
        QFETCH(qint64, count);
        QFETCH(bool, reached);
        QFETCH(QString, badge);
        PersonalVoiceState s;
        s.limit = limit;
        s.unlimited = unlimited;
        s.currentCount = count;
        QCOMPARE(s.isQuotaReached(), reached);
        QCOMPARE(s.quotaBadgeText(), badge);
    }

    void voiceStateStart() {
        const PersonalVoiceState s;
        QCOMPARE(s.activeAssistantVoice, QStringLiteral("default"));
        QCOMPARE(s.limit, 1);
        QCOMPARE(s.consentVersion, QStringLiteral("personal_voice_terms_v1.0"));
    }

    void activeVoiceItem() {
        PersonalVoiceState s;
        PersonalVoiceItem a;
        a.id = "a";
        a.voiceKey = "default";
        PersonalVoiceItem b;
        b.id = "b";
        b.voiceKey = "pv:other";
        s.voices = {a, b};
        s.activeAssistantVoice = "default";
        // "default" gives no item although voice a carries that very key.
        QVERIFY(!s.activeVoiceItem());
        s.activeAssistantVoice = "pv:b";
        // No voiceKey equals "pv:b"; the match comes from "pv:" followed by the id of b.
        QVERIFY(s.activeVoiceItem());
        QCOMPARE(s.activeVoiceItem()->id, QStringLiteral("b"));
        // Here the whole string equals the voiceKey of b, the second way to match.
        s.activeAssistantVoice = "pv:other";
        QCOMPARE(s.activeVoiceItem()->id, QStringLiteral("b"));
        // The id comparison is case-sensitive, so "B" does not find "b".
        s.activeAssistantVoice = "pv:B";
        QVERIFY(!s.activeVoiceItem());
    }

    void steps() {
        auto step = [](qint64 index, const QString &kind, const QString &text, const QString &otp) {
            PersonalVoiceChallengeStep s;
            s.stepIndex = index;
            s.kind = kind;
            s.text = text;
            s.otpDigits = otp;
            return s;
        };
        // Either sign is enough: digits to read out, or the kind "consent_otp" without digits.
        QVERIFY(step(1, "natural", "", "12").isConsentOtp());
        QVERIFY(step(1, "consent_otp", "", "").isConsentOtp());
        QVERIFY(!step(1, "natural", "", "").isConsentOtp());

        PersonalVoiceChallenge c;
        c.steps = {step(0, "natural", "zero", ""), step(1, "natural", "one", ""),
                   step(2, "natural", "two", "")};
        // A stepIndex match comes first: 1 finds "one", not the first entry. Nothing has stepIndex
        // 3, so 3 falls back to the position counted from one and finds the third entry, "two". 4
        // and -1 match neither way and give nothing.
        QCOMPARE(c.step(1)->text, QStringLiteral("one"));
        QCOMPARE(c.step(3)->text, QStringLiteral("two"));
        QCOMPARE(c.step(0)->text, QStringLiteral("zero"));
        QVERIFY(!c.step(4));
        QVERIFY(!c.step(-1));
    }

    void requiresNewChallenge_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("required");
        // The code is trimmed and compared without regard to case, so stray white space or
        // capitals do not hide an expired challenge.
        QTest::newRow("expired, shouted") << "  CHALLENGE_EXPIRED \n" << true;
        QTest::newRow("not found") << "challenge_not_found_or_expired" << true;
        QTest::newRow("used") << "challenge_already_used" << true;
        QTest::newRow("retries") << "step_max_retries_exceeded" << true;
        QTest::newRow("quota") << "voice_quota_exceeded" << true;
        QTest::newRow("failed") << "challenge_failed" << false;
        QTest::newRow("empty") << "" << false;
    }
    void requiresNewChallenge() {
        QFETCH(QString, code);
        QFETCH(bool, required);
        PersonalVoiceStepResult r;
        r.errorCode = code;
        QCOMPARE(r.requiresNewChallenge(), required);
    }
};

QTEST_GUILESS_MAIN(TstOrloRecords)
#include "tst_OrloRecords.moc"
