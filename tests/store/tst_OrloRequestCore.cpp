// The HTTP client under the store's request core: reading answers, writing request heads, and one
// attempt per request against the fake PC and a raw scripted peer (kept connections, closes, drops,
// time-outs).

#include "FakePc.h"
#include "OrloStoreTestEnv.h"

#include "store/OrloHttpConnection.h"
#include "store/OrloHttpResponseParser.h"
#include "store/OrloRequestCore.h"

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace {

using State = OrloHttpResponseParser::State;
using Fields = QList<QPair<QByteArray, QByteArray>>;

// What the parser reports once the input is used up, copied out so that tests can compare it after
// the parser is gone.
struct Parsed {
    State state = State::NeedMore;
    int status = 0;
    QByteArray body;
    bool keepAlive = false;
};

// Feeds the bytes in pieces of the given size (0: all at once), then the close when asked.
Parsed parse(const QByteArray &bytes, qsizetype piece, bool closeAfter, bool head = false) {
    OrloHttpResponseParser p(head);
    State s = State::NeedMore;
    if (piece <= 0) {
        s = p.feed(bytes);
    } else {
        // Feeding goes on after the parser is done or has failed, and only the last state is kept.
        // So the parser must hold on to a failure, and it sees bytes that trail a complete answer
        // even when they arrive in a later piece. Empty input never enters the loop and stays at
        // NeedMore.
        for (qsizetype i = 0; i < bytes.size(); i += piece) {
            s = p.feed(bytes.mid(i, piece));
        }
    }
    if (closeAfter) {
        s = p.finish();
    }
    return Parsed{s, p.status(), p.body(), p.keepAlive()};
}

// A missing body and an empty one are different things here, hence the optional. Tests that need
// header fields set them on the returned attempt.
OrloRequestCore::Attempt attemptTo(const QString &url, const QByteArray &method = "GET",
                                   std::optional<QByteArray> body = std::nullopt, int timeoutMs = 5000) {
    OrloRequestCore::Attempt a;
    a.method = method;
    a.url = QUrl(url);
    a.body = body;
    a.timeoutMs = timeoutMs;
    return a;
}

// Runs one attempt to its end while the event loop turns. The waiting limit of 20000 lies well
// above the default time-out of 5000, so an attempt normally ends by its own limit first.
OrloRequestCore::Answer sendOne(OrloRequestCore &core, OrloRequestCore::Attempt attempt) {
    const auto answer = awaitTask(core.send(std::move(attempt)), 20000);
    return answer.value_or(OrloRequestCore::Answer{});
}

// Hands each accepted connection to the peer as a socket of its own: plain, or TLS with the
// handshake started at once.
class PeerServer : public QTcpServer {
public:
    // Unset means plain TCP. It has to be set before listening starts, since it is looked at for
    // each incoming connection.
    std::optional<QSslConfiguration> tls;
    // Called for each accepted socket and must be set before the first connection arrives, because
    // calling an empty std::function throws.
    std::function<void(QTcpSocket *)> onSocket;

protected:
    // Replaces the default handling, which would queue a plain QTcpSocket as a pending connection.
    // Sockets reach their user only through the callback and are owned by the server as its
    // children.
    void incomingConnection(qintptr descriptor) override {
        QTcpSocket *socket = nullptr;
        if (tls) {
            auto *ssl = new QSslSocket(this);
            ssl->setSslConfiguration(*tls);
            socket = ssl;
        } else {
            socket = new QTcpSocket(this);
        }
        // A socket that cannot take over the descriptor is dropped without the callback, so it is
        // not counted as a connection.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // The callback comes before the handshake starts, so the reader is connected before any
        // decrypted data can arrive. A connection is therefore counted even when its handshake
        // fails later, which the TLS test builds on.
        onSocket(socket);
        if (tls) {
            static_cast<QSslSocket *>(socket)->startServerEncryption();
        }
    }
};

// A peer that answers every request with fixed bytes once it has read a request head, then
// optionally closes; over TLS when given a configuration.
class ScriptedPeer : public QObject {
public:
    // Read at the moment of answering, so a test may set or change it after start().
    QByteArray answer;
    bool closeAfter = true;
    int connections = 0;
    // Counts complete request heads, not connections. A client that gives up during the TLS
    // handshake raises connections but leaves this alone.
    int requests = 0;

    bool start(const std::optional<QSslConfiguration> &tls = std::nullopt) {
        server.tls = tls;
        // The configuration and the callback have to be in place before listen(), since a
        // connection may come in at any time after it.
        server.onSocket = [this](QTcpSocket *s) {
            ++connections;
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                // A head may arrive in several pieces, so each socket collects its own bytes until
                // the empty line ends the head.
                buffer[s] += s->readAll();
                if (!buffer[s].contains("\r\n\r\n")) {
                    return;
                }
                // Clearing the buffer lets the next request on the same connection start afresh.
                // The body is not waited for: bytes of it that arrive later just stand in front of
                // the next head, where they do not hinder the search for the empty line.
                buffer.remove(s);
                ++requests;
                s->write(answer);
                if (closeAfter) {
                    // disconnectFromHost() first sends what is still waiting to be written, so the
                    // answer goes out whole before the close.
                    s->disconnectFromHost();
                }
            });
        };
        // Port 0 lets the system choose a free one, so url() is only meaningful once this has
        // succeeded.
        return server.listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString &path) const {
        return QStringLiteral("%1://127.0.0.1:%2")
                   .arg(server.tls ? "https" : "http")
                   .arg(server.serverPort()) +
               path;
    }

