// The scripted conversation behind ovalin-fake-pc: what a person trying the app sees must follow the
// paths and answer keys the app reads.

#include "FakePc.h"
#include "FakePcConversation.h"
#include "records/OrloCrypto.h"
#include "records/OrloQrPayload.h"

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>

#include <memory>

namespace {
// The default argument of call() repeats this value as a byte literal, so the two must be changed
// together or every request that relies on the default is refused.
const QString kToken = QStringLiteral("tok-42");
// One key serves both ends: tests hand it to the fake PC with setE2eeKey(), and call() encrypts
// with it. A test that set a different key would send bodies the PC cannot open.
const QString kKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");

// Bytes that are not a JSON object, including an empty body or an array, give an empty object
// here. A bad answer then shows up as a failed comparison on a missing value.
QJsonObject jsonOf(const QByteArray &bytes) {
    return QJsonDocument::fromJson(bytes).object();
}
} // namespace

// Each test drives the fake PC over real HTTP or WebSocket traffic and then checks the answer, the
// state held by m_conv, or both. Reading m_conv directly shows what was stored without trusting
// the endpoint under test.
class tst_FakePcConversation : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around every test function and around every data row, so
    // no messages, uploads or keys carry over from one to the next.
    void init();
    void cleanup();

    void pairingLinkReadsBack();
    void pingIsPlainAndNeedsNoToken();
    void wrongTokenIsRefused_data();
    void wrongTokenIsRefused();
    void stateCarriesMessagesAndSettings();
    void textGetsACannedReplyPushedOverTheSocket();
    void replyKeepsTheQuotedText();
    void emptyTextIsRefused();
    void uploadedPicturesAreKeptAndServed();
    void chunkedFileBecomesAMessage();
    void cancelStopsThePendingReply();
    void conversationOperations();
    void projectsPinsStarsUnreadAndRunning();
    void settingsAreKeptWithoutTheApiKey();
    void sealedTraffic();
    void phoneRegistry();

private:
    // A status of 0 means that no HTTP answer came in time, so a timeout fails any comparison with
    // a real code.
    struct Answer {
        int status = 0;
        QJsonObject body;
    };
    // The token defaults to the valid one. Passing an empty array leaves the token headers out
    // altogether, which is how the tests play a caller that has none.
    Answer call(const QByteArray &method, const QString &pathAndQuery, const QJsonObject &body = {},
                const QByteArray &token = "tok-42");

    // m_conv holds a raw pointer to this object, so the server has to outlive it. Members are
    // destroyed in reverse order of declaration, which keeps that true even without cleanup().
    std::unique_ptr<FakePc> m_pc;
    std::unique_ptr<FakePcConversation> m_conv;
    std::unique_ptr<QNetworkAccessManager> m_nam;
    // Qt Test uses one object for the whole run and init() does not touch this field, so a value
    // set in one test is still sent by the tests after it. Only phoneRegistry() sets it, and it is
    // the last slot to run.
    QByteArray m_deviceId; // sent as "X-Orlo-Device-Id" when set
};

void tst_FakePcConversation::init() {
    m_pc = std::make_unique<FakePc>();
    QVERIFY(m_pc->start());
    FakePcConversation::Options o;
    o.token = kToken;
    // The delay is short enough for a reply to arrive well within the waits below, yet it still
    // leaves the busy state as a separate step. cancelStopsThePendingReply() needs a longer one
    // and builds its own conversation.
    o.replyDelayMs = 50;
    m_conv = std::make_unique<FakePcConversation>(m_pc.get(), o);
    m_nam = std::make_unique<QNetworkAccessManager>();
}

void tst_FakePcConversation::cleanup() {
    // The order matters: the network manager goes first so that no request is left in flight, then
    // the conversation, which points at the server, and the server last.
    m_nam.reset();
    m_conv.reset();
    m_pc.reset();
}

