// Feedback: the paired PC first (sealed when a key is stored), then the cloud service as plain JSON.

#include "AccountTestEnv.h"
#include "records/OrloI18n.h"

#include <QJsonDocument>
#include <QtTest>

namespace {

// Sends feedback through the store with a fake PC and a fake cloud listening on the same path. A
// test prepares the replies and the language, calls makeStore() and then send(), and compares the
// message and the requests both fakes recorded. The two success texts differ, so the message alone
// tells which service took the feedback. The later tests cover answers that are too large, in
// bytes sent as well as in wording.
const QString kPcOk = QStringLiteral("Feedback sent successfully.");
const QString kCloudOk = QStringLiteral("Thank you! Your feedback has been sent.");
const QString kCouldNot = QStringLiteral("Could not send feedback right now.");
// A JSON limit small enough for an answer over it to be paced in pieces.
constexpr qint64 kSmallLimit = 64LL * 1024;

} // namespace

// Both fakes run in each test, even when the phone is not paired, so a test can also show that one
// of them was never asked.
class tst_OrloFeedback : public QObject, private AccountFixture {
    Q_OBJECT

    // A store with the fake PC (paired when asked) and the fake cloud as the service's origin.
    void makeStore(bool paired, const QString &key = QString()) {
        // Origin and pairing are written before env->make(), so the store finds them when it is
        // created. Without a pairing the cloud is the only place feedback can go.
        AccountSettingsScope::setCloudBase(cloud->baseUrl());
        if (paired) {
            env->pair(pc->baseUrl(), QString(), QStringLiteral("tok-1"), QStringLiteral("pc-1"), key);
        }
        env->make();
    }

    OrloAccountResult send(const QString &topic, const QString &contact, const QString &message) {
        const auto r = awaitTask(store().sendFeedback(topic, contact, message));
        // An unfinished task gives an empty optional. The stand-by text turns that into an
        // ordinary failed comparison that explains itself, where dereferencing would be undefined.
        return r.value_or(OrloAccountResult{false, QStringLiteral("(did not finish)")});
    }

private slots:
    void initTestCase() { openScope(); }
    void cleanupTestCase() { closeScope(); }
    void init() { QVERIFY(setUp(true, true)); }
    void cleanup() { tearDown(); }

    void body_data() {
        QTest::addColumn<QString>("topic");
        QTest::addColumn<QString>("contact");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("trimmed") << " bug\n"
                                 << "  me@example.test "
                                 << "\t it breaks \n"
                                 << QJsonObject{{"topic", "bug"},
                                                {"contact", "me@example.test"},
                                                {"message", "it breaks"},
                                                {"lang", "en"}};
        // The keys are always sent: a blank topic is replaced by "general", while a blank contact
        // becomes an empty text.
        QTest::newRow("empty topic is general, blank contact empty")
            << "  "
            << "   "
            << "ok" << QJsonObject{{"topic", "general"}, {"contact", ""}, {"message", "ok"}, {"lang", "en"}};
    }
    void body() {
        QFETCH(QString, topic);
        QFETCH(QString, contact);
        QFETCH(QString, message);
        QFETCH(QJsonObject, expected);
        QCOMPARE(OrloAppStore::feedbackBody(topic, contact, message, QStringLiteral("en")), expected);
    }

