/*
 * Drives the personal voice sheet in a real Qt Quick window through object names, taps and the
 * controller's properties, against a fake PC, microphone and audio player. A test scripts the PC's
 * replies on a StoreRig by method and path, loads the sheet with a ViewDriver, then checks three
 * sides: what the screen shows, what the controller holds and which requests arrived. The scripts
 * go in before the view is loaded, since loading starts the first list request; a reply set later
 * for the same path takes over for the next request. Replies marked as held freeze the sheet in
 * its waiting state until releaseHeld is called. The fake audio and the fake clock are installed
 * through static setters, so the tests that use them put null back at the end.
 */
#include "StoreRig.h"
#include "ViewDriver.h"

#include "platform/OrloFakeAudioInput.h"
#include "platform/OrloFakeAudioPlayer.h"
#include "platform/OrloFakeTimerSource.h"
#include "records/OrloPrefs.h"
#include "store/OrloAppStore.h"
#include "ui/voice/OrloPersonalVoiceSheetController.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QtTest>

namespace {

// The text is parsed into an object first, so a typo in a test's JSON raises no error here: a
// failed parse gives an empty object, and the test then fails later on fields that are absent.
FakePc::Reply reply(const char *json, int status = 200) {
    return FakePc::Reply::json(QJsonDocument::fromJson(json).object(), status);
}

// The length given to the header and the number of zero bytes appended are the same 960 and have
// to change together, or the header no longer describes the data behind it.
QByteArray clipWav() {
    QByteArray w = PersonalVoiceLiveRecorder::wavHeader(960);
    w.append(QByteArray(960, '\0'));
    return w;
}

// Counts every connection made to it: a view that treats a text as markup fetches its image from here.
class LoopbackListener : public QTcpServer {
public:
    // Port 0 lets the system choose a free port, so parallel runs don't collide; the test reads
    // the chosen one from serverPort(). A failed listen is not reported here, which is why the
    // test checks isListening() before it relies on a count of zero.
    LoopbackListener() {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // drained until it returns null. Nothing is read or answered, because the count alone
            // is the result; deleteLater releases the socket now instead of when the server is
            // destroyed.
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++connections;
                socket->close();
                socket->deleteLater();
            }
        });
    }
    int connections = 0;
};

// A null item counts as not shown, so !shown(d.find(...)) holds both for an item that was never
// created and for one that is hidden. isVisible() already takes hidden ancestors into account, but
// the opacity is the item's own: a parent faded to zero would not be noticed.
bool shown(QQuickItem *item) {
    return item && item->isVisible() && item->opacity() > 0;
}

// Every text item in the window showing `needle`, visible or not.
QList<QQuickItem *> textsContaining(QQuickItem *root, const QString &needle) {
    QList<QQuickItem *> out;
    if (!root)
        return out;
    // The class is tested by name because QQuickText is private to Qt Quick; inherits() also
    // accepts types derived from it. The walk follows childItems(), the visual tree, and is depth
    // first, so a match comes before the matches inside it.
    if (root->inherits("QQuickText") &&
        root->property("text").toString().contains(needle, Qt::CaseInsensitive))
        out.append(root);
    for (QQuickItem *child : root->childItems())
        out += textsContaining(child, needle);
    return out;
}

// The sheet shows the screen named `name`, and neither of the other two; empty when it does.
QString showsOnlyScreen(const ViewDriver &d, const QString &name) {
    // The two conditions differ in strength: the wanted screen must be visible, while the others
    // must not exist at all, even hidden. During a change of screens the outgoing one can still be
    // there, so callers poll with QTRY_COMPARE right after a step. Returning the reason as text
    // lets a failed comparison against an empty string print it.
    for (const QString &screen : {QStringLiteral("voiceListContent"), QStringLiteral("legalConsentContent"),
                                  QStringLiteral("liveRecordContent")}) {
        QQuickItem *item = d.find(screen);
        if (screen == name && !shown(item)) {
            return screen + QStringLiteral(" is not shown");
        }
        if (screen != name && item) {
            return screen + QStringLiteral(" is still on the sheet beside ") + name;
        }
    }
    return QString();
}

} // namespace