// Sends one request and blocks until it is answered, hiding the encryption from the tests: with a
// key set on the PC the body is sealed on the way out and the answer opened on the way back.
tst_FakePcConversation::Answer tst_FakePcConversation::call(const QByteArray &method,
                                                            const QString &pathAndQuery,
                                                            const QJsonObject &body,
                                                            const QByteArray &token) {
    QNetworkRequest req(QUrl(m_pc->baseUrl() + pathAndQuery));
    if (!token.isEmpty()) {
        // The same token goes out under both header names. The upload helpers further down send
        // only the first one and are accepted.
        req.setRawHeader("X-Orlo-Token", token);
        req.setRawHeader("X-Pelto-Token", token);
    }
    if (!m_deviceId.isEmpty())
        req.setRawHeader("X-Orlo-Device-Id", m_deviceId);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json; charset=utf-8"));
    QByteArray payload;
    if (method == "POST") {
        // Whether to seal is read from the PC at the moment of the call, so a test switches to
        // sealed traffic just by calling setE2eeKey() first. If encryption fails, an empty object
        // is sent and the test fails on the answer.
        const QJsonObject sent =
            m_pc->e2eeKey().isEmpty() ? body : OrloCrypto::encryptJson(body, kKey).value_or(QJsonObject());
        payload = QJsonDocument(sent).toJson(QJsonDocument::Compact);
    }
    std::unique_ptr<QNetworkReply> reply(m_nam->sendCustomRequest(req, method, payload));
    // qWaitFor keeps the event loop turning, without which the network manager could not deliver
    // the reply. After five seconds the call gives up and returns an Answer with status 0.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 5000))
        return {};
    Answer a;
    a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // openJson() is applied to every answer, so it has to pass plain bodies through as well: most
    // tests set no key, and the 401 answer is plain even when one is set.
    a.body = m_pc->openJson(jsonOf(reply->readAll()));
    return a;
}

void tst_FakePcConversation::pairingLinkReadsBack() {
    // The key is set after init() has already built the conversation, so the link must pick up the
    // key the server has when pairingLink() is called, not one remembered from construction.
    m_pc->setE2eeKey(kKey.toLatin1());
    // This is host and port only, while baseUrl() is a full address. The comparison of lan below
    // therefore also checks that the scheme is filled in somewhere between building and parsing
    // the link.
    const QString base = QStringLiteral("127.0.0.1:%1").arg(m_pc->port());
    const QString link = m_conv->pairingLink(base);
    QVERIFY(link.startsWith(QStringLiteral("ovalin://pair?")));
    const auto payload = OrloQrPayload::parse(link);
    QVERIFY(payload.has_value());
    QCOMPARE(payload->lan, m_pc->baseUrl());
    QCOMPARE(payload->tok, kToken);
    QCOMPARE(payload->ek, kKey); // "+", "/" and "=" survive the link
    QCOMPARE(payload->pcId, QStringLiteral("fake-pc-1"));
    QCOMPARE(payload->name, QStringLiteral("Fake PC"));
}

void tst_FakePcConversation::pingIsPlainAndNeedsNoToken() {
    m_pc->setE2eeKey(kKey.toLatin1());
    // The request is built by hand because call() would add a token and open a sealed answer,
    // which would hide exactly the two things this test is about.
    QNetworkRequest req(QUrl(m_pc->baseUrl() + QStringLiteral("/api/ping")));
    std::unique_ptr<QNetworkReply> reply(m_nam->get(req));
    QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 5000));
    const QJsonObject o = jsonOf(reply->readAll());
    QCOMPARE(o.value(QStringLiteral("ok")), QJsonValue(true));
    QCOMPARE(o.value(QStringLiteral("lan_url")).toString(), m_pc->baseUrl());
    // The field may be missing or a plain flag. A string or an object under this name would fail
    // the test.
    QVERIFY(!o.contains(QStringLiteral("e2ee")) || o.value(QStringLiteral("e2ee")).isBool());
}

// The empty row makes call() leave the token headers out, while the second row differs from the
// valid token in its last digit only, so a check of the length or the beginning would not be
// enough.
void tst_FakePcConversation::wrongTokenIsRefused_data() {
    QTest::addColumn<QByteArray>("token");
    QTest::newRow("none") << QByteArray();
    QTest::newRow("wrong") << QByteArray("tok-41");
}

void tst_FakePcConversation::wrongTokenIsRefused() {
    QFETCH(QByteArray, token);
    // With a key set, an ordinary answer would be sealed, so the refusal has to be told apart from
    // it: a phone without the right token gets a body it can read without the key.
    m_pc->setE2eeKey(kKey.toLatin1());
    const Answer a = call("GET", QStringLiteral("/api/orlo/state"), {}, token);
    QCOMPARE(a.status, 401);
    QCOMPARE(a.body.value(QStringLiteral("ok")), QJsonValue(false)); // plain, not sealed

    QWebSocket ws;
    // In Qt 5 error is the name of both a getter and a signal, so the overload has to be picked by
    // its argument type. The spy is attached before open() so that an early failure is not missed.
    QSignalSpy errors(&ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
    // For the row without a token the address ends in "?token=", so the socket is tried with an
    // empty value where the HTTP request had no header at all.
    ws.open(QUrl(m_pc->wsUrl() + QStringLiteral("?token=") + QString::fromLatin1(token)));
    QVERIFY(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 5000));
    QCOMPARE(m_pc->wsClientCount(), 0);
}

