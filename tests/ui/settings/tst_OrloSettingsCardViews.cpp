// The devices, feedback and legal sheets and the chat mode, appearance, voice and legal cards, driven
// like a finger would over a real store paired with the fake PC: what the PC receives, what the store
// holds, the toasts and the haptics.

#include "FakePc.h"
#include "StoreRig.h"
#include "ViewDriver.h"

#include "platform/OrloFakeHaptics.h"
#include "platform/OrloFakeUrlOpener.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/account/OrloCloudOrigin.h"
#include "store/OrloAppStore.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QQuickItem>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using Impact = OrloHaptics::Impact;

namespace {

// Looks a text up in the app's own English table, so the expectations follow that table instead of
// repeating its wording. Some keys are identifiers such as devices_empty, others are the English
// sentence itself.
QString en(const char *key) {
    return OrloI18n::t(QString::fromUtf8(key), QStringLiteral("en"));
}

// Builds one entry of the PC's device list. The platform is fixed to ios, which the subtitle check
// in devicesThreeStates relies on; without flags the phone is neither revoked nor locked.
QJsonObject device(const QString &id, const QString &name, bool revoked = false, bool locked = false) {
    return QJsonObject{{"device_id", id},
                       {"device_name", name},
                       {"platform", "ios"},
                       {"revoked", revoked},
                       {"locked", locked}};
}

// Wraps the entries in the ok envelope the store reads. An empty array is a valid answer and leads
// to the empty text, not to an error.
FakePc::Reply devicesReply(const QJsonArray &devices) {
    return FakePc::Reply::json({{"ok", true}, {"devices", devices}});
}

} // namespace

// A test builds a rig with a store, then a driver that loads one view over that store, acts on
// items by their object names and compares the PC's request log, the store, the toasts and the
// haptic counts. A reply that the first fetch of a view needs must be set between rig and driver,
// so those tests build both by hand; the others call open().
class tst_OrloSettingsCardViews : public QObject {
    Q_OBJECT

    QTemporaryDir programSettings;
    // Owns the store that the driver points to. It is declared before the driver so that member
    // destruction, which runs in reverse order, also takes the driver first.
    std::unique_ptr<StoreRig> rig;
    std::unique_ptr<ViewDriver> d;
    // A second fake PC that plays the cloud, with a request log of its own, so a test can tell
    // which of the two a request went to.
    std::unique_ptr<FakePc> cloud;

