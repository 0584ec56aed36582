#include "StoreRig.h"
#include "ViewDriver.h"

#include "platform/OrloFakeAudioInput.h"
#include "platform/OrloFakeAudioPlayer.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "ui/voice/OrloPersonalVoiceSheetController.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QtTest>

namespace {

FakePc::Reply reply(const char *json, int status = 200) {
    return FakePc::Reply::json(QJsonDocument::fromJson(json).object(), status);
}

QByteArray clipWav() {
    QByteArray w = PersonalVoiceLiveRecorder::wavHeader(960);
    w.append(QByteArray(960, '\0'));
    return w;
}

} // namespace

// The sheet driven by taps: an enrolment with a refused take, a preview, a selection and a deletion.
class tst_OrloPersonalVoiceSheet : public QObject {
    Q_OBJECT

private slots:
    void enrolPreviewSelectDelete() {
        StoreRig rig;
        QVERIFY(rig.ready());
        const QString key = QString::fromLatin1(QByteArray(32, 'v').toBase64());
        rig.pc().setE2eeKey(key.toLatin1());
        rig.prefs().setE2eeKeyB64(key);
        auto mic = std::make_shared<OrloFakeAudioInput>();
        auto players = std::make_shared<OrloFakeAudioPlayerFactory>();
        OrloPersonalVoiceSheetController::setAudioForViews(mic, players);

        rig.pc().setReply("GET", "/api/personal-voices",
                          reply(R"({"ok":true,"voices":[{"id":"a","name":"Anna","lang":"en"}],
                                    "active_assistant_voice":"default","limit":3})"));
        rig.pc().setReply("POST", "/api/personal-voices/challenge",
                          reply(R"({"ok":true,"challenge_id":"ch9","total_steps":2,"otp_digits":"1357",
                                    "steps":[{"step_index":1,"kind":"consent_otp","text":"Yes 1 3 5 7"},
                                             {"step_index":2,"text":"Blue skies"}]})"));

        ViewDriver d(&rig.store());
        QVERIFY2(d.load("OrloPersonalVoiceSheet", {}, {390, 760}), qPrintable(d.errors()));
        auto *c = qobject_cast<OrloPersonalVoiceSheetController *>(
            d.view()->property("controller").value<QObject *>());
        QVERIFY(c);
        QTRY_VERIFY(!c->isLoadingList());
        QTRY_VERIFY(d.find("personalVoiceRow"));

        // Consent and the set.
        QVERIFY(d.click("pvCreate"));
        QCOMPARE(c->step(), int(OrloPersonalVoiceSheetController::Consent));
        QVERIFY(d.click("pvConsent_owner"));
        QVERIFY(d.click("pvConsent_impersonation"));
        QVERIFY(d.click("pvConsent_responsibility"));
        QVERIFY(c->allConsentsAccepted());
        QVERIFY(d.focus("pvName"));
        d.type(QStringLiteral("My voice"));
        QCOMPARE(c->displayNameDraft(), QStringLiteral("My voice"));
        QVERIFY(d.click("pvAgree"));
        QTRY_COMPARE(c->step(), int(OrloPersonalVoiceSheetController::Record));
        QCOMPARE(c->recordCodeDigits(), QStringLiteral("1357"));

        // A refused take, then an accepted one, then the last.
        rig.pc().queueReply("POST", "/api/personal-voices/enroll-step",
                            reply(R"({"ok":false,"error":"otp_mismatch","heard_digits":"1375"})", 422));
        rig.pc().queueReply("POST", "/api/personal-voices/enroll-step",
                            reply(R"({"ok":true,"completed":false,"completed_steps":1,"total_steps":2})"));
        rig.pc().queueReply(
            "POST", "/api/personal-voices/enroll-step",
            reply(R"({"ok":true,"completed":true,"voice":{"id":"n","name":"My voice","takes_fused":2}})"));
        for (int take = 0; take < 3; ++take) {
            QTRY_VERIFY(d.find("pvRecord") && d.find("pvRecord")->isVisible());
            QVERIFY(d.click("pvRecord"));
            QVERIFY(c->recorder()->isRecording());
            for (int k = 0; k < 60; ++k) // 3 s
                mic->deliver(OrloFakeAudioInput::tone(200, 0.2, 2400));
            QVERIFY(d.click("pvStop"));
            QTRY_VERIFY(!c->isEnrolling());
            if (take == 0) {
                QVERIFY(d.find("pvErrorBox")->isVisible() || c->hasEnrollError());
                QCOMPARE(c->enrollHeardInfo(), QStringLiteral("Digits heard: 1375"));
                QCOMPARE(c->currentStepIndex(), 1);
            }
        }
        QTRY_COMPARE(c->step(), int(OrloPersonalVoiceSheetController::List));
        const auto steps = rig.pc().requestsTo("/api/personal-voices/enroll-step");
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps.at(2).json().value("step_index").toInt(), 2);
        QVERIFY(steps.at(2).wasSealed);