// The sheet driven by taps: an enrolment with a refused take, a preview, a selection and a deletion.
class tst_OrloPersonalVoiceSheet : public QObject {
    Q_OBJECT

private slots:
    void enrolPreviewSelectDelete() {
        StoreRig rig;
        QVERIFY(rig.ready());
        // The fake PC and the app's preferences get the same key, 32 equal bytes in Base64. The
        // check near the end that the last take arrived sealed depends on this pair.
        const QString key = QString::fromLatin1(QByteArray(32, 'v').toBase64());
        rig.pc().setE2eeKey(key.toLatin1());
        rig.prefs().setE2eeKeyB64(key);
        auto mic = std::make_shared<OrloFakeAudioInput>();
        auto players = std::make_shared<OrloFakeAudioPlayerFactory>();
        // Installed before the sheet is loaded, so that the controller created with the view finds
        // the fakes. The test keeps its own pointer to the microphone, through which it feeds
        // sound later.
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
        // The controller is taken from the view itself, so the checks below look at the same
        // object the taps act on. The cast gives null if the property is missing or of another
        // type, and the QVERIFY stops the test before it is used.
        auto *c = qobject_cast<OrloPersonalVoiceSheetController *>(
            d.view()->property("controller").value<QObject *>());
        QVERIFY(c);
        QTRY_VERIFY(!c->isLoadingList());
        QTRY_VERIFY(d.find("personalVoiceRow"));

        QCOMPARE(showsOnlyScreen(d, "voiceListContent"), QString());
        QCOMPARE(d.find("pvNavTitle")->property("text").toString(), QStringLiteral("Personal Voice"));
        QVERIFY(!shown(d.find("pvBack")));
        QVERIFY(d.find("pvPrivacyNote")->property("text").toString().contains(QStringLiteral("(E2EE)")));

        // Consent and the set; a Back while the set is on its way still opens the recording screen.
        QVERIFY(d.click("pvCreate"));
        // The step is compared straight after the tap, without polling, while the screen is polled
        // two lines below: the controller changes first and the sheet follows.
        QCOMPARE(c->step(), int(OrloPersonalVoiceSheetController::Consent));
        QCOMPARE(d.find("pvNavTitle")->property("text").toString(), QStringLiteral("Legal Consent"));
        QTRY_COMPARE(showsOnlyScreen(d, "legalConsentContent"), QString());
        QVERIFY(shown(d.find("pvBack")));
        QVERIFY(d.click("pvConsent_owner"));
        QVERIFY(d.click("pvConsent_impersonation"));
        QVERIFY(d.click("pvConsent_responsibility"));
        QVERIFY(c->allConsentsAccepted());
        QVERIFY(d.focus("pvName"));
        d.type(QStringLiteral("My voice"));
        QCOMPARE(c->displayNameDraft(), QStringLiteral("My voice"));
        FakePc::Reply held = reply(R"({"ok":true,"challenge_id":"ch9","total_steps":2,"otp_digits":"1357",
                                       "steps":[{"step_index":1,"kind":"consent_otp","text":"Yes 1 3 5 7"},
                                                {"step_index":2,"text":"Blue skies"}]})");
        // The hold makes a gap between the request and its answer, which is where the Back tap has
        // to fall. With an immediate reply the sheet could already be on the recording screen by
        // then.
        held.hold = true;
        rig.pc().setReply("POST", "/api/personal-voices/challenge", held);
        QVERIFY(d.click("pvAgree"));
        // Back may be tapped only once the request has reached the PC; otherwise the test could be
        // leaving the consent screen before there is anything on its way.
        QVERIFY(rig.pc().waitForRequest("/api/personal-voices/challenge"));
        QVERIFY(d.click("pvBack"));
        QCOMPARE(c->step(), int(OrloPersonalVoiceSheetController::List));
        rig.pc().releaseHeld();
        QTRY_COMPARE(c->step(), int(OrloPersonalVoiceSheetController::Record));
        QCOMPARE(c->recordCodeDigits(), QStringLiteral("1357"));

        // The recording screen, ready for the consent sentence: no clock, the code tiles, the label,
        // two capsules (the first current), the record button.
        QTRY_VERIFY(shown(d.find("pvRecord")));
        QCOMPARE(d.find("pvNavTitle")->property("text").toString(), QStringLiteral("Live Mic Verification"));
        QCOMPARE(showsOnlyScreen(d, "liveRecordContent"), QString());
        // The record screen is a column whose blocks start at its leading edge, 14 apart.
        QQuickItem *recordColumn = d.find("liveRecordContent");
        QVERIFY(recordColumn->inherits("QQuickColumn"));
        QCOMPARE(recordColumn->property("spacing").toReal(), 14.0);
        // Hidden blocks are among childItems() too, so a block that appears only later, such as a
        // banner, must also start at 0.
        for (QQuickItem *block : recordColumn->childItems()) {
            QCOMPARE(block->x(), 0.0);
        }
        QVERIFY(!shown(d.find("pvExpiredBadge")));
        QVERIFY(shown(d.find("pvRefreshSet")));
        // The search returns hidden items as well, so the clock text must be absent from the view,
        // not just invisible.
        QVERIFY(textsContaining(d.view(), QStringLiteral("6:00")).isEmpty());
        QCOMPARE(d.find("pvProgressTitle")->property("text").toString(), QStringLiteral("Sentence 1/2"));
        QCOMPARE(d.find("pvProgressChip")->childItems().at(0)->property("text").toString(),
                 QStringLiteral("Studio 5 takes"));
        QCOMPARE(c->recordCapsules(), QStringList({"current", "pending"}));
        QCOMPARE(d.find("pvSentenceLabel")->property("text").toString(),
                 QStringLiteral("SENTENCE 1/2 · LIVE CONSENT & 4-DIGIT CODE"));
        QVERIFY(shown(d.find("pvCodeCard")));
        QCOMPARE(d.find("pvRecord")->property("label").toString(), QStringLiteral("Record Sentence 1/2"));
        QCOMPARE(d.find("pvStatusLine")->property("text").toString(), QStringLiteral("Ready for take 1/2"));

