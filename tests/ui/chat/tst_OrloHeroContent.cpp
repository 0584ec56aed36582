#include "ui/chat/OrloHeroContent.h"

#include <QtTest>

using namespace OrloHeroContent;

class tst_OrloHeroContent : public QObject {
    Q_OBJECT

private slots:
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
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0].prompt, first);
        QCOMPARE(list[0].icon, QStringLiteral("desktopcomputer"));
        QCOMPARE(list[1].icon, secondIcon);
    }

    void modeAndTexts() {
        QVERIFY(isIdeMode(QStringLiteral("  IDE\n")));
        QVERIFY(!isIdeMode(QStringLiteral("orlo")));
        QVERIFY(!isIdeMode(QString()));
        // Unpaired wins over the chat mode.
        QCOMPARE(headlineKey(false, true), QStringLiteral("Not paired to a computer yet"));
        QCOMPARE(headlineKey(true, true), QStringLiteral("Chat directly with Agent"));
        QCOMPARE(subtitleKey(true, false),
                 QStringLiteral("You can go to the home screen and call Orlo hands-free"));
    }
};

QTEST_APPLESS_MAIN(tst_OrloHeroContent)
#include "tst_OrloHeroContent.moc"
