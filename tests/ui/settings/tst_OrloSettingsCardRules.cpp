// The decisions and actions behind the chat mode, appearance, voice, legal, devices and feedback
// views, without a scene: selections as tables, and the actions against a real store and the fake PC.

#include "../../store/OrloStoreTestEnv.h"
#include "FakePc.h"

#include "platform/OrloFakeHaptics.h"
#include "platform/OrloFakeUrlOpener.h"
#include "records/OrloI18n.h"
#include "ui/settings/OrloDevicesSheetRules.h"
#include "ui/settings/OrloFeedbackSheetController.h"
#include "ui/settings/OrloLegalSheetController.h"
#include "ui/settings/OrloSettingsCardRules.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QtTest>

namespace {

// Looks a key up in English, so a test compares against the text table instead of repeating its
// wording. Where the key is itself an English sentence, as in "Hand voice to Siri", the lookup
// still runs.
QString en(const char *key) {
    return OrloI18n::t(QString::fromUtf8(key), QStringLiteral("en"));
}

// Keeps the list's order, so comparing the result checks the order of the options as well as their
// content. An entry with no "id" adds an empty string rather than being skipped, which makes the
// comparison fail.
QStringList ids(const QVariantList &options) {
    QStringList out;
    for (const QVariant &o : options) {
        out << o.toMap().value("id").toString();
    }
    return out;
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, not just around each function, so a row
// starts with its own fake PC, environment and haptics and can't see requests or counts left by
// the row before.
class tst_OrloSettingsCardRules : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePc> pc;
    // The tests reach the stored preferences through env->prefs and the live store through the
    // reference that make() returns, so they can check both sides of one action.
    std::unique_ptr<OrloStoreTestEnv> env;
    // Shared with OrloHaptics; the copy kept here lets a test read the counts afterwards.
    std::shared_ptr<OrloFakeHaptics> haptics;

    // A store paired with the fake PC, which accepts every settings change.
    OrloAppStore &pairedStore() {
        // Both replies are in place before pairing, so the store finds them whenever it first
        // asks. The state reply is an empty object and so carries no setting that could overwrite
        // what a test has just chosen.
        pc->setReply("POST", "/api/orlo/settings", FakePc::Reply::json({{"ok", true}}));
        pc->setReply("GET", "/api/orlo/state", FakePc::Reply::json({}));
        env->pair(pc->baseUrl());
        return env->make();
    }
    // The bodies of the settings requests received so far. Comparing the whole list with a single
    // object proves two things at once: one request was sent, and it held that key and no other.
    QList<QJsonObject> settingsSent() {
        QList<QJsonObject> out;
        for (const FakePc::Request &r : pc->requestsTo("/api/orlo/settings")) {
            out << r.json();
        }
        return out;
    }

private slots:
    void init() {
        pc = std::make_unique<FakePc>();
        // If the server can't start, QVERIFY leaves init() early and Qt Test skips the test
        // function, so no test body runs with env still null.
        QVERIFY(pc->start());
        env = std::make_unique<OrloStoreTestEnv>();
        haptics = std::make_shared<OrloFakeHaptics>();
        OrloHaptics::setCurrent(haptics);
    }
    void cleanup() {
        // The fake was installed globally, so it is taken out first. The environment then goes
        // before the PC, because its store may still be talking to that server.
        OrloHaptics::setCurrent(nullptr);
        env.reset();
        pc.reset();
    }

    // Only "ide", in either case, selects ide; the other values here fall back to orlo. The value
    // is compared untrimmed, so " ide" counts as unknown, unlike the theme below, where blanks are
    // dropped.
    void chatModeSelection_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("selected");
        QTest::newRow("ide") << "ide"
                             << "ide";
        QTest::newRow("upper case") << "IDE"
                                    << "ide";
        QTest::newRow("blank is not trimmed") << " ide"
                                              << "orlo";
        QTest::newRow("orlo") << "orlo"
                              << "orlo";
        QTest::newRow("empty") << ""
                               << "orlo";
    }
    void chatModeSelection() {
        QFETCH(QString, mode);
        QFETCH(QString, selected);
        QCOMPARE(OrloSettingsCardRules::selectedChatMode(mode), selected);
    }