        // A refused take, then an accepted one, then the last. Each take: the record button, three
        // seconds of voice while Stop and Cancel Take show, then Stop.
        auto take = [&](const QString &stopLabel, int recordingCapsule) {
            QTRY_VERIFY(shown(d.find("pvRecord")));
            QVERIFY(d.click("pvRecord"));
            QVERIFY(c->recorder()->isRecording());
            QTRY_VERIFY(shown(d.find("pvStop")));
            QVERIFY(shown(d.find("pvCancelTake")));
            QVERIFY(!shown(d.find("pvRecord")));
            QCOMPARE(d.find("pvStop")->property("label").toString(), stopLabel);
            QCOMPARE(c->recordCapsules().at(recordingCapsule), QStringLiteral("recording"));
            // The border is a grouped property and arrives as an object of its own, so its width
            // is read through a second lookup. The width of 1.6 is expected while the take is
            // running.
            QCOMPARE(
                d.find("pvSentenceCard")->property("border").value<QObject *>()->property("width").toReal(),
                1.6);
            // Sixty tones for 3 s make each one 0.05 s long. The fake microphone yields sound only
            // when told to, so the take holds exactly what is delivered here.
            for (int k = 0; k < 60; ++k) // 3 s
                mic->deliver(OrloFakeAudioInput::tone(200, 0.2, 2400));
            QTRY_COMPARE(d.find("pvStatusLine")->property("text").toString(),
                         QStringLiteral("Recording... Tap Stop when done"));
            QVERIFY(d.click("pvStop"));
        };
        // Holding the reply keeps the sheet in its checking state long enough to look at the title
        // and the missing buttons. The refused take above is answered at once, as only its outcome
        // matters.
        auto heldReply = [](const char *json) {
            FakePc::Reply r = reply(json);
            r.hold = true;
            return r;
        };

        // The digits heard, 1375, are those of the challenge, 1357, with the last two swapped. The
        // refusal has to leave the index at 1 and turn the button into a retry of the same
        // sentence, with the challenge still in use.
        rig.pc().setReply("POST", "/api/personal-voices/enroll-step",
                          reply(R"({"ok":false,"error":"otp_mismatch","heard_digits":"1375"})", 422));
        take(QStringLiteral("Stop & Verify Sentence 1/2"), 0);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(shown(d.find("pvRecordError")));
        QCOMPARE(c->enrollHeardInfo(), QStringLiteral("Digits heard: 1375"));
        QCOMPARE(c->currentStepIndex(), 1);
        QCOMPARE(d.find("pvRecord")->property("label").toString(), QStringLiteral("Retry Sentence 1/2"));