    // Returns false before a driver exists when the rig isn't ready, which is why callers print
    // d's errors only if d is set. Requests recorded while the rig came up are dropped before
    // loading, so later counts include what the view itself sends but not the setup.
    bool open(const QString &view, const QVariantMap &props = {}, QSize size = {390, 760}) {
        rig = std::make_unique<StoreRig>();
        if (!rig->ready())
            return false;
        d = std::make_unique<ViewDriver>(&rig->store());
        rig->pc().clearRequests();
        return d->load(view, props, size);
    }
    // False for a missing item as well as for a hidden one. Where a test must prove that an item
    // was not created at all, it checks that find() returns null instead.
    bool shown(const QString &name) {
        QQuickItem *i = d->find(name);
        return i && i->isVisible();
    }
    // Reads the text of hidden items too. A missing item yields a marker instead of an empty
    // string, so a wrong object name fails the comparison with a readable message.
    QString textOf(const QString &name) {
        QQuickItem *i = d->find(name);
        return i ? i->property("text").toString() : QStringLiteral("(missing)");
    }
    // Bodies of the settings requests in the order they are listed by the fake PC. Comparing the
    // whole list checks number, order and content at once, so one unwanted extra request fails the
    // test.
    QList<QJsonObject> settingsSent() {
        QList<QJsonObject> out;
        for (const FakePc::Request &r : rig->pc().requestsTo("/api/orlo/settings"))
            out << r.json();
        return out;
    }

private slots:
    void initTestCase() {
        // The cloud's origin is a program setting: keep it in a folder of this test.
        QCoreApplication::setOrganizationName(QStringLiteral("OvalinSettingsViewTests"));
        QCoreApplication::setApplicationName(QStringLiteral("ovalin-settings-view-tests"));
        // A default-constructed QSettings uses the names above, this format and this path. All of
        // it has to be in place before init() writes the cloud address, or the value would land in
        // the user's real settings.
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, programSettings.path());
    }
    // Gives the test a fresh cloud with an empty log and stores its address before any rig is
    // built, so the store finds the fake server instead of a real one.
    void init() {
        cloud = std::make_unique<FakePc>();
        QVERIFY(cloud->start());
        QSettings s;
        s.setValue(QLatin1String(OrloCloudOrigin::kCloudBaseUrlKey), cloud->baseUrl());
        // Writes the address out now instead of leaving it to the event loop.
        s.sync();
    }
    void cleanup() {
        // There is no driver when a test stopped before making one. Otherwise errors collected
        // from the view fail the test here, even if all its own checks passed.
        if (d)
            QVERIFY2(d->errors().isEmpty(), qPrintable(d->errors()));
        // The driver goes first because it works on the rig's store, then the rig with the store,
        // and last the cloud that the store may still be talking to.
        d.reset();
        rig.reset();
        cloud.reset();
    }

    // Loading row while the first fetch runs, then the empty text; cards once phones are listed.
    void devicesThreeStates() {
        // Built by hand because the held reply has to be queued before the view loads and starts
        // its first fetch.
        rig = std::make_unique<StoreRig>();
        QVERIFY(rig->ready());
        FakePc::Reply held = devicesReply({});
        // Keeps the answer back until releaseHeld(), so the loading state lasts as long as the
        // checks need instead of depending on timing.
        held.hold = true;
        rig->pc().queueReply("GET", "/api/devices", held);
        d = std::make_unique<ViewDriver>(&rig->store());
        QVERIFY2(d->load("OrloDevicesSheetView", {}, {390, 640}), qPrintable(d->errors()));
        QVERIFY(rig->pc().waitForRequest("/api/devices"));
        QTRY_VERIFY(shown("devicesLoading"));
        QVERIFY(!shown("devicesEmpty"));
        // The empty text is already set while the item is hidden, so only its visibility separates
        // loading from empty.
        QCOMPARE(textOf("devicesEmpty"), en("devices_empty"));
        rig->pc().releaseHeld();
        QTRY_VERIFY(shown("devicesEmpty"));
        QVERIFY(!shown("devicesLoading"));

        // Shown again: it fetches again.
        rig->pc().setReply("GET", "/api/devices",
                           devicesReply({device("3f2504e0-4f89-11d3-9a0c-0305e82c3301", "Pixel", true, true),
                                         device(rig->prefs().deviceId(), "This phone", false, true)}));
        // Without this, the wait below would be satisfied by the first fetch and prove nothing
        // about the second.
        rig->pc().clearRequests();
        // Hiding and showing the loaded view stands in for reopening the sheet; the view object is
        // kept, so its load code doesn't run again.
        d->view()->setVisible(false);
        d->view()->setVisible(true);
        QVERIFY(rig->pc().waitForRequest("/api/devices"));
        QTRY_VERIFY(shown("deviceCard_" + rig->prefs().deviceId()));
        QVERIFY(!shown("devicesEmpty"));
        QVERIFY(!shown("devicesLoading"));

        const QString other = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
        const QString mine = rig->prefs().deviceId();
        // The subtitle joins the platform and the first 16 characters of the id: 8 digits, a dash,
        // 4 digits, a dash and 2 digits give 3f2504e0-4f89-11.
        QCOMPARE(textOf("deviceSubtitle_" + other), QString::fromUtf8("ios · 3f2504e0-4f89-11"));
        QVERIFY(shown("deviceBadge_" + other + "_device_revoked_badge"));
        // This phone is both revoked and locked. Revoked takes precedence, and the locked badge is
        // not even created.
        QVERIFY(!d->find("deviceBadge_" + other + "_device_locked_badge"));
        QVERIFY(!shown("deviceRevoke_" + other)); // revoked: no button
        QVERIFY(shown("deviceBadge_" + mine + "_device_current_badge"));
        QVERIFY(shown("deviceBadge_" + mine + "_device_locked_badge"));
        QVERIFY(shown("deviceRevoke_" + mine)); // this phone can be revoked too
    }

    // A tap on revoke sends at once without a question. The test holds the PC's answer to look at
    // the busy span, then releases it and expects the card to go and the toast to appear.
    void revokeOneTap() {
        rig = std::make_unique<StoreRig>();
        QVERIFY(rig->ready());
        rig->pc().setReply("GET", "/api/devices",
                           devicesReply({device("a1", "iPad"), device("b2", "Pixel")}));
        d = std::make_unique<ViewDriver>(&rig->store());
        QVERIFY2(d->load("OrloDevicesSheetView", {}, {390, 640}), qPrintable(d->errors()));
        QTRY_VERIFY(shown("deviceCard_a1"));
        // The first fetch counts as busy too, and revoke buttons don't react while busy, so the
        // tap must wait for it to end.
        QTRY_VERIFY(!rig->store().isDevicesBusy());

        FakePc::Reply revoked = FakePc::Reply::json({{"ok", true}});
        revoked.hold = true;
        rig->pc().setReply("POST", "/api/devices/revoke", revoked);
        // From here on the PC's list lacks a1, so a fetch after the revoke can't bring the card
        // back.
        rig->pc().setReply("GET", "/api/devices", devicesReply({device("b2", "Pixel")}));
        QVERIFY(d->click("deviceRevoke_a1"));
        QCOMPARE(d->haptics().count(Impact::Medium), 1);
        QVERIFY(rig->pc().waitForRequest("/api/devices/revoke"));
        // Busy: every revoke button waits.
        QVERIFY(rig->store().isDevicesBusy());
        // The results of these two taps are left unchecked on purpose: what matters is that
        // neither the other button nor a second tap on the same one leads to a request.
        d->click("deviceRevoke_b2");
        d->click("deviceRevoke_a1");
        // Gives a wrongly sent second request time to arrive before the count is taken.
        QTest::qWait(100);
        QCOMPARE(rig->pc().requestsTo("/api/devices/revoke").size(), 1);
        QCOMPARE(rig->pc().requestsTo("/api/devices/revoke").first().json(),
                 (QJsonObject{{"device_id", "a1"}}));
        rig->pc().releaseHeld();
        QTRY_VERIFY(!d->find("deviceCard_a1"));
        QVERIFY(shown("deviceCard_b2"));
        QTRY_COMPARE(rig->store().toastText(), en("device_revoked_toast"));
    }

    void feedbackSentClosesTheSheet() {
        QVERIFY2(open("OrloFeedbackSheetView"), d ? qPrintable(d->errors()) : "no rig");
        rig->pc().setReply("POST", "/api/feedback", FakePc::Reply::json({{"ok", true}}));
        // The signal is declared in QML, so there is no C++ member pointer and the spy needs the
        // string form.
        QSignalSpy closed(d->view(), SIGNAL(closeRequested()));
        QVERIFY(d->click("topicChip_bug"));
        QCOMPARE(d->haptics().count(Impact::Light), 1);
        QVERIFY(d->focus("feedbackContact"));
        // The spaces around contact and message are typed on purpose: the body below must hold
        // both trimmed.
        d->type(QStringLiteral(" me@example.test "));
        QVERIFY(d->focus("textAreaEdit"));
        d->type(QStringLiteral("  It froze  "));
        QVERIFY(d->click("feedbackSend"));
        QVERIFY(rig->pc().waitForRequest("/api/feedback"));
        QCOMPARE(
            rig->pc().requestsTo("/api/feedback").first().json(),
            (QJsonObject{
                {"topic", "bug"}, {"contact", "me@example.test"}, {"message", "It froze"}, {"lang", "en"}}));
        // The sheet closes when the answer has arrived, not on the tap, so the spy has to be
        // polled.
        QTRY_COMPARE(closed.size(), 1);
        QCOMPARE(rig->store().toastText(), QStringLiteral("Feedback sent successfully."));
        // One Light impact came from the topic chip, one Medium from the send button, and the
        // success signal from the PC's answer.
        QCOMPARE(d->haptics().count(Impact::Medium), 1);
        QCOMPARE(d->haptics().successes, 1);
        // The PC accepted the feedback, so the cloud, which is the fallback, must not receive a
        // copy.
        QVERIFY(cloud->requests().isEmpty());
    }

    void feedbackFailureKeepsTheSheet() {
        QVERIFY2(open("OrloFeedbackSheetView"), d ? qPrintable(d->errors()) : "no rig");
        // A refusal by the PC makes the store try the cloud. Both have to fail before the failure
        // toast is due, hence the 500 on the next line.
        rig->pc().setReply("POST", "/api/feedback", FakePc::Reply::json({{"ok", false}}));
        cloud->setReply("POST", "/api/feedback", FakePc::Reply::raw("", "text/plain", 500));
        QSignalSpy closed(d->view(), SIGNAL(closeRequested()));
        // Too short first: refused with its toast, nothing sent.
        QVERIFY(d->focus("textAreaEdit"));
        // Three characters typed, but one after trimming, which is below the minimum of 2.
        d->type(QStringLiteral(" a "));
        QVERIFY(d->click("feedbackSend"));
        QCOMPARE(rig->store().toastText(), en("Please enter your feedback (at least 2 characters)"));
        QTest::qWait(50);
        QVERIFY(rig->pc().requestsTo("/api/feedback").isEmpty());
        // The refused text is still in the field, so this makes it " a b". Trimmed, that is 3
        // characters and passes the length check.
        d->type(QStringLiteral("b"));
        QVERIFY(d->click("feedbackSend"));
        QVERIFY(cloud->waitForRequest("/api/feedback"));
        QTRY_COMPARE(rig->store().toastText(), QStringLiteral("Could not send feedback right now."));
        QTest::qWait(50);
        QCOMPARE(closed.size(), 0);
        // The draft keeps the text exactly as typed, leading space included, so the user can try
        // again without retyping.
        QCOMPARE(d->view()->property("controller").value<QObject *>()->property("messageText").toString(),
                 QStringLiteral(" a b"));
        QCOMPARE(d->haptics().successes, 0);
    }

    void feedbackSupportLink() {
        QVERIFY2(open("OrloFeedbackSheetView"), d ? qPrintable(d->errors()) : "no rig");
        // Parented to the store, which therefore deletes it. It must be installed before the tap,
        // so the link is recorded instead of starting a mail program.
        auto *opener = new OrloFakeUrlOpener(&rig->store());
        rig->store().setUrlOpener(opener);
        QVERIFY(d->click("feedbackSupportLink"));
        QCOMPARE(opener->openedUrls().size(), 1);
        QCOMPARE(opener->openedUrls().first().scheme(), QStringLiteral("mailto"));
    }

    void legalSheet() {
        QVERIFY2(open("OrloLegalSheetView", {{"mode", "privacy"}}), d ? qPrintable(d->errors()) : "no rig");
        QCOMPARE(textOf("legalIntro"), en("legal_privacy_intro"));
        // The number in the object name matches the section number in the text key, and the group
        // label is shown in capitals. The privacy text ends at section 3, so an item for 4 must
        // not exist.
        QCOMPARE(textOf("legalGroup_2"), en("legal_privacy_s2_group").toUpper());
        QCOMPARE(textOf("legalTitle_3"), en("legal_privacy_s3_title"));
        QVERIFY(!d->find("legalSection_4"));
        QSignalSpy closed(d->view(), SIGNAL(closeRequested()));
        QVERIFY(d->click("legalClose"));
        QCOMPARE(closed.size(), 1);
        QCOMPARE(d->haptics().count(Impact::Light), 1);
    }

    // The card opens nothing itself: its rows emit signals and leave the opening to the owner. The
    // legal signal carries which text is wanted, here licenses.
    void legalCardRows() {
        QVERIFY2(open("OrloCommunityAndLegalCard", {}, {390, 260}), d ? qPrintable(d->errors()) : "no rig");
        QSignalSpy legal(d->view(), SIGNAL(openLegal(QString)));
        QSignalSpy feedback(d->view(), SIGNAL(openFeedback()));
        QVERIFY(d->click("legalRowLicenses"));
        QVERIFY(d->click("legalRowFeedback"));
        QCOMPARE(legal.size(), 1);
        QCOMPARE(legal.first().first().toString(), QStringLiteral("licenses"));
        QCOMPARE(feedback.size(), 1);
    }

    void themeAndLanguage() {
        QVERIFY2(open("OrloAppearanceAndLanguageCard", {}, {390, 200}),
                 d ? qPrintable(d->errors()) : "no rig");
        OrloPrefs &prefs = rig->prefs();
        // Starts from a known theme so that both following taps are real changes. Setting the
        // preference directly sends nothing to the PC, as the final list of requests shows.
        prefs.setUiTheme(QStringLiteral("light"));
        d->settle();
        QVERIFY(d->click("segment_dark"));
        QCOMPARE(prefs.uiTheme(), QStringLiteral("dark"));
        // Waiting for the request after each change fixes the order in which the bodies reach the
        // PC.
        QVERIFY(rig->pc().waitForRequestCount("/api/orlo/settings", 1));
        // The phone keeps system as its own choice, while the PC receives light for it, as the
        // second body below shows.
        QVERIFY(d->click("segment_system"));
        QCOMPARE(prefs.uiTheme(), QStringLiteral("system"));
        QVERIFY(rig->pc().waitForRequestCount("/api/orlo/settings", 2));
        // Picking the selected one again sends nothing.
        QVERIFY(d->click("segment_system"));
        // The chip row scrolls: bring the end into view first.
        QQuickItem *chips = d->find("chipScroller");
        // The furthest scroll position is content width minus visible width: 900 of chips in a 350
        // wide row would give 550. A chip outside the visible part could not be tapped.
        chips->setProperty("contentX", chips->property("contentWidth").toDouble() - chips->width());
        d->settle();
        QVERIFY(d->click("chip_ja"));
        QCOMPARE(prefs.langOverride(), QStringLiteral("ja"));
        QVERIFY(rig->pc().waitForRequestCount("/api/orlo/settings", 3));
        QVERIFY(d->click("chip_ja"));
        QTest::qWait(100);
        QCOMPARE(settingsSent(),
                 (QList<QJsonObject>{{{"ui_theme", "dark"}}, {{"ui_theme", "light"}}, {{"lang", "ja"}}}));
        QCOMPARE(prefs.uiTheme(), QStringLiteral("system")); // the PC's "light" did not turn it into Light
        QCOMPARE(d->find("themeBar")->property("selectedId").toString(), QStringLiteral("system"));
        // Five taps, three real changes: dark, system and ja. The two repeated taps give no
        // feedback and send no request.
        QCOMPARE(d->haptics().selections, 3);
    }

    // The explanation follows the tap at once, before the PC has answered. Tapping the selected
    // segment again must not add a second body to the list.
    void chatMode() {
        QVERIFY2(open("OrloChatModeCard", {}, {390, 150}), d ? qPrintable(d->errors()) : "no rig");
        QCOMPARE(textOf("chatModeExplanation"), en("Natural voice & chat with Orlo assistant"));
        QVERIFY(d->click("segment_ide"));
        QCOMPARE(textOf("chatModeExplanation"), en("Send requests directly to the workspace Agent"));
        QVERIFY(d->click("segment_ide"));
        QVERIFY(rig->pc().waitForRequest("/api/orlo/settings"));
        QTest::qWait(100);
        QCOMPARE(settingsSent(), (QList<QJsonObject>{{{"chat_target_mode", "ide"}}}));
    }

    void voiceSwitchesAndRows() {
        QVERIFY2(open("OrloVoiceAndBehaviorTogglesCard", {}, {390, 1200}),
                 d ? qPrintable(d->errors()) : "no rig");
        // The starting value is read instead of assumed, so the test holds whatever the default
        // is.
        const bool speak = rig->store().serverSettings().autoSpeak;
        QVERIFY(d->click("switch_auto_speak"));
        QCOMPARE(rig->store().serverSettings().autoSpeak, !speak);
        QVERIFY(rig->pc().waitForRequest("/api/orlo/settings"));
        const bool live = rig->prefs().showLiveTasks();
        // This switch is a preference of the phone. It changes locally and adds no body to the
        // settings requests checked below.
        QVERIFY(d->click("switch_showLiveTasks"));
        QCOMPARE(rig->prefs().showLiveTasks(), !live);
        QTest::qWait(100);
        QCOMPARE(settingsSent(), (QList<QJsonObject>{{{"auto_speak", !speak}}}));
        // The object name sits on the tap target; the checked state belongs to its parent.
        QCOMPARE(d->find("switch_auto_speak")->parentItem()->property("checked").toBool(), !speak);

        // Turned on first so the exclusion becomes visible: switching siriPriorityMode on has to
        // switch playOnPhone off, in the preferences and in the row.
        rig->prefs().setPlayOnPhone(true);
        QVERIFY(d->click("switch_siriPriorityMode"));
        QVERIFY(rig->prefs().siriPriorityMode());
        QVERIFY(!rig->prefs().playOnPhone());
        QTRY_VERIFY(!d->find("switch_playOnPhone")->parentItem()->property("checked").toBool());

        // The personal-voice row: the default voice, the quota while paired.
        QCOMPARE(textOf("personalVoiceName"), QStringLiteral("Default Orlo"));
        QVERIFY(shown("personalVoiceBadge"));
        QSignalSpy voice(d->view(), SIGNAL(personalVoiceRequested()));
        QVERIFY(d->click("personalVoiceRow"));
        QCOMPARE(voice.size(), 1);

        auto *opener = new OrloFakeUrlOpener(&rig->store());
        // When the link can't be opened, the toast names the command to use instead. The failed
        // attempt leaves no entry in the opener, so one address remains after two taps.
        opener->setSucceeds(false);
        rig->store().setUrlOpener(opener);
        QVERIFY(d->click("shortcutsRow"));
        QVERIFY(rig->store().toastText().contains(QLatin1String("ovalin open-voice")));
        opener->setSucceeds(true);
        QVERIFY(d->click("shortcutsRow"));
        QCOMPARE(opener->openedUrls(), (QList<QUrl>{QUrl("shortcuts://")}));
        // One tap on the voice row and two on the shortcuts row; the switches give no Light
        // impact.
        QCOMPARE(d->haptics().count(Impact::Light), 3);
    }

    void voiceRowUnpaired() {
        StoreRig::Options o;
        o.paired = false;
        o.connect = false;
        o.lang = QStringLiteral("vi");
        rig = std::make_unique<StoreRig>(o);
        QVERIFY(rig->ready());
        d = std::make_unique<ViewDriver>(&rig->store());
        // The driver has a language besides the store's, and it is set before loading so that the
        // first texts are already in it.
        d->setLang(QStringLiteral("vi"));
        QVERIFY2(d->load("OrloVoiceAndBehaviorTogglesCard", {}, {390, 900}), qPrintable(d->errors()));
        QCOMPARE(textOf("personalVoiceName"), QString::fromUtf8("Orlo mặc định"));
        // The badge shows the quota, which belongs to a pairing, so it stays hidden here while the
        // default name is still shown.
        QVERIFY(!shown("personalVoiceBadge"));
    }
};

// The views need an application with a GUI, which this macro creates. The include after it brings
// in the meta-object code, needed because the Q_OBJECT class lives in a source file.
QTEST_MAIN(tst_OrloSettingsCardViews)
#include "tst_OrloSettingsCardViews.moc"