void tst_FakePcConversation::stateCarriesMessagesAndSettings() {
    const Answer a = call("GET", QStringLiteral("/api/orlo/state"));
    QCOMPARE(a.status, 200);
    const QJsonObject s = a.body;
    QCOMPARE(s.value(QStringLiteral("active_cid")).toString(), QStringLiteral("c1"));
    QCOMPARE(s.value(QStringLiteral("state")).toString(), QStringLiteral("idle"));
    QCOMPARE(s.value(QStringLiteral("busy")), QJsonValue(false));
    const QJsonArray messages = s.value(QStringLiteral("messages")).toArray();
    // The conversation starts with two seeded messages, the user's first. Other tests count from
    // this number, so changing the seed means changing their expected sizes too.
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages.at(0).toObject().value(QStringLiteral("role")).toString(), QStringLiteral("user"));
    // Ids must rise with the order of the messages, not merely differ.
    QVERIFY(messages.at(1).toObject().value(QStringLiteral("id")).toInt() >
            messages.at(0).toObject().value(QStringLiteral("id")).toInt());
    QVERIFY(s.value(QStringLiteral("auto_speak")).isBool());
    QCOMPARE(s.value(QStringLiteral("pinned_cids")).toArray(), QJsonArray{"c2"});

    // With a cid in the query the answer describes that conversation, and its active_cid names the
    // one asked for, where the request without a query gave c1.
    const Answer other = call("GET", QStringLiteral("/api/orlo/state?cid=c2"));
    QCOMPARE(other.body.value(QStringLiteral("active_cid")).toString(), QStringLiteral("c2"));
    QCOMPARE(other.body.value(QStringLiteral("active_title")).toString(), QStringLiteral("Weekend plans"));
}

void tst_FakePcConversation::textGetsACannedReplyPushedOverTheSocket() {
    // The socket has to be connected before the text is posted. Otherwise the first push, the one
    // with the busy state, could go out with nobody listening and the frame count would never be
    // right.
    QWebSocket ws;
    QSignalSpy frames(&ws, &QWebSocket::textMessageReceived);
    ws.open(QUrl(m_pc->wsUrl() + QStringLiteral("?token=") + kToken));
    QVERIFY(m_pc->waitForWsClient());

    const Answer a = call("POST", QStringLiteral("/api/orlo/text"),
                          {{"text", "show me a table"}, {"cid", "c1"}, {"lang", "en"}});
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body.value(QStringLiteral("ok")), QJsonValue(true));

    // First push: the user's message, busy; then the reply, idle again.
    QTRY_VERIFY(frames.size() >= 2);
    // Each spy entry is the argument list of one signal, so at(0).at(0) is the text of the first
    // frame. The conversation state sits one level down, under "state".
    const QJsonObject first =
        jsonOf(frames.at(0).at(0).toString().toUtf8()).value(QStringLiteral("state")).toObject();
    QCOMPARE(first.value(QStringLiteral("busy")), QJsonValue(true));
    QCOMPARE(
        first.value(QStringLiteral("messages")).toArray().last().toObject().value(QStringLiteral("text")),
        QJsonValue("show me a table"));
    // The last frame is taken, not the second, so extra pushes in between do no harm. What counts
    // is that the sequence ends idle with the reply in place.
    const QJsonObject last =
        jsonOf(frames.last().at(0).toString().toUtf8()).value(QStringLiteral("state")).toObject();
    QCOMPARE(last.value(QStringLiteral("busy")), QJsonValue(false));
    const QJsonObject reply = last.value(QStringLiteral("messages")).toArray().last().toObject();
    QCOMPARE(reply.value(QStringLiteral("role")).toString(), QStringLiteral("orlo"));
    // The prompt asked for a table, and this is the separator row of a Markdown table, so the
    // reply gives the app's table rendering something to show.
    QVERIFY(reply.value(QStringLiteral("text")).toString().contains(QStringLiteral("|---|")));
    QCOMPARE(m_conv->pendingReplies(), 0);

    // An unknown conversation id becomes a new conversation.
    QCOMPARE(call("POST", QStringLiteral("/api/orlo/text"), {{"text", "hi"}, {"cid", "default"}}).status,
             200);
    bool listed = false;
    for (const QJsonValue &c : m_conv->conversationList())
        listed = listed || c.toObject().value(QStringLiteral("cid")).toString() == QLatin1String("default");
    QVERIFY(listed);
}