        rig.pc().setReply("POST", "/api/personal-voices/enroll-step",
                          heldReply(R"({"ok":true,"completed":false,"completed_steps":1,"total_steps":2})"));
        take(QStringLiteral("Stop & Verify Sentence 1/2"), 0);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(shown(d.find("pvEnrolling")));
        QCOMPARE(d.find("pvEnrollingTitle")->property("text").toString(),
                 QStringLiteral("Verifying sentence 1/2 on PC..."));
        QVERIFY(!shown(d.find("pvStop")));
        QVERIFY(!shown(d.find("pvRecord")));
        // The results of these two clicks are left unchecked on purpose, because a disabled button
        // may not take the tap. What counts is the next line: the step is still the recording one.
        d.click("pvBack"); // disabled while the PC checks the take
        d.click("pvClose");
        QCOMPARE(c->step(), int(OrloPersonalVoiceSheetController::Record));
        rig.pc().releaseHeld();
        QTRY_VERIFY(shown(d.find("pvSuccessBanner")));
        // One accepted take of two moves the index from 1 to 2, and everything derived from it
        // follows: the chip goes to 1/2 done, the capsules to done and current, the sentence to
        // the challenge's second text. That second step carries no consent kind, so the code card
        // goes away and the label changes.
        QCOMPARE(c->currentStepIndex(), 2);
        QCOMPARE(d.find("pvProgressChip")->childItems().at(0)->property("text").toString(),
                 QStringLiteral("1/2 done"));
        QCOMPARE(c->recordCapsules(), QStringList({"done", "current"}));
        QCOMPARE(d.find("pvStatusLine")->property("text").toString(), QStringLiteral("Ready for take 2/2"));
        QCOMPARE(d.find("pvRecord")->property("label").toString(), QStringLiteral("Record Sentence 2/2"));
        QCOMPARE(d.find("pvSentence")->property("text").toString(), QStringLiteral("Blue skies"));
        QCOMPARE(d.find("pvSentenceLabel")->property("text").toString(),
                 QStringLiteral("SENTENCE 2/2 · READ NATURALLY (< 8s)"));
        QVERIFY(!shown(d.find("pvCodeCard")));
        // The success banner sits after the progress card, before the sentence.
        ViewDriver::placeNow(d.find("pvSuccessBanner"));
        d.settle();
        QVERIFY(d.find("pvSuccessBanner")->mapToScene({0, 0}).y() >
                d.find("pvProgressCard")->mapToScene({0, 0}).y());
        QVERIFY(d.find("pvSuccessBanner")->mapToScene({0, 0}).y() <
                d.find("pvSentenceCard")->mapToScene({0, 0}).y());

        rig.pc().setReply(
            "POST", "/api/personal-voices/enroll-step",
            heldReply(
                R"({"ok":true,"completed":true,"voice":{"id":"n","name":"My voice","takes_fused":2}})"));
        // For the last sentence the stop button says Finish instead of Verify, and the waiting
        // title below speaks of fusing all takes, since this reply ends the enrolment with
        // completed set to true and a voice in it.
        take(QStringLiteral("Stop & Finish Sentence 2/2"), 1);
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(shown(d.find("pvEnrolling")));
        QCOMPARE(d.find("pvEnrollingTitle")->property("text").toString(),
                 QStringLiteral("Fusing all 2 studio takes on PC..."));
        rig.pc().releaseHeld();
        QTRY_COMPARE(c->step(), int(OrloPersonalVoiceSheetController::List));
        QTRY_COMPARE(showsOnlyScreen(d, "voiceListContent"), QString());
        const auto steps = rig.pc().requestsTo("/api/personal-voices/enroll-step");
        // Three uploads for two sentences: the refused take, its retry and the last one. The third
        // must carry step 2, which shows that the refusal did not push the numbering forward.
        QCOMPARE(steps.size(), 3);
        QCOMPARE(steps.at(2).json().value("step_index").toInt(), 2);
        QVERIFY(steps.at(2).wasSealed);

        // Preview, select, delete.
        rig.pc().setReply("POST", "/api/personal-voices/preview",
                          FakePc::Reply::json(QJsonObject{
                              {"ok", true}, {"audio_b64", QString::fromLatin1(clipWav().toBase64())}}));
        // The scripted list still holds only Anna, although the enrolment has just named a new
        // voice. The key checked below, pv:a, is her id behind a prefix and confirms that the
        // button found belongs to her row.
        QTRY_VERIFY(d.find("pvPreview"));
        QVERIFY(d.click("pvPreview"));
        QTRY_VERIFY(c->recorder()->isPlayingPreview());
        QCOMPARE(c->recorder()->playingPreviewKey(), QStringLiteral("pv:a"));

        rig.pc().setReply("POST", "/api/personal-voices/select", reply(R"({"ok":true})"));
        QVERIFY(d.click("pvSelect"));
        // The toast is polled, since it appears only after the PC has answered; the same goes for
        // the deletion below.
        QTRY_COMPARE(rig.store().toastText(), QStringLiteral("Set as Ovalin's active voice"));

        rig.pc().setReply("DELETE", "/api/personal-voices/a", reply(R"({"ok":true})"));
        QVERIFY(d.click("pvDelete"));
        // The first tap only opens the question. The count of requests at the end shows that the
        // deletion went out once, so neither tap sent a second one.
        QVERIFY(c->showDeleteConfirm());
        QTRY_VERIFY(shown(d.find("pvDeleteMessage")));
        QCOMPARE(
            d.find("pvDeleteMessage")->property("text").toString(),
            QStringLiteral("\"Anna\" will be permanently removed from your PC. If active, Ovalin will switch "
                           "back to Default Orlo."));
        QVERIFY(d.click("pvDeleteConfirmButton"));
        // The test itself has not stopped the preview started above; once the deletion is
        // confirmed, none may be playing any more.
        QVERIFY(!c->recorder()->isPlayingPreview());
        QTRY_COMPARE(rig.store().toastText(), QStringLiteral("Deleted \"Anna\""));
        QCOMPARE(rig.pc().requestsTo("/api/personal-voices/a").size(), 1);