    // A stored theme is trimmed and lower-cased before it is matched: " Dark\n" becomes "dark",
    // and "  " becomes empty, which means system.
    void themeSelection_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("selected");
        QTest::newRow("empty is system") << ""
                                         << "system";
        QTest::newRow("blanks are system") << "  "
                                           << "system";
        QTest::newRow("trimmed and lower-cased") << " Dark\n"
                                                 << "dark";
        QTest::newRow("light") << "light"
                               << "light";
    }
    void themeSelection() {
        QFETCH(QString, stored);
        QFETCH(QString, selected);
        QCOMPARE(OrloSettingsCardRules::selectedTheme(stored), selected);
    }

    // An empty override takes the sheet's language. Otherwise the part before "-" or "_" counts,
    // lower-cased: "FR_ca" gives "fr". Whatever is still not an offered language becomes auto.
    void languageSelection_data() {
        QTest::addColumn<QString>("override");
        QTest::addColumn<QString>("sheetLang");
        QTest::addColumn<QString>("selected");
        QTest::newRow("no override: the sheet's") << ""
                                                  << "ja"
                                                  << "ja";
        QTest::newRow("region suffix") << "en-GB"
                                       << "vi"
                                       << "en";
        QTest::newRow("upper case") << "FR_ca"
                                    << "en"
                                    << "fr";
        QTest::newRow("auto") << "auto"
                              << "en"
                              << "auto";
        // The blank stays part of the code, so " de" matches no language. The result is auto and
        // not the sheet's "en", because the sheet's language is used only when the override is
        // empty.
        QTest::newRow("leading blank is not trimmed") << " de"
                                                      << "en"
                                                      << "auto";
        // "pt-BR" shortens to "pt", which is not among the offered languages, so auto is selected
        // even though the sheet is in English.
        QTest::newRow("unknown") << "pt-BR"
                                 << "en"
                                 << "auto";
        QTest::newRow("override wins") << "zh-Hans"
                                       << "ko"
                                       << "zh";
    }
    void languageSelection() {
        QFETCH(QString, override);
        QFETCH(QString, sheetLang);
        QFETCH(QString, selected);
        QCOMPARE(OrloSettingsCardRules::selectedLanguage(override, sheetLang), selected);
    }

    void optionLists() {
        QCOMPARE(ids(OrloSettingsCardRules::themeOptions("en")), (QStringList{"system", "light", "dark"}));
        QCOMPARE(ids(OrloSettingsCardRules::chatModeOptions("en")), (QStringList{"orlo", "ide"}));
        const QVariantList languages = OrloSettingsCardRules::languageOptions();
        // The positions matter to the checks below: "auto" is at 0, which puts "vi" at 2 and "ja"
        // at 5.
        QCOMPARE(ids(languages), (QStringList{"auto", "en", "vi", "fr", "de", "ja", "ko", "zh"}));
        // Native names, never translated.
        QCOMPARE(languages.at(2).toMap().value("title").toString(), QString::fromUtf8("Tiếng Việt"));
        QCOMPARE(languages.at(5).toMap().value("title").toString(), QString::fromUtf8("日本語"));
    }

    // The phone keeps the choice as made, while the PC gets only light or dark. Choosing "system"
    // therefore stores "system" here and sends "light".
    void themeChoicesAndWhatThePcGets_data() {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("sent");
        QTest::newRow("dark") << "dark"
                              << "dark";
        QTest::newRow("light") << "light"
                               << "light";
        QTest::newRow("system is sent as light") << "system"
                                                 << "light";
    }
    void themeChoicesAndWhatThePcGets() {
        QFETCH(QString, choice);
        QFETCH(QString, sent);
        // Starts from a different theme so that the choice is a real change: "dark" starts from
        // light, while "light" and "system" start from dark.
        env->prefs->setUiTheme(choice == "dark" ? "light" : "dark");
        OrloAppStore &s = pairedStore();
        OrloSettingsCardRules::chooseTheme(&s, choice);
        QCOMPARE(env->prefs->uiTheme(), choice);
        // Checked before any wait, so the store's copy of the server settings must change at once
        // and not when the PC answers.
        QCOMPARE(s.serverSettings().uiTheme, sent);
        QVERIFY(pc->waitForRequest("/api/orlo/settings"));
        QCOMPARE(settingsSent(), (QList<QJsonObject>{{{"ui_theme", sent}}}));
    }

    // Following the system survives both the settings update and the PC's later "light".
    void systemStaysSystem() {
        env->prefs->setUiTheme(QStringLiteral("dark"));
        OrloAppStore &s = pairedStore();
        // Puts the store's server settings at dark, as if the PC had reported it, so that the
        // "light" sent for "system" is a change from a known value.
        s.applySettingsFields(QJsonObject{{"ui_theme", "dark"}});
        OrloSettingsCardRules::chooseTheme(&s, QStringLiteral("system"));
        QCOMPARE(env->prefs->uiTheme(), QStringLiteral("system"));
        QVERIFY(pc->waitForRequest("/api/orlo/state")); // the PC took it and was asked again
        // Waits until settingsGuardMs has run out, plus 50 ms of margin, so what follows tests how
        // a late value is handled and not the guard period itself.
        QTest::qWait(fastTimings().settingsGuardMs + 50);
        // "light" is exactly what was sent for "system", so the PC repeating it is no news and
        // must not replace the phone's choice. The "dark" further down differs from it, and so
        // does replace it.
        s.applySettingsFields(QJsonObject{{"ui_theme", "light"}});
        QCOMPARE(env->prefs->uiTheme(), QStringLiteral("system"));
        QCOMPARE(OrloSettingsCardRules::selectedTheme(env->prefs->uiTheme()), QStringLiteral("system"));
        // A real change on the PC still reaches the phone.
        s.applySettingsFields(QJsonObject{{"ui_theme", "dark"}});
        QCOMPARE(env->prefs->uiTheme(), QStringLiteral("dark"));
    }

    // "auto" is stored and sent as the word itself, not as an empty override, which would mean the
    // sheet's language in selectedLanguage.
    void languageChoices_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("stored");
        QTest::newRow("auto is sent as is") << "auto"
                                            << "auto";
        QTest::newRow("japanese") << "ja"
                                  << "ja";
    }
    void languageChoices() {
        QFETCH(QString, code);
        QFETCH(QString, stored);
        OrloAppStore &s = pairedStore();
        OrloSettingsCardRules::chooseLanguage(&s, code);
        QCOMPARE(env->prefs->langOverride(), stored);
        QVERIFY(pc->waitForRequest("/api/orlo/settings"));
        QCOMPARE(settingsSent(), (QList<QJsonObject>{{{"lang", code}}}));
    }

    void chatModeSendsItsOneKey() {
        OrloAppStore &s = pairedStore();
        OrloSettingsCardRules::chooseChatMode(&s, QStringLiteral("ide"));
        QCOMPARE(s.serverSettings().chatTargetMode, QStringLiteral("ide"));
        QVERIFY(pc->waitForRequest("/api/orlo/settings"));
        QCOMPARE(settingsSent(), (QList<QJsonObject>{{{"chat_target_mode", "ide"}}}));
        // impacts is a list and selections a number, so a sum of zero shows that neither kind of
        // feedback was given.
        QCOMPARE(haptics->impacts.size() + haptics->selections, 0);
    }

    // The first group is saved on the PC, under a JSON field with the same name as the switch's
    // key; the second stays on the phone. "siriPriorityMode" is left to handVoiceToSiri because
    // turning it on also changes another setting.
    void switches_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("onPc");
        for (const char *k :
             {"auto_route_pinned", "auto_speak", "narrate_ide_tasks", "play_on_pc", "passive_hotword"}) {
            QTest::newRow(k) << k << true;
        }
        for (const char *k : {"playOnPhone", "continuousVoice", "showLiveTasks", "autoCorrectEnabled"}) {
            QTest::newRow(k) << k << false;
        }
    }
    void switches() {
        QFETCH(QString, key);
        QFETCH(bool, onPc);
        OrloAppStore &s = pairedStore();
        // Builds the rows afresh on each call and reads the value from them, so setSwitch is
        // checked through the same data the view is given. A key that no row has reads as false.
        const auto valueNow = [&] {
            for (const QVariant &row : OrloSettingsCardRules::switchRows(&s, "en")) {
                if (row.toMap().value("key").toString() == key) {
                    return row.toMap().value("value").toBool();
                }
            }
            return false;
        };
        // Flipping whatever value is there makes the test independent of each switch's default.
        const bool before = valueNow();
        QVERIFY(OrloSettingsCardRules::setSwitch(&s, key, !before));
        QCOMPARE(valueNow(), !before);
        if (onPc) {
            QVERIFY(pc->waitForRequest("/api/orlo/settings"));
            QCOMPARE(settingsSent(), (QList<QJsonObject>{{{key, !before}}}));
        } else {
            // There is no request to wait for here, so a fixed pause gives an unwanted one time to
            // arrive before the list is checked.
            QTest::qWait(100);
            QVERIFY(settingsSent().isEmpty());
        }
        QCOMPARE(haptics->impacts.size(), 0);
    }

    void switchRowsInOrder() {
        // The rows can be built without a store, so their order and texts are testable alone.
        // Setting a switch without one does nothing and returns false, as the last check shows.
        const QVariantList rows = OrloSettingsCardRules::switchRows(nullptr, "en");
        QStringList keys;
        for (const QVariant &r : rows) {
            keys << r.toMap().value("key").toString();
        }
        QCOMPARE(keys, (QStringList{"auto_route_pinned", "auto_speak", "narrate_ide_tasks", "playOnPhone",
                                    "play_on_pc", "continuousVoice", "showLiveTasks", "passive_hotword",
                                    "autoCorrectEnabled", "siriPriorityMode"}));
        // Row 3 is "playOnPhone", which has no subtitle; row 9, the last, is "siriPriorityMode".
        QCOMPARE(rows.at(3).toMap().value("subtitle").toString(), QString());
        QCOMPARE(rows.at(9).toMap().value("title").toString(), en("Hand voice to Siri"));
        QVERIFY(!OrloSettingsCardRules::setSwitch(nullptr, "auto_speak", true));
    }

    void handVoiceToSiri() {
        // Turned on first, so that the switch-off caused by handing voice over can be seen.
        env->prefs->setPlayOnPhone(true);
        OrloAppStore &s = pairedStore();
        // The epoch grows when playback is stopped. Comparing it before and after shows whether a
        // stop happened without playing any sound.
        const int epoch = s.ttsPlaybackEpoch;
        OrloSettingsCardRules::setSwitch(&s, QStringLiteral("siriPriorityMode"), true);
        QVERIFY(env->prefs->siriPriorityMode());
        QVERIFY(!env->prefs->playOnPhone());
        QVERIFY(s.ttsPlaybackEpoch > epoch); // playback stopped
        const int after = s.ttsPlaybackEpoch;
        OrloSettingsCardRules::setSwitch(&s, QStringLiteral("siriPriorityMode"), false);
        QVERIFY(!env->prefs->playOnPhone()); // stays off
        QCOMPARE(s.ttsPlaybackEpoch, after); // no stop when turned off
        // Covers both flips above and the forced change of playOnPhone: none of them may reach the
        // PC.
        QTest::qWait(100);
        QVERIFY(settingsSent().isEmpty());
    }

    // The active voice is "default" or "pv:" followed by a voice's id. "pv:v1" therefore finds the
    // voice with id "v1" and shows its name, while "default" shows a name in the sheet's language,
    // with "vi-VN" treated as Vietnamese.
    void personalVoiceRow_data() {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("isActive");
        QTest::newRow("default, unpaired") << false << "default"
                                           << "en"
                                           << "Default Orlo" << false;
        QTest::newRow("default, vietnamese") << true << "default"
                                             << "vi-VN" << QString::fromUtf8("Orlo mặc định") << false;
        QTest::newRow("an active voice") << true << "pv:v1"
                                         << "en"
                                         << "Anna" << true;
    }
    void personalVoiceRow() {
        QFETCH(bool, paired);
        QFETCH(QString, active);
        QFETCH(QString, lang);
        QFETCH(QString, name);
        QFETCH(bool, isActive);
        // Pairing has to come before make(), as in pairedStore(). The settings replies aren't set
        // up because this test changes no setting.
        if (paired) {
            env->pair(pc->baseUrl());
        }
        OrloAppStore &s = env->make();
        PersonalVoiceState state;
        PersonalVoiceItem anna;
        anna.id = QStringLiteral("v1");
        anna.name = QStringLiteral("Anna");
        state.voices = {anna};
        state.activeAssistantVoice = active;
        state.limit = 3;
        state.currentCount = 1;
        s.setPersonalVoiceState(state);
        const QVariantMap row = OrloSettingsCardRules::personalVoiceRow(&s, lang);
        QCOMPARE(row.value("name").toString(), name);
        QCOMPARE(row.value("active").toBool(), isActive);
        // Only the badge's visibility follows pairing. Its text is filled in either way: a count
        // of 1 and a limit of 3 give "1/3" even in the unpaired row.
        QCOMPARE(row.value("showBadge").toBool(), paired);
        QCOMPARE(row.value("badge").toString(), QStringLiteral("1/3"));
        QCOMPARE(row.value("title").toString(), lang.startsWith("vi")
                                                    ? QString::fromUtf8("Giọng Trợ Lý Cá Nhân")
                                                    : QStringLiteral("Personal Voice"));
    }

    void shortcuts() {
        OrloAppStore &s = env->make();
        auto *opener = new OrloFakeUrlOpener(&s);
        s.setUrlOpener(opener);
        QVERIFY(OrloSettingsCardRules::openShortcuts(&s, "en"));
        QCOMPARE(opener->openedUrls(), (QList<QUrl>{QUrl("shortcuts://")}));
        // Success is silent; a toast appears only when the address could not be opened.
        QCOMPARE(s.toastText(), QString());
        // Nothing here handles it: the toast names the program's own actions.
        opener->setSucceeds(false);
        QVERIFY(!OrloSettingsCardRules::openShortcuts(&s, "en"));
        // Checks just that the commands are named, which leaves the wording around them free to
        // change.
        for (const char *command : {"ovalin ask", "ovalin wake", "ovalin open-voice"}) {
            QVERIFY2(s.toastText().contains(QLatin1String(command)), command);
        }
    }

    // The current badge comes first, followed by at most one of the other two: revoked hides
    // locked. A device that is current and locked shows both, but one that is locked and revoked
    // shows revoked alone.
    void deviceBadgesAndLines_data() {
        QTest::addColumn<bool>("current");
        QTest::addColumn<bool>("revoked");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<QStringList>("badges");
        QTest::newRow("none") << false << false << false << QStringList{};
        QTest::newRow("current and revoked")
            << true << true << false << QStringList{"device_current_badge", "device_revoked_badge"};
        QTest::newRow("locked and revoked: revoked only")
            << false << true << true << QStringList{"device_revoked_badge"};
        QTest::newRow("current and locked")
            << true << false << true << QStringList{"device_current_badge", "device_locked_badge"};
    }
    void deviceBadgesAndLines() {
        QFETCH(bool, current);
        QFETCH(bool, revoked);
        QFETCH(bool, locked);
        QFETCH(QStringList, badges);
        QStringList keys;
        for (const QVariant &b : OrloDevicesSheetRules::badges(current, revoked, locked, "en")) {
            keys << b.toMap().value("key").toString();
            // A badge's key is also the key of its text, so the expected wording is looked up from
            // the badge itself.
            QCOMPARE(b.toMap().value("text").toString(),
                     en(b.toMap().value("key").toByteArray().constData()));
        }
        QCOMPARE(keys, badges);
        // Only the revoked flag decides this, so the current device and a locked one can still be
        // revoked.
        QCOMPARE(OrloDevicesSheetRules::canRevoke(revoked), !revoked);
    }

    // Loading is shown only while there is nothing to list: with 2 devices already known, a reload
    // keeps the cards on screen.
    void deviceContentAndSubtitle() {
        QCOMPARE(OrloDevicesSheetRules::content(true, 0), QStringLiteral("loading"));
        QCOMPARE(OrloDevicesSheetRules::content(true, 2), QStringLiteral("cards"));
        QCOMPARE(OrloDevicesSheetRules::content(false, 1), QStringLiteral("cards"));
        QCOMPARE(OrloDevicesSheetRules::content(false, 0), QStringLiteral("empty"));
        QCOMPARE(OrloDevicesSheetRules::subtitle("ios", "0123456789"), QString::fromUtf8("ios · 0123456789"));
        // The id is cut to its first 16 characters, dashes included: "3f2504e0-4f89-11" is 8 + 1 +
        // 4 + 1 + 2. The 10-character id above is short enough to stay whole.
        QCOMPARE(OrloDevicesSheetRules::subtitle("unknown", "3f2504e0-4f89-11d3-9a0c-0305e82c3301"),
                 QString::fromUtf8("unknown · 3f2504e0-4f89-11"));
    }

    void legalSections_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("terms") << "terms"
                               << "legal_terms";
        QTest::newRow("privacy") << "privacy"
                                 << "legal_privacy";
        QTest::newRow("licenses") << "licenses"
                                  << "legal_licenses";
        // An unrecognised mode falls back to the terms, so the sheet is never left without text.
        QTest::newRow("unknown shows terms") << "cookies"
                                             << "legal_terms";
    }
    void legalSections() {
        QFETCH(QString, mode);
        QFETCH(QString, prefix);
        OrloLegalSheetController c;
        // A language other than English shows that the controller uses the one it was given;
        // English text would not match these lookups.
        c.setLang(QStringLiteral("ja"));
        c.setMode(mode);
        QCOMPARE(c.title(), OrloI18n::t(prefix + "_title", "ja"));
        QCOMPARE(c.intro(), OrloI18n::t(prefix + "_intro", "ja"));
        const QVariantList sections = c.sectionsValue();
        QCOMPARE(sections.size(), 3);
        // The keys count from 1 and the list from 0, so n = 2 compares sections.at(1) with the
        // texts under "_s2". Only the group line is upper-cased, and the subtitle's key ends in
        // "_sub".
        for (int n = 1; n <= 3; ++n) {
            const QVariantMap s = sections.at(n - 1).toMap();
            const QString base = prefix + "_s" + QString::number(n);
            QCOMPARE(s.value("groupTitle").toString(), OrloI18n::t(base + "_group", "ja").toUpper());
            QCOMPARE(s.value("title").toString(), OrloI18n::t(base + "_title", "ja"));
            QCOMPARE(s.value("detail").toString(), OrloI18n::t(base + "_detail", "ja"));
            QCOMPARE(s.value("subtitle").toString(), OrloI18n::t(base + "_sub", "ja"));
        }
    }

    // A key the table lacks shows as the key itself; the group line upper-cased.
    void legalMissingKeysShowTheKey() {
        const QList<OrloLegalSection> s = OrloLegalSheetController::sections(OrloLegalMode::privacy, "en");
        QCOMPARE(OrloLegalSheetController::keyPrefix(OrloLegalMode::licenses),
                 QStringLiteral("legal_licenses"));
        QCOMPARE(s.size(), 3);
        QVERIFY(!s.at(1).detail.isEmpty());
        // There are only three sections, so "s9" has no entry and the lookup returns the key
        // unchanged before it is upper-cased.
        QCOMPARE(OrloI18n::t("legal_privacy_s9_group", "en").toUpper(),
                 QStringLiteral("LEGAL_PRIVACY_S9_GROUP"));
    }

    void feedbackTopics() {
        const QVariantList topics = OrloFeedbackSheetController::topicsFor("en");
        QCOMPARE(ids(topics), (QStringList{"feature", "bug", "ui", "other"}));
        QCOMPARE(topics.at(2).toMap().value("label").toString(), en("UI & experience"));
        OrloFeedbackSheetController c;
        // A new sheet starts on the first topic in the list, so there is a topic to send even if
        // the user picks none.
        QCOMPARE(c.selectedTopic(), QStringLiteral("feature"));
        QVERIFY(!c.isSending());
    }

    void feedbackRefusesShortMessage() {
        OrloAppStore &s = pairedStore();
        OrloFeedbackSheetController c;
        c.setStore(&s);
        // Trimmed, this is the single character "x", one short of the minimum of 2. Blanks and
        // line breaks therefore can't make up the length.
        c.setMessageText(QStringLiteral("  x \n"));
        QVERIFY(!c.submitFeedback());
        QCOMPARE(s.toastText(), en("Please enter your feedback (at least 2 characters)"));
        QVERIFY(!c.isSending());
        // A refusal gives no haptic and never enters the sending state, so the user can correct
        // the message and submit again.
        QCOMPARE(haptics->impacts.size(), 0);
        QTest::qWait(50);
        QVERIFY(pc->requestsTo("/api/feedback").isEmpty());
    }

    void supportMailUrl() {
        QCOMPARE(OrloFeedbackSheetController::supportMailUrl("help@ovalin.app")->toString(),
                 QStringLiteral("mailto:help@ovalin.app"));
        // A blank address gives an empty result instead of a bare "mailto:" link, so callers must
        // test the result before using it.
        QVERIFY(!OrloFeedbackSheetController::supportMailUrl("  "));
        QVERIFY(!OrloFeedbackSheetController::supportAddress().isEmpty());
    }

    void supportLinkOpensOrCopies() {
        OrloAppStore &s = env->make();
        auto *opener = new OrloFakeUrlOpener(&s);
        s.setUrlOpener(opener);
        OrloFeedbackSheetController c;
        c.setStore(&s);
        const QString address = OrloFeedbackSheetController::supportAddress();
        c.openSupportLink();
        QCOMPARE(opener->openedUrls().size(), 1);
        QCOMPARE(opener->openedUrls().first().scheme(), QStringLiteral("mailto"));
        // In a mailto URL the address is the path, so this compares the recipient itself.
        QCOMPARE(opener->openedUrls().first().path(), address);
        QCOMPARE(s.toastText(), QString());

        opener->setSucceeds(false);
        // Emptied first, so a match below can only come from the second call and not from earlier
        // clipboard content.
        QGuiApplication::clipboard()->clear();
        c.openSupportLink();
        QCOMPARE(QGuiApplication::clipboard()->text(), address);
        // When no mail program opens, the toast is the address itself, which the user can read as
        // well as paste.
        QCOMPARE(s.toastText(), address);
        // One light impact for each of the two calls, whether the link opened or the address was
        // copied.
        QCOMPARE(haptics->count(OrloHaptics::Impact::Light), 2);
    }
};

// Creates the application object before the tests run, which the clipboard needs. The include
// after it is required because the Q_OBJECT class is defined in a source file, so its generated
// code must be compiled here.
QTEST_MAIN(tst_OrloSettingsCardRules)
#include "tst_OrloSettingsCardRules.moc"