void tst_FakePcConversation::replyKeepsTheQuotedText() {
    QCOMPARE(
        call("POST", QStringLiteral("/api/orlo/text"),
             {{"text", "and tomorrow?"}, {"cid", "c1"}, {"reply_to_id", 3}, {"reply_to_text", " Sunny "}})
            .status,
        200);
    // A second message without a quote shows that the field belongs to one message and does not
    // stick to the conversation.
    QCOMPARE(call("POST", QStringLiteral("/api/orlo/text"), {{"text", "no quote"}, {"cid", "c1"}}).status,
             200);
    const QJsonArray messages =
        m_conv->stateFor(QStringLiteral("c1")).value(QStringLiteral("messages")).toArray();
    QJsonObject quoted;
    QJsonObject plain;
    // The messages are looked up by text and not by position, because canned replies may already
    // have been added between or after them.
    for (const QJsonValue &v : messages) {
        const QJsonObject m = v.toObject();
        if (m.value(QStringLiteral("text")).toString() == QLatin1String("and tomorrow?"))
            quoted = m;
        if (m.value(QStringLiteral("text")).toString() == QLatin1String("no quote"))
            plain = m;
    }
    QCOMPARE(quoted.value(QStringLiteral("role")).toString(), QStringLiteral("user"));
    // The quote was sent as " Sunny " and is stored trimmed.
    QCOMPARE(quoted.value(QStringLiteral("reply_to_text")).toString(), QStringLiteral("Sunny"));
    // Without this check the next one would pass even if the message had been lost, since an empty
    // object contains no key at all.
    QVERIFY(!plain.isEmpty());
    QVERIFY(!plain.contains(QStringLiteral("reply_to_text")));
}

void tst_FakePcConversation::emptyTextIsRefused() {
    // Blanks alone count as empty. The second request covers a value of the wrong type: the number
    // 5 is refused and not turned into the text "5".
    QCOMPARE(call("POST", QStringLiteral("/api/orlo/text"), {{"text", "   "}, {"cid", "c1"}}).status, 400);
    QCOMPARE(call("POST", QStringLiteral("/api/orlo/text"), {{"text", 5}}).status, 400);
    // Still the two seeded messages, so a refused text leaves no trace in the conversation.
    QCOMPARE(m_conv->stateFor(QStringLiteral("c1")).value(QStringLiteral("messages")).toArray().size(), 2);
}

void tst_FakePcConversation::uploadedPicturesAreKeptAndServed() {
    // A picture is posted as its raw bytes, as the app sends it; anything else is refused.
    const auto post = [this](const QByteArray &bytes) {
        QNetworkRequest req(QUrl(m_pc->baseUrl() + QStringLiteral("/api/orlo/image")));
        req.setRawHeader("X-Orlo-Token", kToken.toUtf8());
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("image/png"));
        std::unique_ptr<QNetworkReply> reply(m_nam->post(req, bytes));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 5000))
            return Answer{};
        return Answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                      jsonOf(reply->readAll())};
    };
    // The picture is drawn in memory, so the test depends on no file on disk and knows the exact
    // bytes it sent.
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");

    const Answer stored = post(png);
    QCOMPARE(stored.status, 200);
    const QString id = stored.body.value(QStringLiteral("id")).toString();
    QVERIFY(!id.isEmpty());
    // The comparison is byte for byte: the upload must be kept as sent, not decoded and encoded
    // again.
    QCOMPARE(m_conv->imageBytes(id), png);
    QCOMPARE(post(QByteArray("not a picture")).status, 400);
    QCOMPARE(post(QByteArray()).status, 400);
}