    void tooShortSendsNothing_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        // Length is measured after trimming, so this six-character text counts as 1 and misses the
        // minimum of 2.
        QTest::newRow("one letter in blanks") << "   a  "
                                              << "en"
                                              << "Please enter at least 2 characters.";
        // The flag is two code points and four UTF-16 units but one character to the user.
        // Counting with size() would give 4 and let it through.
        QTest::newRow("one flag emoji is one character") << QString::fromUtf8("🇻🇳") << "en"
                                                         << "Please enter at least 2 characters.";
        QTest::newRow("empty, Vietnamese")
            << ""
            << "vi" << QString::fromUtf8("Vui lòng nhập góp ý (tối thiểu 2 ký tự).");
    }
    void tooShortSendsNothing() {
        QFETCH(QString, message);
        QFETCH(QString, lang);
        QFETCH(QString, text);
        env->prefs->setLangOverride(lang);
        makeStore(true);
        QCOMPARE(send("bug", "", message), (OrloAccountResult{false, text}));
        // The length check comes before either service is tried, even though the phone is paired
        // and both fakes are listening.
        QVERIFY(pc->requestsTo("/api/feedback").isEmpty());
        QVERIFY(cloud->requestsTo("/api/feedback").isEmpty());
    }

    void pcTakesItSealed() {
        const QString key = OrloStoreTestEnv::key32('f');
        // The PC needs the same key the phone is paired with, or it could not open the request
        // whose contents are compared below.
        pc->setE2eeKey(key.toLatin1());
        pc->setReply("POST", "/api/feedback", okReply());
        makeStore(true, key);
        QCOMPARE(send("ui", " a@b.test ", "hi"), (OrloAccountResult{true, kPcOk}));
        const QList<FakePc::Request> reqs = pc->requestsTo("/api/feedback");
        QCOMPARE(reqs.size(), 1);
        // Checked separately because json() gives the readable contents, which would look the same
        // for a request sent in plain form.
        QVERIFY(reqs.first().wasSealed);
        QCOMPARE(reqs.first().json(),
                 (QJsonObject{{"topic", "ui"}, {"contact", "a@b.test"}, {"message", "hi"}, {"lang", "en"}}));
        QCOMPARE(reqs.first().header("X-Orlo-Token"), QByteArray("tok-1"));
        // Once the PC has taken the feedback the cloud must not get it too, or it would arrive
        // twice.
        QVERIFY(cloud->requestsTo("/api/feedback").isEmpty());
    }

    // Whatever keeps the PC from taking it, the cloud gets the same body next.
    void pcDoesNotTakeItThenCloud_data() {
        QTest::addColumn<QString>("pcMode");
        QTest::newRow("ok false") << "okfalse";
        // From the PC, a 200 without "ok" does not count as taken. The cloud is judged more
        // mildly: in cloudAnswers() an empty 200 is a success.
        QTest::newRow("no ok") << "nook";
        QTest::newRow("refused 401") << "refused";
        QTest::newRow("unreachable") << "down";
        QTest::newRow("not paired") << "unpaired";
    }
    void pcDoesNotTakeItThenCloud() {
        QFETCH(QString, pcMode);
        if (pcMode == "okfalse") {
            pc->setReply("POST", "/api/feedback", FakePc::Reply::json({{"ok", false}}));
        } else if (pcMode == "nook") {
            pc->setReply("POST", "/api/feedback", FakePc::Reply::json({{"saved", true}}));
        } else if (pcMode == "refused") {
            pc->setReply("POST", "/api/feedback", FakePc::Reply::json({{"ok", false}}, 401));
        } else if (pcMode == "down") {
            pc->stop();
        }
        cloud->setReply("POST", "/api/feedback", okReply());
        makeStore(pcMode != "unpaired");
        // The PC's failure never reaches the user: the result is the cloud's, with the cloud's
        // text.
        const OrloAccountResult result = send("feature", "tg:@me", " more themes ");
        QCOMPARE(result.message, kCloudOk);
        QVERIFY(result.ok);

        if (pcMode == "unpaired") {
            QCOMPARE(pc->requests().size(), 0);
        } else if (pcMode != "down") {
            // The PC was really asked, and just once, before the cloud's turn. A stopped PC can
            // record nothing, so that mode is left out.
            QCOMPARE(pc->requestsTo("/api/feedback").size(), 1);
        }
        const QList<FakePc::Request> reqs = cloud->requestsTo("/api/feedback");
        QCOMPARE(reqs.size(), 1);
        const FakePc::Request &r = reqs.first();
        QCOMPARE(r.method, QByteArray("POST"));
        QVERIFY(!r.wasSealed);
        // The raw body is parsed here, which proves that what went over the wire was plain JSON.
        QCOMPARE(
            QJsonDocument::fromJson(r.body).object(),
            (QJsonObject{
                {"topic", "feature"}, {"contact", "tg:@me"}, {"message", "more themes"}, {"lang", "en"}}));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        // Nothing that names the phone, its pairing or its account.
        for (auto it = r.headers.cbegin(); it != r.headers.cend(); ++it) {
            // This works on header names kept in lower case. The token header the PC receives
            // would show up as "x-orlo-token" and fail the test.
            QVERIFY2(!it.key().startsWith("x-"), it.key().constData());
            QVERIFY(it.key() != "authorization" && it.key() != "cookie");
        }
    }

    void cloudAnswers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        // For the cloud a 2xx status is enough unless the body says ok false, so an empty or
        // unreadable body is still a success.
        QTest::newRow("200 empty body") << 200 << QByteArray() << true << kCloudOk;
        QTest::newRow("200 not JSON") << 200 << QByteArray("thanks") << true << kCloudOk;
        QTest::newRow("200 ok true") << 200 << QByteArray(R"({"ok":true})") << true << kCloudOk;
        QTest::newRow("200 ok false with error")
            << 200 << QByteArray(R"({"ok":false,"error":"rate limited"})") << false << "rate limited";
        // With no usable error text the message is the bare word "error", both when the key is
        // missing and when it holds a number.
        QTest::newRow("200 ok false without error")
            << 200 << QByteArray(R"({"ok":false})") << false << "error";
        QTest::newRow("200 ok false, error not text")
            << 200 << QByteArray(R"({"ok":false,"error":5})") << false << "error";
        // Outside 2xx the body is not consulted: "boom" is not shown and the general text is used.
        QTest::newRow("500 with a body")
            << 500 << QByteArray(R"({"ok":false,"error":"boom"})") << false << kCouldNot;
        QTest::newRow("302 is not followed") << 302 << QByteArray() << false << kCouldNot;
    }
    void cloudAnswers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        FakePc::Reply reply = FakePc::Reply::raw(body, "application/json", status);
        if (status == 302) {
            // The target lies on the same fake, so a client that followed the redirect would leave
            // a request to "/elsewhere" behind.
            reply.headers.append({"Location", cloud->baseUrl().toUtf8() + "/elsewhere"});
        }
        cloud->setReply("POST", "/api/feedback", reply);
        makeStore(false);
        QCOMPARE(send("bug", "", "it crashed"), (OrloAccountResult{ok, text}));
        QVERIFY(cloud->requestsTo("/elsewhere").isEmpty());
    }

    void cloudTransportFailureSaysWhy() {
        cloud->stop();
        makeStore(false);
        const OrloAccountResult r = send("bug", "", "it crashed");
        QCOMPARE(r.ok, false);
        QVERIFY(!r.message.isEmpty());
        // Without any HTTP answer the user gets the cause of the failed connection, unlike a 500,
        // which gives the general text.
        QVERIFY(r.message != kCouldNot); // the system's own description
    }

    // An answer over the JSON limit, the PC's or the cloud's, is read no further than the limit and
    // counts as no answer, well-formed and saying "ok" as it is: the PC's sends the feedback on to the
    // cloud, the cloud's is a transport failure. Each is paced in small pieces, so that the count of
    // what left the fake shows where the phone closed the connection.
    void answersOverTheLimit_data() {
        QTest::addColumn<bool>("fromPc");
        QTest::addColumn<QString>("framing"); // "length" announces it, "chunked", or "close" ends it
        QTest::addColumn<qint64>("filler");   // blanks after the answer's object
        QTest::addColumn<bool>("taken");
        QTest::addColumn<qint64>("mostStreamed"); // filler bytes that may have left the fake
        const qint64 limit = kSmallLimit;
        // The limit is 65536 bytes, so the refused answers carry 262144 bytes of filler, far
        // enough above it that stopping early is clearly visible.
        const qint64 over = 4 * limit;
        for (const bool fromPc : {true, false}) {
            const char *who = fromPc ? "PC" : "cloud";
            for (const char *framing : {"length", "chunked", "close"}) {
                // 32768 blanks after the 11-byte object stay below the limit, so all of them must
                // be read whichever way the end is marked.
                QTest::addRow("%s, within the limit, %s", who, framing)
                    << fromPc << QString::fromLatin1(framing) << limit / 2 << true << limit / 2;
                // Refused on its head: at most the pieces on their way when the phone closed.
                const qint64 most = QByteArray(framing) == "length" ? limit / 4 : limit * 3 / 2;
                // An announced length can be refused before the body is read, so at most 16384
                // bytes may have left. With the other framings the phone has to count up to 65536
                // itself, and 98304 allows for pieces already on their way.
                QTest::addRow("%s, four times the limit, %s", who, framing)
                    << fromPc << QString::fromLatin1(framing) << over << false << most;
            }
        }
    }
    void answersOverTheLimit() {
        QFETCH(bool, fromPc);
        QFETCH(QString, framing);
        QFETCH(qint64, filler);
        QFETCH(bool, taken);
        QFETCH(qint64, mostStreamed);
        FakePc::Reply padded;
        FakePc::Reply::Stream stream;
        // A complete, successful object comes first and blanks are valid after it, so nothing but
        // the size can cause a refusal.
        stream.lead = R"({"ok":true})";
        stream.filler = ' ';
        stream.bytes = filler;
        // 262144 bytes in pieces of 4096 make 64 pieces, 5 ms apart. Sent all at once, they could
        // sit in the socket buffers before the phone's closing took effect, and the count would
        // say nothing.
        stream.pieceBytes = 4 * 1024;
        stream.everyMs = 5;
        // The announced length must include the object: 11 + 262144 = 262155. The value -1 stands
        // for no announcement, as in the chunked and close cases.
        stream.declaredLength = framing == QLatin1String("length") ? stream.lead.size() + filler : -1;
        stream.chunked = framing == QLatin1String("chunked");
        padded.stream = stream;
        FakePc &sender = fromPc ? *pc : *cloud;
        sender.setReply("POST", "/api/feedback", padded);
        // When the PC's answer is discarded the feedback goes on to the cloud, which needs a good
        // reply ready. In the cloud cases the padded reply is set on that very fake and must not
        // be replaced.
        if (fromPc) {
            cloud->setReply("POST", "/api/feedback", okReply());
        }
        makeStore(fromPc);
        OrloDownloadLimits limits;
        limits.jsonAnswerBytes = kSmallLimit;
        // The limits belong to the store, so they can be set only after makeStore() and must be in
        // place before sending.
        store().setDownloadLimits(limits);

        const OrloAccountResult result = send("bug", "", "it crashed");
        QVERIFY(!sender.requestsTo("/api/feedback").isEmpty());
        if (taken) {
            QCOMPARE(result, (OrloAccountResult{true, fromPc ? kPcOk : kCloudOk}));
            // All of the filler has left the fake, so the phone did not close the connection early
            // on an answer it accepts.
            QCOMPARE(sender.streamedBytes(), filler);
        } else if (fromPc) {
            // Not taken from the PC: the cloud had it next.
            QCOMPARE(result, (OrloAccountResult{true, kCloudOk}));
            QCOMPARE(cloud->requestsTo("/api/feedback").size(), 1);
        } else {
            // Told as what it was, not as the aborted reply's own "Operation canceled".
            QCOMPARE(result,
                     (OrloAccountResult{false, OrloI18n::t(QStringLiteral("feedback_answer_too_large"),
                                                           QStringLiteral("en"))}));
        }
        if (!taken) {
            // The wording alone would also fit a phone that read everything and then complained;
            // the byte count shows that it stopped. On failure the actual count is printed.
            QVERIFY2(sender.streamedBytes() <= mostStreamed,
                     qPrintable(QString::number(sender.streamedBytes())));
        }
    }

    // The cloud's answer over the limit is told in the user's language, in each language the program has.
    void answerTooLargeInEveryLanguage_data() {
        QTest::addColumn<QString>("lang");
        for (const char *lang : {"en", "vi", "fr", "de", "ja", "ko", "zh"}) {
            QTest::newRow(lang) << QString::fromLatin1(lang);
        }
    }
    void answerTooLargeInEveryLanguage() {
        QFETCH(QString, lang);
        env->prefs->setLangOverride(lang);
        // The body is 11 + 131072 bytes against a limit of 65536. Pacing is not needed, because
        // this test looks at the message and not at how much was sent.
        cloud->setReply(
            "POST", "/api/feedback",
            FakePc::Reply::raw(R"({"ok":true})" + QByteArray(2 * kSmallLimit, ' '), "application/json"));
        makeStore(false);
        OrloDownloadLimits limits;
        limits.jsonAnswerBytes = kSmallLimit;
        store().setDownloadLimits(limits);
        const QString english = QStringLiteral(
            "The feedback service's answer was too large to read, so Ovalin cannot tell whether your "
            "feedback arrived.");
        const QString expected = OrloI18n::t(QStringLiteral("feedback_answer_too_large"), lang);
        QCOMPARE(send("bug", "", "it crashed"), (OrloAccountResult{false, expected}));
        // This comparison works both ways: English must match the sentence exactly, and the other
        // six languages must differ from it. A missing translation that fell back to English would
        // fail here.
        QCOMPARE(expected == english, lang == QLatin1String("en"));
    }

    // Like the account requests, feedback goes only to an https origin (or a service on this machine).
    void cloudOnlyOverHttps() {
        AccountSettingsScope::setCloudBase(QStringLiteral("http://feedback.example.test"));
        // makeStore() would put the fake cloud's address back, so the store is created directly
        // and stays unpaired.
        env->make();
        // The general text shows that the address was refused beforehand. A connection that was
        // tried and failed would give the system's description, as in
        // cloudTransportFailureSaysWhy().
        QCOMPARE(send("bug", "", "it crashed"), (OrloAccountResult{false, kCouldNot}));
    }

    void vietnameseTexts_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("pcText");
        QTest::addColumn<QString>("cloudText");
        QTest::newRow("vi") << "vi" << QString::fromUtf8("Đã gửi góp ý thành công.")
                            << QString::fromUtf8("Cảm ơn bạn! Góp ý đã được gửi.");
        // These two success texts are English for French users, yet the "lang" sent with the
        // feedback is still "fr".
        QTest::newRow("fr stays English") << "fr" << kPcOk << kCloudOk;
    }
    void vietnameseTexts() {
        QFETCH(QString, lang);
        QFETCH(QString, pcText);
        QFETCH(QString, cloudText);
        env->prefs->setLangOverride(lang);
        // Queued replies are used in order, so the first send is taken by the PC and the second is
        // turned down and goes to the cloud. One store thus shows both texts.
        pc->queueReply("POST", "/api/feedback", okReply());
        pc->queueReply("POST", "/api/feedback", FakePc::Reply::json({{"ok", false}}));
        cloud->setReply("POST", "/api/feedback", okReply());
        makeStore(true);
        QCOMPARE(send("bug", "", "xin chào"), (OrloAccountResult{true, pcText}));
        QCOMPARE(send("bug", "", "xin chào"), (OrloAccountResult{true, cloudText}));
        // The first request the cloud sees comes from the second send, as the PC kept the first
        // one.
        QCOMPARE(cloud->requestsTo("/api/feedback").first().json().value("lang").toString(), lang);
    }
};

QTEST_GUILESS_MAIN(tst_OrloFeedback)
#include "tst_OrloFeedback.moc"