private:
    PeerServer server;
    QHash<QTcpSocket *, QByteArray> buffer;
};

// A throw-away certificate for 127.0.0.1, made in memory.
std::optional<std::pair<QSslCertificate, QSslKey>> selfSignedForLoopback() {
    EVP_PKEY *pkey = EVP_EC_gen("P-256");
    X509 *x = X509_new();
    // Both free functions accept null, so it does not matter which of the two allocations failed.
    if (!pkey || !x) {
        EVP_PKEY_free(pkey);
        X509_free(x);
        return std::nullopt;
    }
    // The field counts from zero, so 2 stands for X.509 version 3, the version that allows
    // extensions such as the alternative name below.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // The start lies a minute in the past so that the certificate is already valid when it is
    // first used; it runs out after an hour.
    X509_gmtime_adj(X509_getm_notBefore(x), -60);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, pkey);
    // This pointer belongs to the certificate: the entry is added in place and the name must not
    // be freed here.
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer and subject are the same name, and the key below signs its own certificate. It can
    // thus serve as its own authority once a client adds it to the trusted ones.
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    // The tests connect by address, so the address itself is given as an alternative name for the
    // host check. The certificate takes a copy of the extension, which is why it is freed right
    // away.
    if (X509_EXTENSION *san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "IP:127.0.0.1")) {
        X509_add_ext(x, san, -1);
        X509_EXTENSION_free(san);
    }
    // Signing comes last because the signature covers all the fields set above; a later change
    // would make it invalid.
    X509_sign(x, pkey, EVP_sha256());
    // Runs the given writer on a memory BIO and returns what it wrote. The data pointer leads into
    // the BIO's own memory, so the bytes are copied into the QByteArray before the BIO is freed.
    auto pem = [](auto write) {
        BIO *bio = BIO_new(BIO_s_mem());
        write(bio);
        char *data = nullptr;
        const long len = BIO_get_mem_data(bio, &data);
        QByteArray out(data, len);
        BIO_free(bio);
        return out;
    };
    const QByteArray certPem = pem([x](BIO *b) { PEM_write_bio_X509(b, x); });
    // No cipher and no password, so the key is written unencrypted and QSslKey can read it without
    // a passphrase.
    const QByteArray keyPem =
        pem([pkey](BIO *b) { PEM_write_bio_PrivateKey(b, pkey, nullptr, nullptr, 0, nullptr, nullptr); });
    X509_free(x);
    EVP_PKEY_free(pkey);
    const QSslCertificate cert(certPem, QSsl::Pem);
    const QSslKey key(keyPem, QSsl::Ec, QSsl::Pem);
    // Qt reports PEM text it cannot read as a null object, not as an error, so both are checked
    // before they are handed out.
    if (cert.isNull() || key.isNull()) {
        return std::nullopt;
    }
    return std::make_pair(cert, key);
}

} // namespace

class TstOrloRequestCore : public QObject {
    Q_OBJECT

private slots:
    void readsAnswers_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("keepAlive");
        // The states are passed as int so that the test columns need no meta type for the enum.
        const int done = int(State::Done), failed = int(State::Failed), more = int(State::NeedMore);