void tst_FakePcConversation::chunkedFileBecomesAMessage() {
    // The position of a chunk travels in the query and only its bytes in the body, so call(),
    // which posts JSON, cannot be used. A timeout returns 0 and fails the comparison with the
    // expected status.
    const auto chunk = [this](const QString &id, qint64 idx, qint64 offset, const QByteArray &bytes) {
        QNetworkRequest req(
            QUrl(m_pc->baseUrl() + QStringLiteral("/api/orlo/file/chunk?upload_id=%1&idx=%2&offset=%3")
                                       .arg(id)
                                       .arg(idx)
                                       .arg(offset)));
        req.setRawHeader("X-Orlo-Token", kToken.toUtf8());
        req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
        std::unique_ptr<QNetworkReply> reply(m_nam->post(req, bytes));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 5000))
            return 0;
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    };
    // The announced size of 10 is the limit for the chunks below: six bytes at offset 0 and four
    // at offset 6 fill it exactly. The text given here becomes the text of the finished message.
    const QJsonObject init{{"filename", "notes.txt"},
                           {"mime", "text/plain"},
                           {"total_bytes", 10},
                           {"text", "my notes"},
                           {"cid", "c1"}};
    const Answer started = call("POST", QStringLiteral("/api/orlo/file/init"), init);
    QCOMPARE(started.status, 200);
    const QString id = started.body.value(QStringLiteral("upload_id")).toString();
    QVERIFY(!id.isEmpty());
    // Chunks may arrive out of order; a chunk past the announced size is refused.
    QCOMPARE(chunk(id, 1, 6, "6789"), 200);
    // Offset 8 plus 8 bytes would end at 16, past the announced 10.
    QCOMPARE(chunk(id, 2, 8, "overflow"), 400);
    // Completing with a hole is refused and forgets the upload.
    const Answer early =
        call("POST", QStringLiteral("/api/orlo/file/complete"), {{"upload_id", id}, {"cid", "c1"}});
    // Only bytes 6 to 9 have arrived, so 0 to 5 are the hole.
    QCOMPARE(early.status, 400);

    // The upload is started afresh and gets its own id, since the first one can no longer be
    // completed. This time both chunks arrive, the later one first.
    const QString again =
        call("POST", QStringLiteral("/api/orlo/file/init"), init).body.value("upload_id").toString();
    QCOMPARE(chunk(again, 1, 6, "6789"), 200);
    QCOMPARE(chunk(again, 0, 0, "012345"), 200);
    QCOMPARE(
        call("POST", QStringLiteral("/api/orlo/file/complete"), {{"upload_id", again}, {"cid", "c1"}}).status,
        200);
    const QJsonArray messages =
        m_conv->stateFor(QStringLiteral("c1")).value(QStringLiteral("messages")).toArray();
    const QJsonObject mine = messages.last().toObject();
    QCOMPARE(mine.value(QStringLiteral("text")).toString(), QStringLiteral("my notes"));
    const QJsonObject file = mine.value(QStringLiteral("files")).toArray().first().toObject();
    QCOMPARE(file.value(QStringLiteral("name")).toString(), QStringLiteral("notes.txt"));
    // "6789" came before "012345", so the right content proves that chunks are placed by offset
    // and not in order of arrival.
    QCOMPARE(m_conv->fileBytes(file.value(QStringLiteral("id")).toString()), QByteArray("0123456789"));

    // Too large for the fake PC: the limit answer the app turns into its limit text.
    QJsonObject huge = init;
    // The cast comes before the shift because shifting a plain int by 40 is undefined. The result
    // is 1,099,511,627,776 bytes, refused from the announcement alone before any chunk is sent.
    huge.insert(QStringLiteral("total_bytes"), qint64(1) << 40);
    const Answer refused = call("POST", QStringLiteral("/api/orlo/file/init"), huge);
    QCOMPARE(refused.status, 413);
    QVERIFY(refused.body.value(QStringLiteral("file_limit_exceeded")).toBool());
}

void tst_FakePcConversation::cancelStopsThePendingReply() {
    // A slower assistant, so the cancel surely lands before the reply even on a loaded machine.
    m_conv.reset();
    // The old conversation is destroyed first. Assigning straight over it would build the new one
    // while the old was still attached to the same server.
    FakePcConversation::Options o;
    o.token = kToken;
    o.replyDelayMs = 1500;
    m_conv = std::make_unique<FakePcConversation>(m_pc.get(), o);

    QCOMPARE(call("POST", QStringLiteral("/api/orlo/text"), {{"text", "hello"}, {"cid", "c1"}}).status, 200);
    QCOMPARE(m_conv->pendingReplies(), 1);
    QCOMPARE(call("POST", QStringLiteral("/api/orlo/cancel"), {{"cid", "c1"}, {"scope", "all"}}).status, 200);
    QCOMPARE(m_conv->pendingReplies(), 0);
    // The wait is longer than the reply delay of 1500 ms, so a timer that had survived the cancel
    // would have fired by now and added a fourth message.
    QTest::qWait(1800);
    const QJsonObject s = m_conv->stateFor(QStringLiteral("c1"));
    QCOMPARE(s.value(QStringLiteral("messages")).toArray().size(), 3); // the user's message, no reply
    QCOMPARE(s.value(QStringLiteral("busy")), QJsonValue(false));
}

