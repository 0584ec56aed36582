// The composer views driven like a finger would, over a real store paired with the fake PC: typing
// and sending, the voice microphone's tap and long press, the attachment menu, the reply banner and
// the staged-attachments strip.

#include "StoreRig.h"
#include "ViewDriver.h"

#include "platform/OrloFakeHaptics.h"
#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/conversation/OrloAttachmentStaging.h"
#include "store/conversation/OrloVoiceController.h"
#include "store/OrloAppStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QtTest>

using Impact = OrloHaptics::Impact;

namespace {

QImage picture(Qt::GlobalColor c) {
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

OrloMessage quoteOf(const QString &role, const QString &text) {
    return OrloMessage(5, 1, role, QString(), text, 0, {}, {}, {}, {}, {}, std::nullopt, {});
}

} // namespace

class tst_OrloComposerViews : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreRig> rig;
    std::unique_ptr<ViewDriver> d;

    bool loadCapsule(bool paired = true) {
        StoreRig::Options o;
        o.paired = paired;
        rig = std::make_unique<StoreRig>(o);
        if (!rig->ready())
            return false;
        d = std::make_unique<ViewDriver>(&rig->store());
        return d->load(QStringLiteral("OrloLiquidCapsuleView"), {}, QSize(390, 420));
    }
    QQuickItem *item(const char *name) { return d->find(QString::fromLatin1(name)); }
    bool shown(const char *name) {
        QQuickItem *i = item(name);
        return i && i->isVisible();
    }
    QString draft() { return d->view()->property("draftText").toString(); }
    QObject *editor() { return d->findObject(QStringLiteral("composerTextEdit")); }

private slots:
    void cleanup() {
        // A view that loads must also run without QML warnings.
        if (d)
            QVERIFY2(d->errors().isEmpty(), qPrintable(d->errors()));
        d.reset();
        rig.reset();
    }

