/*
 * Checks the texts, icons and orb look chosen for the chat's hero by calling the chooser functions
 * directly with plain values, so no window or store is needed. Rows from a _data slot feed the
 * slot of the same name, one run per row, and QFETCH looks the columns up by name and type, so a
 * renamed or retyped column must change in both slots. The orb's five result fields are joined
 * into one string, which lets a single comparison cover them and print them together on failure.
 */
#include "ui/chat/OrloHeroContent.h"

#include <QtTest>

using namespace OrloHeroContent;

class tst_OrloHeroContent : public QObject {
    Q_OBJECT

private slots:
    // The language picks the wording and the IDE flag picks the set of suggestions. A region
    // suffix does not matter (vi-VN gives the Vietnamese text), while es and auto both end up with
    // English.
    void lists_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("ide");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("secondIcon");
        QTest::newRow("english normal") << "en" << false << "What is currently open on my PC screen?"
                                        << "music.note";
        QTest::newRow("korean ide") << "ko" << true << "PC의 현재 프로젝트 상태를 요약해 줘"
                                    << "ladybug";
        QTest::newRow("regional code") << "vi-VN" << false << "Trên màn hình máy tính đang mở gì?"
                                       << "music.note";
        QTest::newRow("unknown language is english")
            << "es" << true << "Summarize the current project status on PC"
            << "ladybug";
        QTest::newRow("auto") << "auto" << false << "What is currently open on my PC screen?"
                              << "music.note";
    }
    void lists() {
        QFETCH(QString, lang);
        QFETCH(bool, ide);
        QFETCH(QString, first);
        QFETCH(QString, secondIcon);
        const auto list = suggestions(lang, ide);
        // A failed QCOMPARE returns from the slot, so the size has to be checked before the
        // indexing below.
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].prompt, first);
        QCOMPARE(list[0].icon, QStringLiteral("desktopcomputer"));
        QCOMPARE(list[1].icon, secondIcon);
    }

    void modeAndTexts() {
        // Blanks around the mode and its letter case are ignored, and an empty mode counts as the
        // normal chat.
        QVERIFY(isIdeMode(QStringLiteral("  IDE\n")));
        QVERIFY(!isIdeMode(QStringLiteral("orlo")));
        QVERIFY(!isIdeMode(QString()));
        // Unpaired wins over the chat mode.
        QCOMPARE(headlineKey(false, true), QStringLiteral("Not paired to a computer yet"));
        QCOMPARE(headlineKey(true, true), QStringLiteral("Chat directly with Agent"));
        QCOMPARE(subtitleKey(true, false),
                 QStringLiteral("You can go to the home screen and call Orlo hands-free"));
    }

    void orb_data() {
        QTest::addColumn<bool>("paired");
        QTest::addColumn<bool>("ide");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QList<float>>("levels");
        QTest::addColumn<QString>("expected");
        const QList<float> none;
        QTest::newRow("unpaired idle") << false << false << false << false << false << none
                                       << "idle 0.28 qrcode.viewfinder accentBlue Orlo";
        QTest::newRow("paired ide idle")
            << true << true << false << false << false << none << "idle_ide 0.42 sparkles accentIndigo Agent";
        // The recording rows fit 0.55 + 0.45 * level: 0.12 gives 0.55 + 0.054 = 0.604, and 0.5
        // gives 0.775.
        QTest::newRow("quiet recording")
            << true << false << true << false << false << QList<float>{0.12f, 0.12f}
            << "listening 0.604 waveform accentRed Orlo";
        // The average of both levels, 0.6, would give 0.82; expecting 1 means the quieter first
        // level must not pull the result down.
        QTest::newRow("loud recording") << true << false << true << false << false << QList<float>{0.2f, 1.0f}
                                        << "listening 1 waveform accentRed Orlo";
        // With no level yet the orb is still lit: 0.7075 is what a level of 0.35 would give.
        QTest::newRow("no levels") << true << false << true << false << false << none
                                   << "listening 0.7075 waveform accentRed Orlo";
        QTest::newRow("recording wins") << true << false << true << true << true << QList<float>{0.5f}
                                        << "listening 0.775 waveform accentRed Orlo";
        QTest::newRow("busy keeps the mic")
            << true << false << false << true << false << none << "thinking 0.78 mic.fill accentAmber Orlo";
        // Speaking sets the halo and the intensity, but being unpaired still decides icon, colour
        // and label, even with the IDE flag set.
        QTest::newRow("unpaired speaking") << false << true << false << false << true << none
                                           << "speaking 0.68 qrcode.viewfinder accentBlue Orlo";
    }
    void orb() {
        QFETCH(bool, paired);
        QFETCH(bool, ide);
        QFETCH(bool, recording);
        QFETCH(bool, busy);
        QFETCH(bool, playing);
        QFETCH(QList<float>, levels);
        QFETCH(QString, expected);
        const OrbState s = orbState(paired, ide, recording, busy, playing, levels);
        // Six significant digits hide the float rounding of levels such as 0.12f, so the text
        // reads exactly 0.604.
        const QString got = QStringLiteral("%1 %2 %3 %4 %5")
                                .arg(s.haloState)
                                .arg(QString::number(s.intensity, 'g', 6))
                                .arg(s.icon, s.iconColor, s.label);
        QCOMPARE(got, expected);
    }
};

QTEST_APPLESS_MAIN(tst_OrloHeroContent)
#include "tst_OrloHeroContent.moc"