void tst_FakePcConversation::projectsPinsStarsUnreadAndRunning() {
    m_conv->seedProjects();
    // The map finds a conversation by its id, while the list keeps the order in which the PC sent
    // them, which a hash would lose.
    QHash<QString, QJsonObject> byCid;
    QStringList order;
    for (const QJsonValue &v : call("GET", QStringLiteral("/api/orlo/conversations"))
                                   .body.value(QStringLiteral("conversations"))
                                   .toArray()) {
        byCid.insert(v[QStringLiteral("cid")].toString(), v.toObject());
        order << v[QStringLiteral("cid")].toString();
    }
    QCOMPARE(byCid.size(), 7);                     // the two plain ones and five more
    QCOMPARE(order.first(), QStringLiteral("c1")); // newest first
    QCOMPARE(byCid["p1"]["workspace"].toString(), QStringLiteral("ovalin-core"));
    QCOMPARE(byCid["p1"]["project_id"].toString(), QStringLiteral("proj-core"));
    QCOMPARE(byCid["p1"]["pinned"], QJsonValue(true));
    QCOMPARE(byCid["p2"]["running"], QJsonValue(true));
    QCOMPARE(byCid["p2"]["run_state"].toString(), QStringLiteral("running"));
    QCOMPARE(byCid["p2"]["starred"], QJsonValue(true));
    QCOMPARE(byCid["p3"]["unread"].toInt(), 3);
    // A conversation without a project has an empty workspace, yet it still carries a preview for
    // the list.
    QCOMPARE(byCid["p4"]["workspace"].toString(), QString());
    QVERIFY(!byCid["p4"]["preview"].toString().isEmpty());

    // Changing a seeded conversation keeps its messages; opening one reads it.
    m_conv->putConversation({"p3", "Landing page", "website", "proj-web", false, false, true, 5, 0, {}});
    // The seed above is filled in by position, so reordering the fields of its type would quietly
    // change what this test sets. Its only true flag is the one that shows up as running below.
    QCOMPARE(m_conv->stateFor(QStringLiteral("p3"))["messages"].toArray().size(), 2);
    QCOMPARE(call("POST", QStringLiteral("/api/orlo/conversations/select"), {{"cid", "p3"}}).status, 200);
    for (const QJsonValue &v : call("GET", QStringLiteral("/api/orlo/conversations"))
                                   .body.value(QStringLiteral("conversations"))
                                   .toArray()) {
        if (v[QStringLiteral("cid")].toString() == QLatin1String("p3")) {
            QCOMPARE(v[QStringLiteral("title")].toString(), QStringLiteral("Landing page"));
            QCOMPARE(v[QStringLiteral("unread")].toInt(), 0);
            QCOMPARE(v[QStringLiteral("running")], QJsonValue(true));
        }
    }
}

void tst_FakePcConversation::conversationOperations() {
    const Answer created = call("POST", QStringLiteral("/api/orlo/conversations/new"), {{"title", "Trip"}});
    const QString cid = created.body.value(QStringLiteral("active_cid")).toString();
    QVERIFY(!cid.isEmpty());
    QCOMPARE(created.body.value(QStringLiteral("conversation")).toObject().value(QStringLiteral("title")),
             QJsonValue("Trip"));
    // Creating a conversation also makes it the active one, with no select needed.
    QCOMPARE(m_conv->activeCid(), cid);

    const Answer pinned = call("POST", QStringLiteral("/api/orlo/conversations/pin"), {{"cid", cid}});
    QVERIFY(pinned.body.value(QStringLiteral("pinned_cids")).toArray().contains(QJsonValue(cid)));
    QCOMPARE(
        call("POST", QStringLiteral("/api/orlo/conversations/rename"), {{"cid", cid}, {"title", "Trip 2"}})
            .status,
        200);
    QCOMPARE(call("POST", QStringLiteral("/api/orlo/conversations/star"), {{"cid", cid}, {"starred", true}})
                 .status,
             200);
    // Moving away from the new conversation makes the later check of active_cid in the list
    // meaningful, and shows that pinning, renaming and starring need no active conversation.
    QCOMPARE(call("POST", QStringLiteral("/api/orlo/conversations/select"), {{"cid", "c2"}}).status, 200);
    QCOMPARE(m_conv->activeCid(), QStringLiteral("c2"));
    // Selecting an unknown id is an error, unlike sending a text to one, which creates the
    // conversation.
    QCOMPARE(call("POST", QStringLiteral("/api/orlo/conversations/select"), {{"cid", "nope"}}).status, 404);

    Answer list = call("GET", QStringLiteral("/api/orlo/conversations"));
    QCOMPARE(list.body.value(QStringLiteral("active_cid")).toString(), QStringLiteral("c2"));
    QJsonObject mine;
    for (const QJsonValue &v : list.body.value(QStringLiteral("conversations")).toArray()) {
        if (v.toObject().value(QStringLiteral("cid")).toString() == cid)
            mine = v.toObject();
    }
    // Title, star and pin are checked together at the end, so an operation that wiped the result
    // of an earlier one would be caught.
    QCOMPARE(mine.value(QStringLiteral("title")).toString(), QStringLiteral("Trip 2"));
    QCOMPARE(mine.value(QStringLiteral("starred")), QJsonValue(true));
    QCOMPARE(mine.value(QStringLiteral("pinned")), QJsonValue(true));

    QCOMPARE(
        call("POST", QStringLiteral("/api/orlo/conversations/archive"), {{"cid", cid}, {"archived", true}})
            .status,
        200);
    list = call("GET", QStringLiteral("/api/orlo/conversations"));
    // There were three, c1, c2 and the new one, and archiving takes one out of the list. Deleting
    // c1 then leaves only c2.
    QCOMPARE(list.body.value(QStringLiteral("conversations")).toArray().size(), 2);
    QCOMPARE(call("POST", QStringLiteral("/api/orlo/conversations/delete"), {{"cid", "c1"}}).status, 200);
    list = call("GET", QStringLiteral("/api/orlo/conversations"));
    QCOMPARE(list.body.value(QStringLiteral("conversations")).toArray().size(), 1);
}