        QTest::newRow("length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello") << false
                                << done << 200 << QByteArray("hello") << true;
        QTest::newRow("length, bare line ends") << QByteArray("HTTP/1.1 201 Created\nContent-Length: 2\n\nhi")
                                                << false << done << 201 << QByteArray("hi") << true;
        // A length of 0 completes the answer with its head; waiting for another byte or a close
        // would hang on a kept connection.
        QTest::newRow("empty body") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n") << false
                                    << done << 200 << QByteArray() << true;
        // The Connection field is a list of words in any letter case. Close wins over Keep-Alive
        // when both are present.
        QTest::newRow("connection close")
            << QByteArray("HTTP/1.1 200 OK\r\nConnection: Keep-Alive, Close\r\nContent-Length: 1\r\n\r\nx")
            << false << done << 200 << QByteArray("x") << false;
        // HTTP/1.0 closes by default, so without an explicit keep-alive the connection is not
        // reusable even though the body had a length.
        QTest::newRow("HTTP/1.0 without keep-alive")
            << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx") << false << done << 200
            << QByteArray("x") << false;
        QTest::newRow("HTTP/1.0 with keep-alive")
            << QByteArray("HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 1\r\n\r\nx") << false
            << done << 200 << QByteArray("x") << true;
        // Chunk sizes are hexadecimal: 4, 5 and E make 4 + 5 + 14 = 23 body bytes. The line breaks
        // inside the third chunk are data, while the extension after the semicolon and the trailer
        // field are read past and leave no trace in the body.
        QTest::newRow("chunked with extension and trailer")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "4;x=y\r\nWiki\r\n5\r\npedia\r\nE\r\n in\r\n\r\nchunks.\r\n0\r\nT: 1\r\n\r\n")
            << false << done << 200 << QByteArray("Wikipedia in\r\n\r\nchunks.") << true;
        QTest::newRow("chunked cut short")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                          "5\r\nab")
            << true << failed << 200 << QByteArray("ab") << false;
        QTest::newRow("bad chunk size")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n") << false << failed
            << 200 << QByteArray() << false;
        // With neither a length nor chunks the close marks the end, so the answer is complete only
        // after finish() and its connection cannot be kept.
        QTest::newRow("body runs to the close")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\nuntil the end") << true << done
            << 200 << QByteArray("until the end") << false;
        QTest::newRow("close before the whole length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort") << true << failed << 200
            << QByteArray("short") << false;
        // The same bytes as in the row before, but with the connection still open: five of ten
        // bytes mean waiting, not failure.
        QTest::newRow("not all there yet") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort")
                                           << false << more << 200 << QByteArray("short") << false;
        // The 1xx answers end at their empty line and are passed over, so status, fields and body
        // come from the 404 that follows.
        QTest::newRow("interim answers are skipped")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early\r\nLink: x\r\n\r\n"
                          "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\n{}")
            << false << done << 404 << QByteArray("{}") << true;
        // A 204 never has a body, so the stated length of 9 is ignored and the parser does not
        // wait for bytes that will not come.
        QTest::newRow("no content") << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 9\r\n\r\n")
                                    << false << done << 204 << QByteArray() << true;
        // The stated length takes only the x. The answer stands, but the extra y means the stream
        // can no longer be matched to requests, so the connection must not be reused.
        QTest::newRow("bytes after the answer")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nxy") << false << done << 200
            << QByteArray("x") << false;
        // Two lengths that disagree leave no way to tell where the body ends, so neither of them
        // is picked.
        QTest::newRow("conflicting lengths")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nxy") << false
            << failed << 200 << QByteArray() << false;
        QTest::newRow("negative length") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n")
                                         << false << failed << 200 << QByteArray() << false;
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << false << failed << 0
                                  << QByteArray() << false;
        QTest::newRow("bad status") << QByteArray("HTTP/1.1 2x0 OK\r\n\r\n") << false << failed << 0
                                    << QByteArray() << false;
        QTest::newRow("field without colon") << QByteArray("HTTP/1.1 200 OK\r\nBroken\r\n\r\n") << false
                                             << failed << 200 << QByteArray() << false;
        QTest::newRow("nothing before the close")
            << QByteArray() << true << failed << 0 << QByteArray() << false;
    }
    void readsAnswers() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, closeAfter);
        QFETCH(int, state);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, keepAlive);
        // Whole, and one byte at a time: the split must not matter.
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7)}) {
            const Parsed p = parse(bytes, piece, closeAfter);
            QCOMPARE(int(p.state), state);
            // For a failed answer the status and body columns are not compared, so their values in
            // those rows carry no promise. The keep-alive column is checked in all cases: a failed
            // answer must never leave a connection marked as reusable.
            if (p.state != State::Failed) {
                QCOMPARE(p.status, status);
                QCOMPARE(p.body, body);
            }
            QCOMPARE(p.keepAlive, keepAlive);
        }
    }

    // The length in an answer to HEAD tells what a GET would have returned. The parser has to know
    // the request was a HEAD, or it would wait for 100 bytes that never follow.
    void answerToHeadHasNoBody() {
        const Parsed p = parse("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n", 0, false, true);
        QCOMPARE(p.state, State::Done);
        QVERIFY(p.body.isEmpty());
        QVERIFY(p.keepAlive);
    }

    void bodyLimit_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body"); // fed after the head, in 7-byte pieces
        QTest::addColumn<bool>("close");
        QTest::addColumn<int>("stateAfterHead"); // State once the head alone is in
        QTest::addColumn<int>("fed");            // body bytes fed before the parser gave up (-1: all)
        QTest::addColumn<int>("end");            // final State
        const int more = int(State::NeedMore);
        const int done = int(State::Done);
        const int failed = int(State::Failed);
        const QByteArray hundred(100, 'x');
        QTest::newRow("length at the limit") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n")
                                             << hundred << false << more << -1 << done;
        QTest::newRow("length over: refused on the head")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 101\r\n\r\n") << QByteArray(101, 'x') << false
            << failed << 0 << failed;
        QTest::newRow("length of a terabyte")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n") << QByteArray(10, 'x')
            << false << failed << 0 << failed;
        // Hexadecimal 32 is 50, so the two chunks add up to exactly 100. The size lines and line
        // ends around them do not count towards the limit.
        QTest::newRow("chunked at the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            << QByteArray("32\r\n" + QByteArray(50, 'x') + "\r\n32\r\n" + QByteArray(50, 'x') +
                          "\r\n0\r\n\r\n")
            << false << more << -1 << done;
        // 50 + 51 = 101 is one too many. The first chunk takes 4 + 50 + 2 = 56 bytes and the next
        // size line ends at byte 60, so the ninth piece of 7, at 63 bytes, is the one refused,
        // before the second chunk has been taken in.
        QTest::newRow("chunked growing over")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            << QByteArray("32\r\n" + QByteArray(50, 'x') + "\r\n33\r\n" + QByteArray(51, 'x') +
                          "\r\n0\r\n\r\n")
            << false << more << 63 << failed;
        // The size is 16 to the power of 10, about a terabyte. The size line with its line end is
        // 13 bytes long, so the parser fails on the second piece, after 14 bytes, by the claim
        // alone.
        QTest::newRow("chunk claiming a terabyte")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")
            << QByteArray("10000000000\r\nxx") << false << more << 14 << failed;
        QTest::newRow("to the close at the limit")
            << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") << hundred << true << more << -1
            << done;
        // After 14 pieces there are 98 bytes and all is well; the fifteenth makes 105 and crosses
        // the limit. The close is never reported, as the parser has given up by then.
        QTest::newRow("to the close growing over")
            << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n") << QByteArray(300, 'x') << true
            << more << 105 << failed;
    }

    void bodyLimit() {
        // A limit of 100 body bytes: an answer that says it is larger fails on its head, before any of
        // its body is read; one that grows larger fails at the piece that crosses the limit.
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(bool, close);
        QFETCH(int, stateAfterHead);
        QFETCH(int, fed);
        QFETCH(int, end);
        OrloHttpResponseParser p;
        // The limit has to be set before the head is fed, because a stated length is judged as
        // soon as the head is complete.
        p.setMaxBodyBytes(100);
        State s = p.feed(head);
        QCOMPARE(int(s), stateAfterHead);
        int given = 0;
        // Feeding stops as soon as the parser needs no more, so given includes the piece that
        // decided the outcome.
        for (qsizetype i = 0; i < body.size() && s == State::NeedMore; i += 7) {
            const QByteArray piece = body.mid(i, 7);
            s = p.feed(piece);
            given += int(piece.size());
        }
        if (close && s == State::NeedMore) {
            s = p.finish();
        }
        QCOMPARE(int(s), end);
        // Each failing row here fails because of size, so the flag has to agree with the end state
        // in both directions.
        QCOMPARE(p.bodyTooLarge(), end == int(State::Failed));
        QCOMPARE(given, fed < 0 ? int(body.size()) : fed);
        // The limit also holds for what is stored: the piece that crosses it must not leave more
        // than 100 bytes behind.
        QVERIFY(p.body().size() <= 100);
        if (end == int(State::Done)) {
            QCOMPARE(p.body().size(), 100);
        }
    }

    // Two ways to an endless head: many ordinary fields, and one line that never ends. Each has to
    // fail without the empty line ever being seen, or a peer could make the parser collect bytes
    // forever.
    void oversizedHeadFails() {
        OrloHttpResponseParser p;
        QByteArray head = "HTTP/1.1 200 OK\r\n";
        const QByteArray field = "X-Fill: " + QByteArray(1000, 'a') + "\r\n";
        State s = p.feed(head);
        // Each field is 8 + 1000 + 2 = 1010 bytes, so the parser has to give up before some 80 kB
        // of head have gone in.
        for (int i = 0; i < 80 && s == State::NeedMore; ++i) {
            s = p.feed(field);
        }
        QCOMPARE(s, State::Failed);
        OrloHttpResponseParser line;
        QCOMPARE(line.feed("HTTP/1.1 200 OK\r\nX: " + QByteArray(20000, 'b')), State::Failed);
    }

    void writesRequestHeads_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<Fields>("headers");
        QTest::addColumn<std::optional<QByteArray>>("body");
        QTest::addColumn<std::optional<QByteArray>>("head");
        using H = Fields;
        // The escapes must reach the PC as written. Decoded, %26 would become an & that splits the
        // query, and %2B a plus sign that many servers read as a space. A GET without a body gets
        // no Content-Length.
        QTest::newRow("get with query")
            << "http://127.0.0.1:18788/api/orlo/state?cid=a%26b%2Bc" << QByteArray("GET")
            << H{{"Accept", "application/json"}} << std::optional<QByteArray>()
            << std::optional<QByteArray>(
                   "GET /api/orlo/state?cid=a%26b%2Bc HTTP/1.1\r\nHost: 127.0.0.1:18788\r\n"
                   "Accept: application/json\r\n\r\n");
        // Field names match in any letter case. The later accept replaces the value only, so the
        // first spelling and the first position remain. The length is worked out from the three
        // body bytes.
        QTest::newRow("post with body, later field replaces earlier in place")
            << "http://pc.local:18788/api/y" << QByteArray("POST")
            << H{{"Accept", "a"}, {"X-One", "1"}, {"accept", "b"}} << std::optional<QByteArray>("abc")
            << std::optional<QByteArray>("POST /api/y HTTP/1.1\r\nHost: pc.local:18788\r\nAccept: b\r\n"
                                         "X-One: 1\r\nContent-Length: 3\r\n\r\n");
        // The default port is left out of Host and an empty path becomes a slash. A POST without a
        // body still states a length of 0, so the server does not have to wonder whether one
        // follows.
        QTest::newRow("post without body, default port, no path")
            << "https://pc.example" << QByteArray("POST") << H{} << std::optional<QByteArray>()
            << std::optional<QByteArray>("POST / HTTP/1.1\r\nHost: pc.example\r\nContent-Length: 0\r\n\r\n");
        // The brackets of an IPv6 address stay in Host, because the colon before the port could
        // not be told from those of the address otherwise.
        QTest::newRow("IPv6 host") << "http://[::1]:8080/x" << QByteArray("DELETE") << H{}
                                   << std::optional<QByteArray>()
                                   << std::optional<QByteArray>(
                                          "DELETE /x HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n");
        // The carriage return and line feed are taken out of the value, which leaves one odd but
        // single field. A name with a space in it is left out, and so is a Content-Length from the
        // caller, since the length is set from the body alone.
        QTest::newRow("line breaks cannot add fields")
            << "http://h:1/p" << QByteArray("GET")
            << H{{"X-Conversation-Id", "c1\r\nX-Evil: 1"}, {"Bad Name", "v"}, {"Content-Length", "9"}}
            << std::optional<QByteArray>()
            << std::optional<QByteArray>(
                   "GET /p HTTP/1.1\r\nHost: h:1\r\nX-Conversation-Id: c1X-Evil: 1\r\n\r\n");
        // An address that is not HTTP yields no head at all, not an empty one, and so does a
        // method that is no single word.
        QTest::newRow("no http URL") << "ftp://h/p" << QByteArray("GET") << H{} << std::optional<QByteArray>()
                                     << std::optional<QByteArray>();
        QTest::newRow("bad method") << "http://h/p" << QByteArray("GE T") << H{}
                                    << std::optional<QByteArray>() << std::optional<QByteArray>();
    }
    void writesRequestHeads() {
        QFETCH(QString, url);
        QFETCH(QByteArray, method);
        QFETCH(Fields, headers);
        QFETCH(std::optional<QByteArray>, body);
        QFETCH(std::optional<QByteArray>, head);
        OrloRequestCore::Attempt a = attemptTo(url, method, body);
        a.headers = headers;
        QCOMPARE(OrloRequestCore::requestHead(a), head);
    }

    // Back-to-back requests share one kept connection; a connection the PC closed after its answer
    // is not used again, and the next request still gets through.
    void keptConnectionsAndClosedOnes() {
        FakePc pc;
        QVERIFY(pc.start());
        pc.setReply("POST", "/a", FakePc::Reply::json({{"ok", true}}));
        OrloRequestCore core;
        for (int i = 0; i < 3; ++i) {
            const auto answer = sendOne(core, attemptTo(pc.baseUrl() + "/a", "POST", QByteArray(1000, 'x')));
            QCOMPARE(answer.status, 200);
            QCOMPARE(answer.body, QByteArray(R"({"ok":true})"));
        }
        // Three requests in a row over one accepted connection: each answer was read exactly to
        // its end, so that the connection could be used again.
        QCOMPARE(pc.acceptedConnections(), 1);
        QCOMPARE(pc.requestsTo("/a").constLast().body, QByteArray(1000, 'x'));

        FakePc::Reply closing = FakePc::Reply::json({{"closing", true}});
        closing.closeAfter = true;
        // The queued reply serves one request and comes before the standing one set next. So the
        // first GET gets the closing answer and the second gets the other.
        pc.queueReply("GET", "/c", closing);
        pc.setReply("GET", "/c", FakePc::Reply::json({{"again", true}}));
        QCOMPARE(sendOne(core, attemptTo(pc.baseUrl() + "/c")).status, 200);
        const auto next = sendOne(core, attemptTo(pc.baseUrl() + "/c"));
        QCOMPARE(next.status, 200);
        QCOMPARE(next.body, QByteArray(R"({"again":true})"));
        const auto requests = pc.requestsTo("/c");
        QCOMPARE(requests.size(), 2);
        // The connection the PC closed after its first answer must not carry the second request.
        QVERIFY(requests[1].connection != requests[0].connection);
    }

    // A kept connection the PC has closed is not left open once requests go elsewhere.
    void staleConnectionsAreClosed() {
        FakePc first, second;
        QVERIFY(first.start());
        QVERIFY(second.start());
        first.setReply("GET", "/a", FakePc::Reply::json({{"ok", true}}));
        second.setReply("GET", "/a", FakePc::Reply::json({{"ok", true}}));
        OrloRequestCore core;
        QCOMPARE(sendOne(core, attemptTo(first.baseUrl() + "/a")).status, 200);
        // The connection objects are children of the core, so counting them shows how many it
        // holds, idle ones included.
        QCOMPARE(core.findChildren<OrloHttpConnection *>().size(), 1);
        first.stop();
        // Gives the event loop time to deliver the close to the idle connection before the next
        // request goes out.
        QTest::qWait(50);
        QCOMPARE(sendOne(core, attemptTo(second.baseUrl() + "/a")).status, 200);
        // Only the connection to the second PC may be left. The check is repeated for a while,
        // since the old object may be deleted in a later turn of the event loop.
        QTRY_COMPARE(core.findChildren<OrloHttpConnection *>().size(), 1);
    }

    // Several requests at once each get a connection of their own.
    void requestsInFlightTogether() {
        FakePc pc;
        QVERIFY(pc.start());
        FakePc::Reply held = FakePc::Reply::json({{"ok", true}});
        held.hold = true;
        pc.setReply("GET", "/h", held);
        OrloRequestCore core;
        std::optional<OrloRequestCore::Answer> answers[3];
        for (auto &slot : answers) {
            // The lambda captures nothing and takes what it needs as parameters. Those are copied
            // into the coroutine's frame, whereas captures would be gone with the temporary lambda
            // once the coroutine is suspended. The slots outlive the coroutines because the test
            // waits for all three answers.
            [](OrloRequestCore *c, QString url,
               std::optional<OrloRequestCore::Answer> *out) -> QCoro::Task<> {
                *out = co_await c->send(attemptTo(url));
            }(&core, pc.baseUrl() + "/h", &slot);
        }
        // None of the replies is released yet, so all three requests are open at the same time and
        // cannot have taken turns on one connection.
        QVERIFY(pc.waitForRequestCount("/h", 3));
        QCOMPARE(pc.acceptedConnections(), 3);
        pc.releaseHeld();
        QTRY_VERIFY(answers[0] && answers[1] && answers[2]);
        for (const auto &a : answers) {
            QCOMPARE(a->status, 200);
        }
    }

    // A peer that reads the request and drops the connection gets it once, and the attempt ends
    // without an answer; so does one that stays silent past the time-out.
    void droppedAndSilentPeersGetOneRequest() {
        FakePc pc;
        QVERIFY(pc.start());
        FakePc::Reply drop;
        drop.drop = true;
        pc.setReply("POST", "/d", drop);
        OrloRequestCore core;
        const auto dropped = sendOne(core, attemptTo(pc.baseUrl() + "/d", "POST", QByteArray("{}")));
        QVERIFY(!dropped.isHttp);
        // Leaves time for a second request to show up if the attempt were repeated. A POST may
        // have taken effect before the drop, so sending it again could do the work twice.
        QTest::qWait(200);
        QCOMPARE(pc.requestsTo("/d").size(), 1);

        FakePc::Reply silent = FakePc::Reply::json({{"late", true}});
        silent.hold = true;
        pc.setReply("POST", "/s", silent);
        // The reply is held back, so the 300 given here is what ends the attempt. The one request
        // counted below shows that a time-out does not cause a repeat either.
        const auto timedOut = sendOne(core, attemptTo(pc.baseUrl() + "/s", "POST", QByteArray("{}"), 300));
        QVERIFY(!timedOut.isHttp);
        QCOMPARE(pc.requestsTo("/s").size(), 1);
        pc.releaseHeld();

        // The overall limit ends an attempt whatever its own time-out.
        core.setResourceTimeoutMs(300);
        // The attempt would wait 5000 by itself, which leaves the overall limit of 300 to end it
        // first.
        const auto limited = sendOne(core, attemptTo(pc.baseUrl() + "/s", "POST", QByteArray("{}"), 5000));
        QVERIFY(!limited.isHttp);

        // Nobody listening: no answer either.
        QTcpServer probe;
        // Listening for a moment yields a port that was just free. Once it is closed again, a
        // connection to that port has nobody to accept it.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        QVERIFY(!sendOne(core, attemptTo(QStringLiteral("http://127.0.0.1:%1/x").arg(port))).isHttp);
    }

    // Answers framed by chunks or by the close reach the caller whole; bytes that are no HTTP answer
    // are no answer.
    void framingsFromARawPeer_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("isHttp");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("chunked") << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                               "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n")
                                 << true << 200 << QByteArray("abcde");
        // An error status is still an answer: isHttp is true and the body is handed on, so the
        // caller can read what went wrong. The body has no length and ends with the peer's close.
        QTest::newRow("until the close")
            << QByteArray("HTTP/1.0 500 Oops\r\n\r\nbroken") << true << 500 << QByteArray("broken");
        QTest::newRow("garbage") << QByteArray("hello there\r\n\r\n") << false << 0 << QByteArray();
        // Three of nine bytes arrived before the close. The caller gets neither the status nor the
        // partial body, so a cut answer cannot be mistaken for a whole one.
        QTest::newRow("cut short") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc") << false
                                   << 0 << QByteArray();
    }
    void framingsFromARawPeer() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, isHttp);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        ScriptedPeer peer;
        QVERIFY(peer.start());
        // The peer closes after each answer by default, which the unframed and the cut-short
        // answers need in order to end.
        peer.answer = answer;
        OrloRequestCore core;
        const auto a = sendOne(core, attemptTo(peer.url("/x")));
        QCOMPARE(a.isHttp, isHttp);
        QCOMPARE(a.status, status);
        QCOMPARE(a.body, body);
    }

    // Over TLS the PC's certificate is checked: one nobody vouches for gives no answer and no
    // request; once trusted, requests go through and share the connection.
    void tlsChecksTheCertificate() {
        const auto identity = selfSignedForLoopback();
        QVERIFY(identity);
        QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
        serverConfig.setLocalCertificate(identity->first);
        serverConfig.setPrivateKey(identity->second);
        ScriptedPeer peer;
        // The connection has to stay open after the answer, or the two trusted requests below
        // could not share one.
        peer.closeAfter = false;
        peer.answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        QVERIFY(peer.start(serverConfig));

        OrloRequestCore core;
        QVERIFY(!sendOne(core, attemptTo(peer.url("/t"))).isHttp);
        // The check happens during the handshake, so the request head never leaves the client.
        QCOMPARE(peer.requests, 0);
        // The refused attempt did open a connection, which the peer has counted. This number is
        // the base for the comparison at the end.
        const int refusedConnections = peer.connections;

        // The default configuration belongs to the whole process, so it is saved here and put back
        // before any of the checks below. A failing QCOMPARE returns at once and would otherwise
        // leave the certificate trusted for the tests that follow.
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = before;
        trusting.addCaCertificate(identity->first);
        QSslConfiguration::setDefaultConfiguration(trusting);
        // The same core is used as for the refused attempt, so the trust settings have to be
        // looked up anew for a new connection, not kept from the first one.
        const auto first = sendOne(core, attemptTo(peer.url("/t"), "POST", QByteArray("x")));
        const auto second = sendOne(core, attemptTo(peer.url("/t")));
        QSslConfiguration::setDefaultConfiguration(before);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.body, QByteArray("ok"));
        QCOMPARE(second.status, 200);
        QCOMPARE(peer.requests, 2);
        QCOMPARE(peer.connections, refusedConnections + 1);
    }

    // An answer that never ends, claims an absurd length or trickles in fails: refused on its head or
    // cut at the limit (the PC having sent little more than the limit), or ended by the attempt's own
    // time-out however steadily its bytes arrive.
    void answersBeyondTheLimitOrTheTime_data() {
        QTest::addColumn<qint64>("bytes");          // filler sent (-1: without end)
        QTest::addColumn<qint64>("declaredLength"); // -1: none, the body runs to the close
        QTest::addColumn<int>("everyMs");           // 0: as fast as taken, else one small piece each
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("tooLarge");
        QTest::addColumn<qint64>("mostStreamed"); // filler bytes that may have left the PC
        const qint64 cap = OrloDownloadLimits::kJsonAnswerBytes;
        // The PC counts bytes as sent once they are handed to its socket, while the client may not
        // have read them yet. This allowance covers what can be under way between the two when the
        // client stops.
        const qint64 socketBuffers = 16LL * 1024 * 1024;
        // Reading the limit's worth of bytes takes a while on a loaded machine: its time-out is not the
        // point.
        QTest::newRow("four times the limit, to the close")
            << 4 * cap << qint64(-1) << 0 << 60000 << true << cap + socketBuffers;
        // The stated length is refused on the head, so the megabyte of filler is only there to be
        // ignored. The PC may still have sent all of it by then, hence the bound.
        QTest::newRow("a length of 100 GB")
            << qint64(1024 * 1024) << qint64(100'000'000'000LL) << 0 << 8000 << true << qint64(1024 * 1024);
        // Sixteen bytes every 20 ms never leave a long silence, so a limit on silence alone would
        // not end this. In the second allowed, about 50 pieces or 800 bytes arrive.
        QTest::newRow("trickling without end") << qint64(-1) << qint64(-1) << 20 << 1000 << false << cap;
    }

    void answersBeyondTheLimitOrTheTime() {
        QFETCH(qint64, bytes);
        QFETCH(qint64, declaredLength);
        QFETCH(int, everyMs);
        QFETCH(int, timeoutMs);
        QFETCH(bool, tooLarge);
        QFETCH(qint64, mostStreamed);
        FakePc pc;
        QVERIFY(pc.start());
        FakePc::Reply reply;
        // Paced streams go in pieces of 16 bytes, so that they trickle; the others go in pieces of
        // a megabyte, so that the limit is reached quickly.
        reply.stream = FakePc::Reply::Stream{bytes, declaredLength, everyMs > 0 ? 16 : 1024 * 1024, everyMs};
        pc.setReply("GET", "/state", reply);
        OrloRequestCore core;
        // The attempt's time-out is a silence limit; the whole exchange is bounded by the resource limit.
        core.setResourceTimeoutMs(timeoutMs);
        QElapsedTimer clock;
        clock.start();
        // Waited for well past the bounds below, so that an attempt still running shows as too slow.
        const std::optional<OrloRequestCore::Answer> answer = awaitTask(
            core.send(attemptTo(pc.baseUrl() + "/state", "GET", std::nullopt, timeoutMs)), timeoutMs + 30000);
        const qint64 took = clock.elapsed();
        // Without a result at all the attempt was still running after the extra 30 seconds; the
        // message shows how long it was waited for.
        QVERIFY2(answer, qPrintable(QString::number(took)));
        QVERIFY(!answer->isHttp);
        QCOMPARE(answer->tooLarge, tooLarge);
        // What was read before the failure is thrown away and not handed on as a partial body.
        QVERIFY(answer->body.isEmpty());
        // Loose: a refused answer ends long before its time-out, a trickling one soon after it.
        QVERIFY2(took < (tooLarge ? timeoutMs / 2 : 5 * timeoutMs), qPrintable(QString::number(took)));
        QVERIFY2(pc.streamedBytes() <= mostStreamed, qPrintable(QString::number(pc.streamedBytes())));
    }

    // The store going away ends the attempts in flight without touching it.
    void coreGoneWhileWaiting() {
        FakePc pc;
        QVERIFY(pc.start());
        FakePc::Reply held = FakePc::Reply::json({{"ok", true}});
        held.hold = true;
        pc.setReply("GET", "/w", held);
        // Held by a pointer so that it can be destroyed in the middle of the test, while the
        // coroutine is still waiting for its answer.
        auto core = std::make_unique<OrloRequestCore>();
        std::optional<OrloRequestCore::Answer> answer;
        // The core is passed as a plain pointer and is gone when the coroutine resumes, so nothing
        // after the wait may use it. Only the answer slot is written, and that lives until the
        // test returns.
        [](OrloRequestCore *c, QString url, std::optional<OrloRequestCore::Answer> *out) -> QCoro::Task<> {
            *out = co_await c->send(attemptTo(url));
        }(core.get(), pc.baseUrl() + "/w", &answer);
        // Makes sure the request has reached the PC, so the core is destroyed during an attempt
        // and not before one has begun.
        QVERIFY(pc.waitForRequest("/w"));
        core.reset();
        // Destroying the core has to wake the waiting coroutine with an answer that is not HTTP.
        // Left suspended, its caller would never go on. The check allows for the wake-up coming in
        // a later turn of the event loop.
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->isHttp);
    }
};

QTEST_GUILESS_MAIN(TstOrloRequestCore)
#include "tst_OrloRequestCore.moc"