        // The static setter would otherwise hand this test's microphone and players to the next
        // sheet that is loaded.
        OrloPersonalVoiceSheetController::setAudioForViews(nullptr, nullptr);
    }

    // Cancel Take, tapped four seconds into a take, throws the take away: the recorder stops at once,
    // its file is gone, the screen is ready for the same sentence with nothing else changed, and
    // nothing reaches the PC, not even when the microphone and the clock run on past the take's limit
    // (where a take that still ran would stop and upload by itself).
    void cancelTakeDiscardsIt() {
        auto mic = std::make_shared<OrloFakeAudioInput>();
        OrloPersonalVoiceSheetController::setAudioForViews(mic,
                                                           std::make_shared<OrloFakeAudioPlayerFactory>());
        // The destructor runs on every way out, including the early return of a failed QVERIFY, so
        // a failure here cannot leave the fakes in place for later tests. It is declared before
        // the rig and the view and is therefore destroyed after them, which keeps the fakes
        // installed while the sheet is torn down.
        struct Restore {
            ~Restore() {
                OrloPersonalVoiceSheetController::setAudioForViews(nullptr, nullptr);
                OrloTimerSource::setForViews(nullptr);
            }
        } restore;

        StoreRig rig;
        QVERIFY(rig.ready());
        // Takes go to the PC sealed only.
        const QString key = QString::fromLatin1(QByteArray(32, 'c').toBase64());
        rig.pc().setE2eeKey(key.toLatin1());
        rig.prefs().setE2eeKeyB64(key);
        rig.pc().setReply("GET", "/api/personal-voices", reply(R"({"ok":true,"voices":[],"limit":3})"));
        rig.pc().setReply("POST", "/api/personal-voices/challenge",
                          reply(R"({"ok":true,"challenge_id":"chc","total_steps":2,"otp_digits":"2468",
                                    "steps":[{"step_index":1,"kind":"consent_otp","text":"Yes 2 4 6 8"},
                                             {"step_index":2,"text":"Green hills"}]})"));
        // No take should reach this reply. It is scripted as a success so that a take sent by
        // mistake would move the sheet on and show the success banner, which the checks at the end
        // would catch.
        rig.pc().setReply("POST", "/api/personal-voices/enroll-step",
                          reply(R"({"ok":true,"completed":false,"completed_steps":1,"total_steps":2})"));

        // The sheet's recorder meters (and stops a take at its limit) on the views' clock, which the
        // test moves.
        auto clock = std::make_shared<OrloFakeTimerSource>();
        // The clock has to be in place before the view is loaded. From then on, timers that run on
        // it stand still unless the test advances it, which is why the waits below do so
        // themselves.
        OrloTimerSource::setForViews(clock);
        ViewDriver d(&rig.store());
        QVERIFY2(d.load("OrloPersonalVoiceSheet", {}, {390, 1000}), qPrintable(d.errors()));
        auto *c = qobject_cast<OrloPersonalVoiceSheetController *>(
            d.view()->property("controller").value<QObject *>());
        QVERIFY(c);
        QTRY_VERIFY(!c->isLoadingList());
        QVERIFY(d.click("pvCreate"));
        QTRY_COMPARE(showsOnlyScreen(d, "legalConsentContent"), QString());
        QVERIFY(d.click("pvConsent_owner"));
        QVERIFY(d.click("pvConsent_impersonation"));
        QVERIFY(d.click("pvConsent_responsibility"));
        QVERIFY(c->allConsentsAccepted());
        QVERIFY(d.click("pvAgree"));
        // The microphone's answer comes on the views' clock.
        QTRY_VERIFY((clock->advance(0.05), !rig.pc().requestsTo("/api/personal-voices/challenge").isEmpty()));
        // The screen changes with an animation on the views' clock.
        QTRY_VERIFY((clock->advance(0.05), c->step() == int(OrloPersonalVoiceSheetController::Record)));
        QTRY_VERIFY((clock->advance(0.05), shown(d.find("pvRecord"))));

        // Four seconds into the consent sentence.
        QVERIFY(d.click("pvRecord"));
        QVERIFY(c->recorder()->isRecording());
        // The path is copied while the take is running, because the recorder reports an empty one
        // after the cancel and the test could then no longer look for the file.
        const QString takeFile = c->recorder()->takeFilePath();
        QVERIFY(QFile::exists(takeFile));
        // Sound and time move together, one tone for each 0.05 s of clock, so the recorder's meter
        // and its data agree. 4.0 s gives 80 rounds and 10.0 s gives 200. The division is rounded
        // because 0.05 has no exact binary form, and plain truncation could drop a round.
        auto runFor = [&](double seconds) {
            for (int k = 0; k < qRound(seconds / 0.05); ++k) {
                mic->deliver(OrloFakeAudioInput::tone(200, 0.2, 2400));
                clock->advance(0.05);
            }
            d.settle();
        };
        runFor(4.0);
        QCOMPARE(d.find("pvStatusLine")->property("text").toString(),
                 QStringLiteral("Recording... Tap Stop when done"));
        QVERIFY(shown(d.find("pvCancelTake")));

        // What the sheet holds besides the recorder.
        auto sheetState = [c] {
            return QVariantList{c->step(),
                                c->currentStepIndex(),
                                c->completedSteps(),
                                c->stepSuccessBanner(),
                                c->enrollErrorMsg(),
                                c->hasEnrollError(),
                                c->enrollHeardInfo(),
                                c->challengeRequiresReset(),
                                c->isEnrolling(),
                                c->hasActiveChallenge()};
        };
        const QVariantList before = sheetState();
        // The countdown is kept out of the list because it is compared only straight after the
        // tap, when the clock has not moved. After ten more seconds on the clock it is no longer
        // compared.
        const int countdownBefore = c->remainingCountdownSec();
        // Earlier taps may already have caused feedback, so the counts are taken now and only the
        // difference is judged: one light impact more, no medium one.
        const int lightBefore = d.haptics().count(OrloHaptics::Impact::Light);
        const int mediumBefore = d.haptics().count(OrloHaptics::Impact::Medium);

        QVERIFY(d.click("pvCancelTake"));

        // These checks don't poll: the recorder must have stopped, gone back to zero and dropped
        // its path by the time the tap returns.
        QVERIFY(!c->recorder()->isRecording());
        QCOMPARE(c->recorder()->elapsedSec(), 0.0);
        QVERIFY(c->recorder()->takeFilePath().isEmpty());
        QVERIFY2(!QFile::exists(takeFile), qPrintable(takeFile));
        // Looking for the file name's prefix in the whole directory also finds a take that was
        // renamed or a second file beside it, which the check of the one path would miss.
        const QStringList leftOver =
            QFileInfo(takeFile).dir().entryList({QStringLiteral("ovalin_pv_live_*")});
        QVERIFY2(leftOver.isEmpty(), qPrintable(leftOver.join(", ")));
        QCOMPARE(d.haptics().count(OrloHaptics::Impact::Light), lightBefore + 1);
        QCOMPARE(d.haptics().count(OrloHaptics::Impact::Medium), mediumBefore);
        QCOMPARE(sheetState(), before);
        QCOMPARE(c->remainingCountdownSec(), countdownBefore);
        QVERIFY(shown(d.find("pvRecord")));
        QVERIFY(!shown(d.find("pvStop")));
        QVERIFY(!shown(d.find("pvCancelTake")));
        QCOMPARE(d.find("pvRecord")->property("label").toString(), QStringLiteral("Record Sentence 1/2"));
        QCOMPARE(d.find("pvStatusLine")->property("text").toString(), QStringLiteral("Ready for take 1/2"));
        QCOMPARE(d.find("pvSentenceLabel")->property("text").toString(),
                 QStringLiteral("SENTENCE 1/2 · LIVE CONSENT & 4-DIGIT CODE"));

        // Ten more seconds of voice and clock: well past the 7.9 s at which a running take stops and
        // goes to the PC by itself.
        runFor(10.0);
        QVERIFY(!c->recorder()->isRecording());
        QVERIFY(!c->isEnrolling());
        QCOMPARE(sheetState(), before);
        // Waiting for a request and expecting none gives a late upload 1.5 s of real time to
        // arrive. The next line then looks at everything received since the start, so an upload
        // from before the wait counts as well.
        QVERIFY(!rig.pc().waitForRequest("/api/personal-voices/enroll-step", 1500));
        QVERIFY(rig.pc().requestsTo("/api/personal-voices/enroll-step").isEmpty());
        QVERIFY(!shown(d.find("pvSuccessBanner")));

        // The same sentence can be recorded again.
        QVERIFY(d.click("pvRecord"));
        QVERIFY(c->recorder()->isRecording());
        QCOMPARE(c->currentStepIndex(), 1);
    }

    // Texts from the PC are text: a name, badges, a sentence, a code, the PC's error message and what
    // it heard, all carrying an image tag that points at a loopback listener and a bold tag, are shown
    // as written and fetch nothing.
    void markupFromThePcIsText() {
        LoopbackListener listener;
        QVERIFY(listener.isListening());
        const QString markup =
            QStringLiteral("<img src=\"http://127.0.0.1:%1/x\"><b>bold</b>").arg(listener.serverPort());
        // The same markup as a JSON value, so that it can be placed in the replies below without
        // being escaped by hand.
        const QJsonValue m(markup);

        StoreRig rig;
        QVERIFY(rig.ready());
        const QString key = QString::fromLatin1(QByteArray(32, 'm').toBase64());
        rig.pc().setE2eeKey(key.toLatin1());
        rig.prefs().setE2eeKeyB64(key);
        auto mic = std::make_shared<OrloFakeAudioInput>();
        OrloPersonalVoiceSheetController::setAudioForViews(mic,
                                                           std::make_shared<OrloFakeAudioPlayerFactory>());

        // The list reply names this voice as the active one, so its name has to appear twice on
        // the list screen: once at the top and once in its row.
        const QJsonObject voice{{"id", "a"},           {"name", m},
                                {"lang", m},           {"enrolled_from_device", m},
                                {"created_at_utc", m}, {"takes_fused", 5}};
        rig.pc().setReply("GET", "/api/personal-voices",
                          FakePc::Reply::json(QJsonObject{{"ok", true},
                                                          {"voices", QJsonArray{voice}},
                                                          {"active_assistant_voice", "pv:a"},
                                                          {"limit", 3}}));
        // Two steps are announced but only the first is given, since the test goes no further than
        // the first sentence. The digits carry tags of their own, so the code takes the same path
        // as the other texts.
        rig.pc().setReply("POST", "/api/personal-voices/challenge",
                          FakePc::Reply::json(QJsonObject{
                              {"ok", true},
                              {"challenge_id", "chm"},
                              {"total_steps", 2},
                              {"otp_digits", "<b>1</b>"},
                              {"steps", QJsonArray{QJsonObject{
                                            {"step_index", 1}, {"kind", "consent_otp"}, {"text", m}}}}}));
        rig.pc().setReply("POST", "/api/personal-voices/enroll-step",
                          FakePc::Reply::json(QJsonObject{{"ok", false},
                                                          {"error", "pc_says_no"},
                                                          {"message", m},
                                                          {"transcript", m},
                                                          {"heard_digits", "<b>12</b>"}},
                                              422));

        ViewDriver d(&rig.store());
        QVERIFY2(d.load("OrloPersonalVoiceSheet", {}, {390, 1400}), qPrintable(d.errors()));
        auto *c = qobject_cast<OrloPersonalVoiceSheetController *>(
            d.view()->property("controller").value<QObject *>());
        QVERIFY(c);
        QTRY_VERIFY(!c->isLoadingList());

        // Each visible text holding markup shows it as plain text, tags and all.
        auto checkShown = [&](int atLeast) {
            d.settle();
            d.grab();
            int seen = 0;
            for (QQuickItem *text : textsContaining(d.window()->contentItem(), QStringLiteral("<b>"))) {
                if (!text->isVisible())
                    continue;
                ++seen;
                // In any format other than plain text, the tags could be interpreted: Qt Quick's
                // default format guesses from the content whether a text is marked up.
                if (text->property("textFormat").toInt() != 0) // Text.PlainText
                    return QStringLiteral("markup taken as format in: ") + text->property("text").toString();
            }
            if (seen < atLeast)
                return QStringLiteral("%1 texts with markup shown, %2 expected").arg(seen).arg(atLeast);
            return QString();
        };

        // The list: the active voice's name, the row's name, language, device and date badges.
        QTRY_VERIFY(d.find("personalVoiceRow"));
        QCOMPARE(d.find("pvActiveVoiceName")->property("text").toString(), markup);
        QCOMPARE(d.find("pvVoiceName")->property("text").toString(), markup);
        QString problem = checkShown(4);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // The delete question quotes the name.
        QVERIFY(d.click("pvDelete"));
        QTRY_VERIFY(shown(d.find("pvDeleteMessage")));
        QVERIFY(d.find("pvDeleteMessage")->property("text").toString().startsWith(QLatin1Char('"') + markup));
        // The question lies over the list, whose texts stay visible, so the minimum goes up by one
        // from 4 to 5.
        problem = checkShown(5);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY(d.click("pvDeleteCancel"));

        // The recording screen: the sentence and the code tiles, then the PC's refusal and what it heard.
        c->startCreate();
        c->setConsentOwner(true);
        c->setConsentNoImpersonation(true);
        c->setConsentResponsibility(true);
        c->requestChallengeAndEnterRecordStep();
        QTRY_COMPARE(c->step(), int(OrloPersonalVoiceSheetController::Record));
        QTRY_VERIFY(shown(d.find("pvSentence")));
        QCOMPARE(d.find("pvSentence")->property("text").toString(), markup);
        QVERIFY(shown(d.find("pvCodeCard")));
        problem = checkShown(1);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        QVERIFY(d.click("pvRecord"));
        for (int k = 0; k < 60; ++k)
            mic->deliver(OrloFakeAudioInput::tone(200, 0.2, 2400));
        QVERIFY(d.click("pvStop"));
        QTRY_VERIFY(shown(d.find("pvRecordError")));
        QCOMPARE(d.find("pvErrorMessage")->property("text").toString(), markup);
        QVERIFY(d.find("pvErrorDetail")->property("text").toString().contains(QStringLiteral("<b>12</b>")));
        // The three are the sentence, still on screen, the PC's message and the detail line with
        // the digits heard.
        problem = checkShown(3);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));

        // Nothing was fetched, while the window drew all of it.
        ViewDriver::wait(300);
        d.grab();
        QCOMPARE(listener.connections, 0);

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
                                << QByteArray(
                                       R"({"ok":true,"voices":[{"id":"a","name":"Anna","takes_fused":5}],
                                                 "active_assistant_voice":"pv:a","limit":3})")
                                << "Anna" << true << false << false;
        // Two cases in one row. One voice against a limit of 1 fills the quota, so the note
        // appears while the create button stays visible. The active id pv:gone matches no voice in
        // the list, so the name falls back to the built-in one.
        QTest::newRow("quota reached")
            << true
            << QByteArray(
                   R"({"ok":true,"voices":[{"id":"a","name":"Anna"}],"active_assistant_voice":"pv:gone",
                             "limit":1})")
            << "Default Orlo" << true << true << false;
        QTest::newRow("none yet") << true << QByteArray(R"({"ok":true,"voices":[],"limit":2})")
                                  << "Default Orlo" << true << false << true;
        // Nothing is listed without a PC, so the empty card shows here as it does for an empty
        // list; the create button gives way to the unpaired card.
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
        // The unpaired row has no list to script, and its empty byte array would only parse into
        // an empty object.
        if (paired) {
            rig.pc().setReply("GET", "/api/personal-voices", reply(list.constData()));
        }
        ViewDriver d(&rig.store());
        QVERIFY2(d.load("OrloPersonalVoiceSheet", {}, {390, 760}), qPrintable(d.errors()));
        auto *c = qobject_cast<OrloPersonalVoiceSheetController *>(
            d.view()->property("controller").value<QObject *>());
        QVERIFY(c);
        QTRY_VERIFY(!c->isLoadingList());
        // Only the first check polls, to let the loaded list reach the screen; those after it read
        // the settled state at once. The items are used without a null check, so they have to
        // exist in every row, hidden where they don't apply.
        QTRY_COMPARE(d.find("pvActiveVoiceName")->property("text").toString(), activeName);
        QCOMPARE(d.find("pvCreate")->isVisible(), createShown);
        QCOMPARE(d.find("pvUnpairedCard")->isVisible(), !paired);
        QCOMPARE(d.find("pvQuotaNote")->isVisible(), quotaNote);
        QCOMPARE(d.find("pvEmptyCard")->isVisible(), emptyCard);
        // Without a PC the built-in row offers neither preview nor Use.
        QCOMPARE(d.find("pvDefaultPreview")->isVisible(), paired);
        if (quotaNote) {
            QVERIFY(d.find("pvQuotaNote")->property("text").toString().startsWith("Reached 1/1"));
            // The tap's result is ignored because a disabled button may refuse it; the unchanged
            // step is the proof.
            d.click("pvCreate"); // greyed out: stays on the list
            QCOMPARE(c->step(), int(OrloPersonalVoiceSheetController::List));
        }
        // This searches the raw bytes of the row's JSON, so it matches only when the field is
        // written without a space after the colon. The row named voices is the one that has it.
        if (list.contains("takes_fused\":5")) {
            QCOMPARE(d.find("pvStudioBadge")->property("label").toString(), QStringLiteral("Studio 5x"));
            QVERIFY(d.find("pvStudioBadge")->isVisible());
        } else if (d.find("pvStudioBadge")) {
            QVERIFY(!d.find("pvStudioBadge")->isVisible()); // fewer than five fused takes
        }
    }
};

int main(int argc, char *argv[]) {
    // The application object has to exist before a test creates a window, and it provides the
    // event loop that the polling macros run.
    QGuiApplication app(argc, argv);
    tst_OrloPersonalVoiceSheet test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_OrloPersonalVoiceSheet.moc"