void tst_FakePcConversation::settingsAreKeptWithoutTheApiKey() {
    const Answer a =
        call("POST", QStringLiteral("/api/orlo/settings"),
             {{"auto_speak", true}, {"ui_theme", "Dark"}, {"orlo_api_key", "sk-secret"}, {"lang", "fr"}});
    QCOMPARE(a.body.value(QStringLiteral("ok")), QJsonValue(true));
    // The answer says only that a key is set and does not have to repeat it.
    QCOMPARE(a.body.value(QStringLiteral("orlo_api_key_set")), QJsonValue(true));
    const QJsonObject s = call("GET", QStringLiteral("/api/orlo/settings")).body;
    // The settings are read back with a second request, so this checks what was kept and not just
    // an echo of the first answer.
    QCOMPARE(s.value(QStringLiteral("auto_speak")), QJsonValue(true));
    QCOMPARE(s.value(QStringLiteral("ui_theme")).toString(),
             QStringLiteral("system")); // unknown word ignored
    QCOMPARE(s.value(QStringLiteral("lang")).toString(), QStringLiteral("fr"));
    // The whole serialised state is searched for the value, so it would be found under any field
    // name and at any depth.
    QVERIFY(!QJsonDocument(m_conv->stateFor(QStringLiteral("c1"))).toJson().contains("sk-secret"));
}

void tst_FakePcConversation::sealedTraffic() {
    m_pc->setE2eeKey(kKey.toLatin1());
    const Answer a =
        call("POST", QStringLiteral("/api/orlo/text"), {{"text", "sealed hello"}, {"cid", "c1"}});
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body.value(QStringLiteral("ok")), QJsonValue(true)); // opened by the helper
    // Without this check the test would also pass if everything had travelled in plain form,
    // because call() treats both kinds alike.
    QVERIFY(m_pc->requests().last().wasSealed);
    // The PC's canned reply may already follow it: the message is the last one the user sent.
    const QJsonArray messages =
        m_conv->stateFor(QStringLiteral("c1")).value(QStringLiteral("messages")).toArray();
    // The seeded conversation already holds a user message, so the loop keeps overwriting and ends
    // with the newest instead of stopping at the first.
    QString lastOfUser;
    for (const QJsonValue &v : messages) {
        if (v.toObject().value(QStringLiteral("role")).toString() == QLatin1String("user")) {
            lastOfUser = v.toObject().value(QStringLiteral("text")).toString();
        }
    }
    QCOMPARE(lastOfUser, QStringLiteral("sealed hello"));
}