    // Tap the voice face, type, press Return: the PC gets the text, the field empties and the
    // capsule goes back to its voice face.
    void typeAndSendWithReturn() {
        QVERIFY2(loadCapsule(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(shown("voiceCenterSurface"));
        QVERIFY(shown("capsuleButton_voiceMic"));
        QVERIFY(!shown("composerTextInput"));

        QVERIFY(d->click(QStringLiteral("voiceCenterSurface")));
        QVERIFY(shown("composerTextInput"));
        QVERIFY(shown("capsuleButton_typingMic"));
        QVERIFY(shown("capsuleButton_close"));
        QCOMPARE(d->haptics().impacts, (QList<Impact>{Impact::Light}));

        d->type(QStringLiteral("hello pc"));
        QCOMPARE(draft(), QStringLiteral("hello pc"));
        QVERIFY(shown("capsuleButton_send"));
        QVERIFY(!shown("capsuleButton_close"));
        QVERIFY(!shown("composerPlaceholder"));

        rig->pc().clearRequests();
        d->key(Qt::Key_Return);
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/text")));
        QCOMPARE(
            rig->pc().requestsTo(QStringLiteral("/api/orlo/text")).first().json().value("text").toString(),
            QStringLiteral("hello pc"));
        QCOMPARE(draft(), QString());
        QCOMPARE(editor()->property("text").toString(), QString());
        QCOMPARE(d->view()->property("composerHeight").toDouble(), 34.0);
        QVERIFY(shown("voiceCenterSurface"));
        QCOMPARE(d->haptics().count(Impact::Medium), 1);
        QVERIFY(d->errors().isEmpty() || !d->errors().contains(QStringLiteral("rror")));
    }

    // The send button does the same; Return on a blank draft does nothing and inserts no line.
    void sendButtonAndBlankReturn() {
        QVERIFY2(loadCapsule(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(d->click(QStringLiteral("voiceCenterSurface")));
        d->type(QStringLiteral("   "));
        d->key(Qt::Key_Return);
        QCOMPARE(draft(), QStringLiteral("   ")); // no line break, nothing sent
        QVERIFY(shown("capsuleButton_close"));
        QCOMPARE(d->haptics().count(Impact::Medium), 0);

        d->type(QStringLiteral("x"));
        rig->pc().clearRequests();
        QVERIFY(d->click(QStringLiteral("capsuleButton_send")));
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/text")));
        QCOMPARE(
            rig->pc().requestsTo(QStringLiteral("/api/orlo/text")).first().json().value("text").toString(),
            QStringLiteral("x"));
        QCOMPARE(draft(), QString());
    }

    // Pasted line breaks stay; the field grows up to 104 and scrolls only beyond.
    void pastedLinesGrowTheField() {
        QVERIFY2(loadCapsule(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(d->click(QStringLiteral("voiceCenterSurface")));
        QGuiApplication::clipboard()->setText(QStringLiteral("first\nsecond"));
        d->key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(draft(), QStringLiteral("first\nsecond"));
        QQuickItem *input = item("composerTextInput");
        const double two = d->view()->property("composerHeight").toDouble();
        QVERIFY2(two > 34 && two < 104, qPrintable(QString::number(two)));
        QCOMPARE(input->property("scrolling").toBool(), false);
        QGuiApplication::clipboard()->setText(QStringLiteral("\n3\n4\n5\n6\n7\n8"));
        d->key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(d->view()->property("composerHeight").toDouble(), 104.0);
        QCOMPARE(input->property("scrolling").toBool(), true);
        QCOMPARE(input->height(), 104.0);
        // Back to one short line: 34 again, no scrolling.
        d->view()->setProperty("draftText", QStringLiteral("short"));
        d->settle();
        QCOMPARE(editor()->property("text").toString(), QStringLiteral("short"));
        QCOMPARE(d->view()->property("composerHeight").toDouble(), 34.0);
        QCOMPARE(input->property("scrolling").toBool(), false);
    }

    // The plain text area: Return inserts a line break; the wrapping placeholder hides with the
    // first character.
    void textArea() {
        d = std::make_unique<ViewDriver>();
        const QString longHint =
            QStringLiteral("Tell us what happened, what you expected and what you saw instead, "
                           "so that we can reproduce it");
        QVERIFY2(d->load(QStringLiteral("OrloTextAreaView"), {{"placeholder", longHint}}, QSize(260, 160)),
                 qPrintable(d->errors()));
        QQuickItem *hint = item("textAreaPlaceholder");
        QVERIFY(hint->isVisible());
        QVERIFY(hint->property("lineCount").toInt() > 1);
        QVERIFY(d->focus(QStringLiteral("textAreaEdit")));
        d->type(QStringLiteral("a"));
        QVERIFY(!hint->isVisible());
        d->key(Qt::Key_Return);
        d->type(QStringLiteral("b"));
        QCOMPARE(d->view()->property("text").toString(), QStringLiteral("a\nb"));
        d->view()->setProperty("text", QString());
        d->settle();
        QVERIFY(hint->isVisible());
    }

    // A send while no PC is paired keeps what was typed; the store says why.
    void sendWhileUnpairedKeepsTheDraft() {
        QVERIFY2(loadCapsule(false), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(d->click(QStringLiteral("voiceCenterSurface")));
        d->type(QStringLiteral("keep this"));
        d->key(Qt::Key_Return);
        QCOMPARE(draft(), QStringLiteral("keep this"));
        QCOMPARE(editor()->property("text").toString(), QStringLiteral("keep this"));
        QVERIFY(shown("composerTextInput"));
        QCOMPARE(rig->store().toastText(),
                 OrloI18n::t(QStringLiteral("not_paired_toast"), QStringLiteral("en")));
        QVERIFY(rig->pc().requestsTo(QStringLiteral("/api/orlo/text")).isEmpty());
    }

    // A long press on the voice microphone starts continuous listening once and is no tap.
    void longPressVoiceMicrophone() {
        QVERIFY2(loadCapsule(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(!rig->prefs().continuousVoice());
        OrloVoiceController &voice = rig->voice();
        QVERIFY(d->longPress(QStringLiteral("capsuleButton_voiceMic"), 700));
        QVERIFY(QTest::qWaitFor([&] { return voice.isRecording(); }, 3000));
        QVERIFY(voice.isContinuous());
        QCOMPARE(d->haptics().count(Impact::Medium), 1); // the long press only, no tap after it
        d->settle();
        // Still recording (a second toggle from a tap would have stopped it).
        QTest::qWait(100);
        QVERIFY(voice.isRecording());
        QVERIFY(shown("capsuleButton_voiceMic"));
        QVERIFY(shown("voiceLine"));
        QCOMPARE(item("voiceLine")->property("text").toString(), QStringLiteral("Listening..."));

        // A tap stops it.
        QVERIFY(d->click(QStringLiteral("capsuleButton_voiceMic")));
        QVERIFY(QTest::qWaitFor([&] { return !voice.isRecording(); }, 3000));

        // A short tap listens with the stored setting (not continuous).
        QVERIFY(d->click(QStringLiteral("capsuleButton_voiceMic")));
        QVERIFY(QTest::qWaitFor([&] { return voice.isRecording(); }, 3000));
        QVERIFY(!voice.isContinuous());
    }

    // The menu always offers the four items in order; each reaches its signal with a light haptic.
    void attachmentMenu() {
        QVERIFY2(loadCapsule(), d ? qPrintable(d->errors()) : "no rig");
        QSignalSpy camera(d->view(), SIGNAL(pickCamera()));
        QSignalSpy file(d->view(), SIGNAL(pickFile()));
        QVERIFY(d->click(QStringLiteral("attachmentMenuButton")));
        QTest::qWait(50);
        QObject *menu = d->findObject(QStringLiteral("attachmentMenu"));
        QVERIFY(menu);
        QVERIFY(menu->property("opened").toBool() ||
                QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 1000));
        QCOMPARE(menu->property("count").toInt(), 4);
        // Made on this first opening, it still sits just above the button, clear of the composer.
        QCOMPARE(menu->property("y").toDouble() + menu->property("height").toDouble(), -8.0);
        const QStringList actions{"pickPhotoLibrary", "pickCamera", "pickVideo", "pickFile"};
        for (int i = 0; i < 4; ++i) {
            QQuickItem *entry = nullptr;
            QVERIFY(
                QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem *, entry), Q_ARG(int, i)));
            QVERIFY(entry);
            QCOMPARE(entry->objectName(), QStringLiteral("attachmentMenuItem_") + actions.at(i));
        }
        QQuickItem *cam = item("attachmentMenuItem_pickCamera");
        QVERIFY(cam && cam->isVisible());
        QVERIFY(d->click(cam));
        QCOMPARE(camera.size(), 1);
        QCOMPARE(d->haptics().impacts, (QList<Impact>{Impact::Light}));

        // Again, with something staged: still four items.
        rig->store().addPendingImage(picture(Qt::red));
        d->settle();
        QVERIFY(d->click(QStringLiteral("attachmentMenuButton")));
        QVERIFY(QTest::qWaitFor([&] { return menu->property("opened").toBool(); }, 1000));
        QCOMPARE(menu->property("count").toInt(), 4);
        QVERIFY(d->click(QStringLiteral("attachmentMenuItem_pickFile")));
        QCOMPARE(file.size(), 1);
    }

    // The banner shows who wrote the quote; close drops it, so the next message goes without it.
    void replyQuote() {
        QVERIFY2(loadCapsule(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(!shown("replyQuoteBanner"));
        // Nothing of the banner is made before a quote first shows.
        QVERIFY(!item("replyQuoteAuthor"));
        rig->store().setActiveReplyQuote(
            quoteOf(QStringLiteral("assistant"), QStringLiteral("an <orlo>answer</orlo>\nwith lines")));
        d->settle();
        QVERIFY(shown("replyQuoteBanner"));
        QCOMPARE(item("replyQuoteAuthor")->property("text").toString(), QStringLiteral("Orlo"));
        QCOMPARE(item("replyQuoteText")->property("text").toString(), QStringLiteral("an answer with lines"));
        // The quote alone keeps the typing face, with close instead of send.
        QVERIFY(shown("composerTextInput"));
        QVERIFY(shown("capsuleButton_close"));
        QVERIFY(d->click(QStringLiteral("capsuleButton_close")));
        QVERIFY(shown("composerTextInput")); // the quote still keeps it open

        rig->store().setActiveReplyQuote(quoteOf(QStringLiteral("user"), QStringLiteral("mine")));
        d->settle();
        QCOMPARE(item("replyQuoteAuthor")->property("text").toString(),
                 OrloI18n::t(QStringLiteral("You"), QStringLiteral("en")));
        d->haptics().impacts.clear();
        QVERIFY(d->click(QStringLiteral("replyQuoteClose")));
        QVERIFY(!rig->store().activeReplyQuote());
        QCOMPARE(d->haptics().impacts, (QList<Impact>{Impact::Light}));
        ViewDriver::wait(300);
        QVERIFY(!shown("replyQuoteBanner"));
        QVERIFY(item("replyQuoteAuthor")); // kept, for the next quote
        QVERIFY(shown("voiceCenterSurface"));

        // The next typed message carries no quote.
        QVERIFY(d->click(QStringLiteral("voiceCenterSurface")));
        d->type(QStringLiteral("plain"));
        rig->pc().clearRequests();
        d->key(Qt::Key_Return);
        QVERIFY(rig->pc().waitForRequest(QStringLiteral("/api/orlo/text")));
        QVERIFY(
            !rig->pc().requestsTo(QStringLiteral("/api/orlo/text")).first().json().contains("reply_to_id"));
    }

    // Staged pictures: tap edits, the badge removes exactly that one; progress rows cancel.
    void stagedStrip() {
        QVERIFY2(loadCapsule(), d ? qPrintable(d->errors()) : "no rig");
        QVERIFY(!shown("stagedAttachmentsStrip"));
        OrloAppStore &s = rig->store();
        s.addPendingImage(picture(Qt::red));
        s.addPendingImage(picture(Qt::green));
        s.addPendingImage(picture(Qt::blue));
        d->settle();
        QVERIFY(shown("stagedAttachmentsStrip"));
        QVERIFY(shown("imageHeader"));
        const QString a = OrloAttachmentStaging::uuidText(s.pendingAttachments().at(0).id);
        const QString b = OrloAttachmentStaging::uuidText(s.pendingAttachments().at(1).id);
        const QString c = OrloAttachmentStaging::uuidText(s.pendingAttachments().at(2).id);

        QSignalSpy edit(d->view(), SIGNAL(editAttachment(QString)));
        QVERIFY(d->click(QStringLiteral("stagedImageEdit_") + b));
        QCOMPARE(edit.size(), 1);
        QCOMPARE(edit.first().first().toString(), b);

        QVERIFY(d->click(QStringLiteral("stagedImageRemove_") + b));
        QCOMPARE(s.pendingAttachments().size(), 2);
        QCOMPARE(OrloAttachmentStaging::uuidText(s.pendingAttachments().at(0).id), a);
        QCOMPARE(OrloAttachmentStaging::uuidText(s.pendingAttachments().at(1).id), c);
        QCOMPARE(d->haptics().impacts, (QList<Impact>{Impact::Light, Impact::Light}));

        QVERIFY(d->click(QStringLiteral("stagedImageRemove_") + a));
        QVERIFY(d->click(QStringLiteral("stagedImageRemove_") + c));
        ViewDriver::wait(300);
        QVERIFY(!shown("stagedAttachmentsStrip"));

        // Progress rows, in order, with their cancels.
        s.setIsCompressingVideo(true);
        s.setFileUploadProgress(0.125);
        d->settle();
        QVERIFY(shown("videoProgressRow"));
        QVERIFY(shown("fileProgressRow"));
        QVERIFY(item("videoProgressRow")->y() < item("fileProgressRow")->y());
        QVERIFY(d->click(QStringLiteral("fileProgressRowCancel")));
        QVERIFY(!s.fileUploadProgress());
        QVERIFY(d->click(QStringLiteral("videoProgressRowCancel")));
        QVERIFY(!s.isCompressingVideo());
    }
};

QTEST_MAIN(tst_OrloComposerViews)
#include "tst_OrloComposerViews.moc"