        // Preview, select, delete.
        rig.pc().setReply("POST", "/api/personal-voices/preview",
                          FakePc::Reply::json(QJsonObject{
                              {"ok", true}, {"audio_b64", QString::fromLatin1(clipWav().toBase64())}}));
        QTRY_VERIFY(d.find("pvPreview"));
        QVERIFY(d.click("pvPreview"));
        QTRY_VERIFY(c->recorder()->isPlayingPreview());
        QCOMPARE(c->recorder()->playingPreviewKey(), QStringLiteral("pv:a"));

        rig.pc().setReply("POST", "/api/personal-voices/select", reply(R"({"ok":true})"));
        QVERIFY(d.click("pvSelect"));
        QTRY_COMPARE(rig.store().toastText(), QStringLiteral("Set as Ovalin's active voice"));

        rig.pc().setReply("DELETE", "/api/personal-voices/a", reply(R"({"ok":true})"));
        QVERIFY(d.click("pvDelete"));
        QVERIFY(c->showDeleteConfirm());
        QVERIFY(d.click("pvDeleteConfirmButton"));
        QVERIFY(!c->recorder()->isPlayingPreview());
        QTRY_COMPARE(rig.store().toastText(), QStringLiteral("Deleted \"Anna\""));
        QCOMPARE(rig.pc().requestsTo("/api/personal-voices/a").size(), 1);

        OrloPersonalVoiceSheetController::setAudioForViews(nullptr, nullptr);
    }

    // The list screen's blocks follow pairing, the quota and the list: the create button or the
    // unpaired card, the quota note, the empty card and the active voice's name.
    void listBlocks_data() {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("activeName");
        QTest::addColumn<bool>("createShown");
        QTest::addColumn<bool>("quotaNote");
        QTest::addColumn<bool>("emptyCard");
        QTest::newRow("voices") << true
                                << QByteArray(R"({"ok":true,"voices":[{"id":"a","name":"Anna","takes_fused":5}],
                                                 "active_assistant_voice":"pv:a","limit":3})")
                                << "Anna" << true << false << false;
        QTest::newRow("quota reached")
            << true
            << QByteArray(R"({"ok":true,"voices":[{"id":"a","name":"Anna"}],"active_assistant_voice":"pv:gone",
                             "limit":1})")
            << "Default Orlo" << true << true << false;
        QTest::newRow("none yet") << true << QByteArray(R"({"ok":true,"voices":[],"limit":2})") << "Default Orlo"
                                  << true << false << true;
        QTest::newRow("unpaired") << false << QByteArray() << "Default Orlo" << false << false << true;
    }

    void listBlocks() {
        QFETCH(bool, paired);
        QFETCH(QByteArray, list);
        QFETCH(QString, activeName);
        QFETCH(bool, createShown);
        QFETCH(bool, quotaNote);
        QFETCH(bool, emptyCard);
        StoreRig::Options options;
        options.paired = paired;
        options.connect = paired;
        StoreRig rig(options);
        QVERIFY(rig.ready());
        if (paired) {
            rig.pc().setReply("GET", "/api/personal-voices", reply(list.constData()));
        }
        ViewDriver d(&rig.store());
        QVERIFY2(d.load("OrloPersonalVoiceSheet", {}, {390, 760}), qPrintable(d.errors()));
        auto *c = qobject_cast<OrloPersonalVoiceSheetController *>(
            d.view()->property("controller").value<QObject *>());
        QVERIFY(c);
        QTRY_VERIFY(!c->isLoadingList());
        QTRY_COMPARE(d.find("pvActiveVoiceName")->property("text").toString(), activeName);
        QCOMPARE(d.find("pvCreate")->isVisible(), createShown);
        QCOMPARE(d.find("pvUnpairedCard")->isVisible(), !paired);
        QCOMPARE(d.find("pvQuotaNote")->isVisible(), quotaNote);
        QCOMPARE(d.find("pvEmptyCard")->isVisible(), emptyCard);
        // Without a PC the built-in row offers neither preview nor Use.
        QCOMPARE(d.find("pvDefaultPreview")->isVisible(), paired);
        if (quotaNote) {
            QVERIFY(d.find("pvQuotaNote")->property("text").toString().startsWith("Reached 1/1"));
            d.click("pvCreate"); // greyed out: stays on the list
            QCOMPARE(c->step(), int(OrloPersonalVoiceSheetController::List));
        }
        if (list.contains("takes_fused\":5")) {
            QCOMPARE(d.find("pvStudioBadge")->property("label").toString(), QStringLiteral("Studio 5x"));
            QVERIFY(d.find("pvStudioBadge")->isVisible());
        } else if (d.find("pvStudioBadge")) {
            QVERIFY(!d.find("pvStudioBadge")->isVisible()); // fewer than five fused takes
        }
    }
};

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    tst_OrloPersonalVoiceSheet test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OrloPersonalVoiceSheet.moc"