// The tests need an event loop for the network but no window, so a core application is enough and
// they can run on a machine without a display.
QTEST_GUILESS_MAIN(tst_FakePcConversation)
// The phones the PC knows: registered (again) as the app does after pairing and from the security
// card, listed, locked for the asking phone only, revoked; bad bodies refused as the PC refuses them.
void tst_FakePcConversation::phoneRegistry() {
    // The tablet is added before the phone registers, which puts it at index 0 of the list and the
    // phone at index 1. The checks below rely on these positions.
    FakePcConversation::DeviceSeed tablet;
    tablet.id = QStringLiteral("tablet-1");
    tablet.name = QStringLiteral("Tablet");
    tablet.platform = QStringLiteral("android");
    m_conv->putDevice(tablet);

    // The header says which phone is asking, while device_id in a body says which phone the
    // request is about. The two differ in the later part of this test.
    m_deviceId = "phone-1";
    const QJsonObject push{{"device_id", "phone-1"}, {"device_name", "My phone"}, {"platform", "ios"}};
    Answer a = call("POST", QStringLiteral("/api/devices/register"), push);
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body.value("ok"), QJsonValue(true));
    QCOMPARE(a.body.value("device_lock_enabled"), QJsonValue(false));
    QCOMPARE(a.body.value("paired_pc_id").toString(), QStringLiteral("fake-pc-1"));
    QCOMPARE(m_pc->requestsTo(QStringLiteral("/api/devices/register")).size(), 1);
    // The whole body is compared, so a field added or dropped on the way would be noticed too.
    QCOMPARE(m_pc->requestsTo(QStringLiteral("/api/devices/register")).constFirst().json(), push);

    // Locked from the security card; a later push without "locked" keeps the lock.
    QJsonObject lock = push;
    // The lock goes into a copy, which leaves push without the field for the next registration.
    lock.insert("locked", true);
    a = call("POST", QStringLiteral("/api/devices/register"), lock);
    QCOMPARE(a.body.value("device_lock_enabled"), QJsonValue(true));
    a = call("POST", QStringLiteral("/api/devices/register"), push);
    QCOMPARE(a.body.value("device_lock_enabled"), QJsonValue(true));

    a = call("GET", QStringLiteral("/api/devices"));
    QCOMPARE(a.status, 200);
    // This flag outside the list is the lock of the asking phone, while each entry in the list
    // carries its own.
    QCOMPARE(a.body.value("device_lock_enabled"), QJsonValue(true));
    QJsonArray phones = a.body.value("devices").toArray();
    QCOMPARE(phones.size(), 2);
    QCOMPARE(phones.at(0).toObject().value("device_id").toString(), QStringLiteral("tablet-1"));
    const QJsonObject mine = phones.at(1).toObject();
    QCOMPARE(mine.value("device_id").toString(), QStringLiteral("phone-1"));
    QCOMPARE(mine.value("device_name").toString(), QStringLiteral("My phone"));
    QCOMPARE(mine.value("platform").toString(), QStringLiteral("ios"));
    QCOMPARE(mine.value("locked"), QJsonValue(true));
    QCOMPARE(mine.value("revoked"), QJsonValue(false));
    // A missing time reads as 0 and fails here. The two times may be equal, as registering and
    // listing can fall within one tick of the clock.
    QVERIFY(mine.value("paired_at").toDouble() > 0);
    QVERIFY(mine.value("last_seen_at").toDouble() >= mine.value("paired_at").toDouble());

    // The state tells each phone its own lock.
    QCOMPARE(call("GET", QStringLiteral("/api/orlo/state")).body.value("device_lock_enabled"),
             QJsonValue(true));
    // Only the header changes, so the different answer must come from who is asking: the phone
    // stays locked while the tablet was never locked.
    m_deviceId = "tablet-1";
    QCOMPARE(call("GET", QStringLiteral("/api/orlo/state")).body.value("device_lock_enabled"),
             QJsonValue(false));

    // Refusals: no id, an unknown phone, a revoked phone registering again, no token.
    QCOMPARE(call("POST", QStringLiteral("/api/devices/register"), {{"device_name", "x"}}).status, 400);
    // An id that is not a string is a bad request, 400, while a well-formed id that nobody has
    // gives 404. In the line before, the tablet's header did not stand in for the missing
    // device_id.
    QCOMPARE(call("POST", QStringLiteral("/api/devices/revoke"), {{"device_id", 7}}).status, 400);
    a = call("POST", QStringLiteral("/api/devices/revoke"), {{"device_id", "nobody"}});
    QCOMPARE(a.status, 404);
    QCOMPARE(a.body.value("ok"), QJsonValue(false));
    a = call("POST", QStringLiteral("/api/devices/revoke"), {{"device_id", "phone-1"}});
    QCOMPARE(a.status, 200);
    QCOMPARE(a.body.value("ok"), QJsonValue(true));
    phones = m_conv->devices();
    // A revoked phone keeps its place in the list and is only marked, which is how the PC can
    // recognise it when it comes back.
    QCOMPARE(phones.at(1).toObject().value("revoked"), QJsonValue(true));
    // The header still names the tablet here, so the refusal goes by the device_id in the body.
    a = call("POST", QStringLiteral("/api/devices/register"), push);
    QCOMPARE(a.status, 403);
    QCOMPARE(a.body.value("error").toString(), QStringLiteral("device revoked"));
    // The same revoked phone now gets 401 and not 403, which shows that the token is checked
    // before the registry.
    QCOMPARE(call("POST", QStringLiteral("/api/devices/register"), push, QByteArray()).status, 401);
}

#include "tst_FakePcConversation.moc"
