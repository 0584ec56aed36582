// The store's WebSocket client: its framing on its own, then the client against Qt's WebSocket server
// and against hand-written servers that answer the handshake or frame the stream wrongly. Loopback only.

#include "store/OrloDownloadLimits.h"
#include "store/OrloWebSocketClient.h"
#include "store/OrloWebSocketFrameReader.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>

using Reader = OrloWebSocketFrameReader;
using Kind = Reader::Event::Kind;

namespace {

// A frame as a server sends it: unmasked unless a mask is given.
QByteArray serverFrame(quint8 firstByte, const QByteArray &payload, bool masked = false) {
    // The first byte carries the final-fragment bit 0x80 and the opcode in its low four bits: 0x81
    // is a whole text message, 0x01 opens a fragmented one, 0x80 ends it.
    QByteArray frame(1, char(firstByte));
    const quint8 maskBit = masked ? 0x80 : 0;
    if (payload.size() <= 125) {
        frame.append(char(maskBit | payload.size()));
    } else if (payload.size() <= 0xFFFF) {
        // 126 says that two big-endian length bytes follow. A payload of 300 gives 126, 0x01,
        // 0x2C.
        frame.append(char(maskBit | 126));
        frame.append(char(payload.size() >> 8)).append(char(payload.size() & 0xFF));
    } else {
        // 127 says that eight length bytes follow, for payloads over 65535 bytes.
        frame.append(char(maskBit | 127));
        uchar bytes[8];
        qToBigEndian<quint64>(quint64(payload.size()), bytes);
        frame.append(reinterpret_cast<const char *>(bytes), 8);
    }
    if (masked) {
        frame.append(QByteArray(4, '\0')); // a zero mask leaves the payload as it is
    }
    return frame + payload;
}

// Only a header, with no payload behind it, so a test can declare a length it never sends and see
// whether the receiver decides on the header alone.
QByteArray header64(quint8 firstByte, quint64 length) {
    QByteArray frame(1, char(firstByte));
    frame.append(char(127));
    uchar bytes[8];
    qToBigEndian<quint64>(length, bytes);
    return frame + QByteArray(reinterpret_cast<const char *>(bytes), 8);
}

// Events as text, so that a table can say what it expects.
QString describe(const QList<Reader::Event> &events) {
    // The parts are joined by spaces, and no events at all give an empty string, which is how a
    // test says that nothing was reported yet.
    QStringList out;
    for (const Reader::Event &e : events) {
        switch (e.kind) {
        case Kind::Message:
            out << QStringLiteral("%1:%2").arg(e.text ? "text" : "binary",
                                               QString::fromUtf8(e.payload.toHex()));
            break;
        case Kind::Ping:
            out << QStringLiteral("ping:%1").arg(QString::fromUtf8(e.payload));
            break;
        case Kind::Pong:
            out << QStringLiteral("pong:%1").arg(QString::fromUtf8(e.payload));
            break;
        case Kind::Close:
            out << QStringLiteral("close:%1:%2").arg(e.closeCode).arg(QString::fromUtf8(e.payload));
            break;
        case Kind::Failed:
            // The payload is left out: a table row states only the close code that goes with the
            // fault.
            out << QStringLiteral("failed:%1").arg(e.closeCode);
            break;
        }
    }
    return out.join(QLatin1Char(' '));
}

// The text ends at its first zero byte, so a payload holding one cannot go through here. The
// binary row spells out its digits for that reason.
QString hex(const char *text) {
    return QString::fromUtf8(QByteArray(text).toHex());
}

// The client's frames as a server reads them: opcode and unmasked payload, in order.
struct ClientFrame {
    int opcode = -1;
    QByteArray payload;
};

// It works on its own copy and starts from the first byte each time, so a test can call it again
// and again on a growing buffer, and the count it returns is that of all whole frames so far.
QList<ClientFrame> readClientFrames(QByteArray bytes) {
    QList<ClientFrame> frames;
    // The smallest masked frame takes six bytes: two of header and four of mask, with no payload.
    while (bytes.size() >= 6) {
        const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
        if (!(b[1] & 0x80)) {
            break; // not masked: not a client's frame
        }
        qsizetype length = b[1] & 0x7F;
        qsizetype pos = 2;
        if (length == 126) {
            length = qFromBigEndian<quint16>(b + 2);
            pos = 4;
        } else if (length == 127) {
            length = qsizetype(qFromBigEndian<quint64>(b + 2));
            pos = 10;
        }
        // The frame has not arrived in full. Stopping here returns only whole frames, and a later
        // call on more bytes will find this one.
        if (bytes.size() < pos + 4 + length) {
            break;
        }
        const QByteArray mask = bytes.mid(pos, 4);
        QByteArray payload = bytes.mid(pos + 4, length);
        for (qsizetype i = 0; i < payload.size(); ++i) {
            // XOR with the repeating four-byte mask undoes the client's masking, because applying
            // the same mask twice gives back the original byte.
            payload[i] = char(payload[i] ^ mask[i % 4]);
        }
        // Only the opcode bits are kept, so the final-fragment bit is lost and fragments would
        // show up as separate frames. This must come before the removal below, since b points into
        // the buffer that it changes.
        frames.append({b[0] & 0x0F, payload});
        bytes.remove(0, pos + 4 + length);
    }
    return frames;
}

// A server written by hand: it reads the client's handshake and answers what the test gives it.
class RawServer : public QObject {
public:
    // No port is named, so the system picks a free one and tests running side by side do not
    // collide. url() reads it back, which is why it can be asked only after this.
    RawServer() {
        QVERIFY(server.listen(QHostAddress::LocalHost));
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Null until a client connects, and replaced by each later connection, so a server
            // object serves one client per test. The socket belongs to the QTcpServer and goes
            // with it.
            peer = server.nextPendingConnection();
            connect(peer, &QTcpSocket::readyRead, this, [this] {
                // TCP may deliver the request in pieces, so the bytes are gathered until the blank
                // line that ends it is found.
                received += peer->readAll();
                const qsizetype end = received.indexOf("\r\n\r\n");
                // The answer goes out once. Later reads only add to the received bytes, where the
                // tests look for the client's frames.
                if (!answered && end >= 0) {
                    answered = true;
                    handshake = received.left(end);
                    // The four bytes of the blank line go too, so that the buffer starts exactly
                    // at the client's first frame, as readClientFrames needs.
                    received.remove(0, end + 4);
                    const QByteArray key = field("Sec-WebSocket-Key");
                    peer->write(answer(key));
                }
            });
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/ws?token=abc").arg(server.serverPort()));
    }
    // Looks a field up in the stored request, ignoring case, and returns an empty value if it is
    // absent. Trimming also takes off the carriage return left by splitting at line feeds.
    QByteArray field(const QByteArray &name) const {
        for (const QByteArray &line : handshake.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
                return line.mid(colon + 1).trimmed();
            }
        }
        return {};
    }
    static QByteArray goodAnswer(const QByteArray &key) {
        return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Accept: " +
               OrloWebSocketClient::acceptFor(key) + "\r\n\r\n";
    }

    QTcpServer server;
    QTcpSocket *peer = nullptr;
    // Called once with the client's key when the request is complete. A test that wants another
    // answer must set it before the client connects; an empty result sends nothing.
    std::function<QByteArray(const QByteArray &key)> answer = goodAnswer;
    bool answered = false;
    QByteArray handshake;
    QByteArray received; // what came after the handshake
};

// Make it before open() or any other call whose signals count, because a spy records only what is
// emitted after it is connected.
struct ClientSpies {
    explicit ClientSpies(OrloWebSocketClient *client)
        : connected(client, &OrloWebSocketClient::connected),
          disconnected(client, &OrloWebSocketClient::disconnected),
          failed(client, &OrloWebSocketClient::failed),
          messages(client, &OrloWebSocketClient::messageReceived), pongs(client, &OrloWebSocketClient::pong) {
    }
    QSignalSpy connected;
    QSignalSpy disconnected;
    QSignalSpy failed;
    QSignalSpy messages;
    QSignalSpy pongs;
};

} // namespace

// The tests run client and server in one thread and one event loop, so neither side moves on
// unless a test waits with QTRY or qWait. Servers are declared before clients, so the client is
// destroyed first.
class TstOrloWebSocketClient : public QObject {
    Q_OBJECT

private slots:
    void readerEvents_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        const QByteArray hello = "hello";
        QTest::newRow("one text frame") << serverFrame(0x81, hello) << "text:" + hex("hello");
        // The size is given because a literal starting with a zero byte would otherwise be taken
        // as empty.
        QTest::newRow("one binary frame")
            << serverFrame(0x82, QByteArray("\x00\xff", 2)) << QStringLiteral("binary:00ff");
        QTest::newRow("two messages in one read")
            << serverFrame(0x81, "a") + serverFrame(0x82, "b") << "text:" + hex("a") + " binary:" + hex("b");
        QTest::newRow("empty text") << serverFrame(0x81, "") << QStringLiteral("text:");
        QTest::newRow("16-bit length") << serverFrame(0x82, QByteArray(300, 'x'))
                                       << "binary:" + QString::fromUtf8(QByteArray(300, 'x').toHex());
        QTest::newRow("64-bit length") << serverFrame(0x82, QByteArray(70000, 'y'))
                                       << "binary:" + QString::fromUtf8(QByteArray(70000, 'y').toHex());
        // The text is opened by 0x01, continued by 0x00 and ended by 0x80. The ping is reported
        // first, since the text counts as a message only once its last fragment is in.
        QTest::newRow("fragments with a ping between") << serverFrame(0x01, "he") + serverFrame(0x89, "p") +
                                                              serverFrame(0x00, "ll") + serverFrame(0x80, "o")
                                                       << "ping:p text:" + hex("hello");
        QTest::newRow("pong") << serverFrame(0x8A, "x") << QStringLiteral("pong:x");
        // The first two bytes are the code, big-endian: 0x03E9 is 1001. The rest is the reason.
        QTest::newRow("close with code and reason")
            << serverFrame(0x88, QByteArray("\x03\xe9", 2) + "bye") << QStringLiteral("close:1001:bye");
        QTest::newRow("close without code") << serverFrame(0x88, "") << QStringLiteral("close:1005:");
        QTest::newRow("nothing read after a close")
            << serverFrame(0x88, "") + serverFrame(0x81, "late") << QStringLiteral("close:1005:");
        // Neither fragment is valid UTF-8 alone, so judging each by itself would refuse a correct
        // message.
        QTest::newRow("text split inside a UTF-8 character across fragments")
            << serverFrame(0x01, "\xc3") + serverFrame(0x80, "\xa9") << "text:" + hex("\xc3\xa9");

        QTest::newRow("masked by the server")
            << serverFrame(0x81, hello, true) << QStringLiteral("failed:1002");
        // 0xC1 is 0x81 with the bit 0x40 set, which only a negotiated extension may use.
        QTest::newRow("reserved bit") << serverFrame(0xC1, hello) << QStringLiteral("failed:1002");
        QTest::newRow("reserved opcode") << serverFrame(0x83, hello) << QStringLiteral("failed:1002");
        QTest::newRow("continuation with nothing to continue")
            << serverFrame(0x80, hello) << QStringLiteral("failed:1002");
        // The unfinished "a" is not reported: a message cut off by a fault yields no event of its
        // own.
        QTest::newRow("new message inside an unfinished one")
            << serverFrame(0x01, "a") + serverFrame(0x81, "b") << QStringLiteral("failed:1002");
        // 0x09 is a ping without the final bit, and control frames may not be split.
        QTest::newRow("fragmented ping") << serverFrame(0x09, "p") << QStringLiteral("failed:1002");
        // Control frames hold at most 125 bytes, so 126 is the first size that must be refused.
        QTest::newRow("control frame too long")
            << serverFrame(0x89, QByteArray(126, 'p')) << QStringLiteral("failed:1002");
        // A close payload is either empty or starts with a two-byte code, so a single byte cannot
        // be right.
        QTest::newRow("close of one byte") << serverFrame(0x88, "\x03") << QStringLiteral("failed:1002");
        // 0x03ED is 1005, the code that only stands for a missing one.
        QTest::newRow("close code no peer may send")
            << serverFrame(0x88, QByteArray("\x03\xed", 2)) << QStringLiteral("failed:1002");
        QTest::newRow("text that is no UTF-8")
            << serverFrame(0x81, "\xff\xfe") << QStringLiteral("failed:1007");
        QTest::newRow("events before a fault still count")
            << serverFrame(0x81, "ok") + serverFrame(0xC1, "bad") << "text:" + hex("ok") + " failed:1002";
    }
    void readerEvents() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        // The limit of 1 MiB is far above the largest row of 70000 bytes, so no row fails for its
        // size.
        Reader whole(1024 * 1024);
        QCOMPARE(describe(whole.feed(bytes)), expected);
        // Byte by byte, the same.
        Reader bytewise(1024 * 1024);
        QList<Reader::Event> events;
        // Every header, length and payload is now split between calls, which shows that the reader
        // keeps its state across them. In the failing rows it also shows that bytes fed after the
        // fault add no further event.
        for (char c : bytes) {
            events += bytewise.feed(QByteArray(1, c));
        }
        QCOMPARE(describe(events), expected);
    }

    void readerRefusesTooLargeBeforeTakingIt() {
        // A frame whose header declares more than the limit fails on the header alone: its payload is
        // never awaited, whatever the length says.
        for (quint64 declared : {quint64(1025), quint64(1) << 40, ~quint64(0)}) {
            // The three lengths are one byte over the limit, a terabyte, and all bits set. The
            // last would turn into -1 as a signed number and slip under a plain "larger than"
            // test.
            Reader reader(1024);
            QCOMPARE(describe(reader.feed(header64(0x82, declared))), QStringLiteral("failed:1009"));
            QVERIFY(reader.finished());
        }
        // Fragments together over the limit fail at the fragment that crosses it.
        Reader reader(1024);
        // The first fragment is under the limit and unfinished, so there is nothing to report yet.
        QCOMPARE(describe(reader.feed(serverFrame(0x02, QByteArray(1000, 'a')))), QString());
        // 1000 bytes held and 25 declared make 1025, one over the limit, though each fragment
        // alone would fit.
        QCOMPARE(describe(reader.feed(header64(0x80, 25))), QStringLiteral("failed:1009"));
        // Exactly at the limit is taken.
        Reader exact(1024);
        QCOMPARE(exact.feed(serverFrame(0x82, QByteArray(1024, 'a'))).size(), 1);
    }

    void clientFramesAreMasked() {
        // The sizes sit on both sides of each change in length form: 125 and 126, then 65535 and
        // 65536.
        for (qsizetype length : {0, 5, 125, 126, 65535, 65536}) {
            const QByteArray payload(length, 'z');
            const QByteArray frame = Reader::clientFrame(Reader::Opcode::Binary, payload, 0x01020304);
            QCOMPARE(quint8(frame.at(0)), quint8(0x82));
            QVERIFY(quint8(frame.at(1)) & 0x80);
            const QList<ClientFrame> read = readClientFrames(frame);
            QCOMPARE(read.size(), 1);
            QCOMPARE(read.first().opcode, 2);
            QCOMPARE(read.first().payload, payload);
            // An empty payload is left out because every array contains the empty one. Otherwise
            // 'z' (0x7A) XORed with the key bytes 1 to 4 gives 0x7B, 0x78, 0x79 and 0x7E, so no
            // run of 'z' may remain.
            QVERIFY(length == 0 || !frame.contains(payload.left(8))); // really masked
        }
        QCOMPARE(Reader::closePayload(1000), QByteArray("\x03\xe8", 2));
    }

    // RawServer builds its answers with acceptFor itself, so a wrong computation could agree with
    // itself there. A fixed pair of key and result rules that out.
    void acceptKey() {
        // The example of the protocol's own text.
        QCOMPARE(OrloWebSocketClient::acceptFor("dGhlIHNhbXBsZSBub25jZQ=="),
                 QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
    }

    void talksToQtServer() {
        QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QWebSocket *peer = nullptr;
        QNetworkRequest seen;
        connect(&server, &QWebSocketServer::newConnection, this, [&] {
            peer = server.nextPendingConnection();
            peer->setParent(&server); // ours to free: the server does not keep it
            seen = peer->request();
        });

        OrloWebSocketClient client;
        ClientSpies spies(&client);
        QNetworkRequest request(
            QUrl(QStringLiteral("ws://127.0.0.1:%1/ws?token=t%2B1").arg(server.serverPort())));
        request.setRawHeader("X-Orlo-Token", "secret");
        request.setRawHeader("X-Orlo-Device-Name", "Mia's phone\r\nX-Evil: 1");
        client.open(request);
        QTRY_COMPARE(spies.connected.size(), 1);
        // The two ends learn of the connection separately, in no fixed order, so the server's side
        // is awaited as well before peer is used.
        QTRY_VERIFY(peer);
        QVERIFY(client.isOpen());
        QCOMPARE(seen.url().path(), QStringLiteral("/ws"));
        // The escape must arrive as it was written: "%2B" is a plus sign, and a bare "+" is often
        // read as a space.
        QCOMPARE(seen.url().query(QUrl::FullyEncoded), QStringLiteral("token=t%2B1"));
        QCOMPARE(seen.rawHeader("X-Orlo-Token"), QByteArray("secret"));
        // A line break in a value cannot add a header of its own.
        QVERIFY(!seen.hasRawHeader("X-Evil"));

        // Text, binary, and a message large enough to come in many reads.
        const QString big(300000, QLatin1Char('m'));
        peer->sendTextMessage(QStringLiteral("héllo"));
        peer->sendBinaryMessage(QByteArray("\x00\x01", 2));
        peer->sendTextMessage(big);
        QTRY_COMPARE(spies.messages.size(), 3);
        // Text is handed over as its UTF-8 bytes, and the second argument tells text from binary.
        QCOMPARE(spies.messages.at(0).at(0).toByteArray(), QStringLiteral("héllo").toUtf8());
        QCOMPARE(spies.messages.at(0).at(1).toBool(), true);
        QCOMPARE(spies.messages.at(1).at(0).toByteArray(), QByteArray("\x00\x01", 2));
        QCOMPARE(spies.messages.at(1).at(1).toBool(), false);
        QCOMPARE(spies.messages.at(2).at(0).toByteArray().size(), big.size());

        // Pings both ways.
        client.ping("c");
        QTRY_COMPARE(spies.pongs.size(), 1);
        QCOMPARE(spies.pongs.first().first().toByteArray(), QByteArray("c"));
        QSignalSpy peerPongs(peer, &QWebSocket::pong);
        peer->ping("s");
        QTRY_COMPARE(peerPongs.size(), 1);
        // Qt's pong signal carries the elapsed time first, so the payload is its second argument.
        QCOMPARE(peerPongs.first().at(1).toByteArray(), QByteArray("s"));

        // The client's close reaches the server as a normal close.
        QSignalSpy peerGone(peer, &QWebSocket::disconnected);
        client.close();
        QTRY_COMPARE(spies.disconnected.size(), 1);
        QTRY_COMPARE(peerGone.size(), 1);
        QCOMPARE(peer->closeCode(), QWebSocketProtocol::CloseCodeNormal);
        QCOMPARE(spies.failed.size(), 0);
    }

    void serverCloseEndsTheConnection() {
        QWebSocketServer server(QStringLiteral("test"), QWebSocketServer::NonSecureMode);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QWebSocket *peer = nullptr;
        connect(&server, &QWebSocketServer::newConnection, this, [&] {
            peer = server.nextPendingConnection();
            peer->setParent(&server); // ours to free: the server does not keep it
        });
        OrloWebSocketClient client;
        ClientSpies spies(&client);
        client.open(QNetworkRequest(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(server.serverPort()))));
        // peer stays null until the server has taken the connection, and the next step uses it.
        QTRY_VERIFY(peer && spies.connected.size() == 1);
        peer->close(QWebSocketProtocol::CloseCodeGoingAway);
        QTRY_COMPARE(spies.disconnected.size(), 1);
        QVERIFY(!client.isOpen());
        // An orderly close by the server counts as an end, not as a failure.
        QCOMPARE(spies.failed.size(), 0);
    }

    void handshakeAnswers_data() {
        // The number picks a case in the switch of handshakeAnswers, so both must change together.
        // 0 has no case there and takes the default, the correct answer.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opens");
        QTest::newRow("accepted") << 0 << true;
        QTest::newRow("wrong accept key") << 1 << false;
        QTest::newRow("not 101") << 2 << false;
        QTest::newRow("no upgrade field") << 3 << false;
        QTest::newRow("an extension nobody asked for") << 4 << false;
        QTest::newRow("head that never ends") << 5 << false;
        QTest::newRow("connection field with more tokens") << 6 << true;
    }
    void handshakeAnswers() {
        QFETCH(int, answer);
        QFETCH(bool, opens);
        RawServer server;
        server.answer = [answer](const QByteArray &key) -> QByteArray {
            const QByteArray accept = OrloWebSocketClient::acceptFor(key);
            switch (answer) {
            case 1:
                // The accept value is well formed but belongs to another key, so checking only
                // that the field is there would let it pass.
                return "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Accept: " +
                       OrloWebSocketClient::acceptFor("other") + "\r\n\r\n";
            case 2:
                return "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
            case 3:
                return "HTTP/1.1 101 OK\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " + accept +
                       "\r\n\r\n";
            case 4:
                // The client must refuse an extension it did not offer: with this one the server
                // could send compressed frames that the reader cannot take as they are.
                return "HTTP/1.1 101 OK\r\nUpgrade: websocket\r\nConnection: "
                       "Upgrade\r\nSec-WebSocket-Accept: " +
                       accept + "\r\nSec-WebSocket-Extensions: permessage-deflate\r\n\r\n";
            case 5:
                // The filler alone is as long as the limit, and the text before it takes the head
                // past it. No blank line ever comes, so only the size can end the wait.
                return "HTTP/1.1 101 OK\r\nX-Long: " +
                       QByteArray(OrloWebSocketClient::kMaxHandshakeBytes, 'a');
            case 6:
                // Field values are compared without regard to case, and Connection is a list in
                // which Upgrade may be one token of several.
                return "HTTP/1.1 101 OK\r\nUpgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n"
                       "Sec-WebSocket-Accept: " +
                       accept + "\r\n\r\n";
            default:
                return RawServer::goodAnswer(key);
            }
        };
        OrloWebSocketClient client;
        ClientSpies spies(&client);
        client.open(QNetworkRequest(server.url()));
        // The sum makes the wait end on either outcome, and the next check says which one it was.
        QTRY_COMPARE(spies.connected.size() + spies.failed.size(), 1);
        QCOMPARE(spies.connected.size(), opens ? 1 : 0);
        QCOMPARE(server.field("Upgrade"), QByteArray("websocket"));
        QCOMPARE(server.field("Sec-WebSocket-Version"), QByteArray("13"));
        QCOMPARE(server.field("Host"), "127.0.0.1:" + QByteArray::number(server.server.serverPort()));
        QVERIFY(server.handshake.startsWith("GET /ws?token=abc HTTP/1.1\r\n"));
        // A refused handshake is reported by failed alone; disconnected is for a connection that
        // had opened.
        QCOMPARE(spies.disconnected.size(), 0);
    }

    void framesRightAfterTheAnswerArrive() {
        RawServer server;
        server.answer = [](const QByteArray &key) {
            // Answer and frames leave in one write, so the client may read them together. The
            // bytes behind the blank line must reach the frame reader, or the first message would
            // be lost.
            return RawServer::goodAnswer(key) + serverFrame(0x81, "first") + serverFrame(0x89, "hi");
        };
        OrloWebSocketClient client;
        ClientSpies spies(&client);
        client.open(QNetworkRequest(server.url()));
        QTRY_COMPARE(spies.messages.size(), 1);
        QCOMPARE(spies.messages.first().first().toByteArray(), QByteArray("first"));
        // The server's ping is answered with its payload.
        QTRY_COMPARE(readClientFrames(server.received).size(), 1);
        QCOMPARE(readClientFrames(server.received).first().opcode, 0xA);
        QCOMPARE(readClientFrames(server.received).first().payload, QByteArray("hi"));
    }

    void brokenStreamIsClosedWithItsReason_data() {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("code");
        QTest::newRow("masked") << serverFrame(0x81, "x", true) << 1002;
        // A frame larger than the largest JSON answer is refused on its header, its bytes never awaited.
        QTest::newRow("too large") << header64(0x82, quint64(OrloDownloadLimits::kJsonAnswerBytes) + 1)
                                   << 1009;
        QTest::newRow("no UTF-8") << serverFrame(0x81, "\xff") << 1007;
    }
    void brokenStreamIsClosedWithItsReason() {
        QFETCH(QByteArray, frame);
        QFETCH(int, code);
        RawServer server;
        OrloWebSocketClient client;
        ClientSpies spies(&client);
        client.open(QNetworkRequest(server.url()));
        QTRY_COMPARE(spies.connected.size(), 1);
        server.peer->write(frame);
        QTRY_COMPARE(readClientFrames(server.received).size(), 1);
        const ClientFrame close = readClientFrames(server.received).first();
        QCOMPARE(close.opcode, 0x8);
        // A close payload starts with its code in network byte order, which tells the server why
        // it was cut off.
        QCOMPARE(int(qFromBigEndian<quint16>(close.payload.constData())), code);
        QCOMPARE(spies.messages.size(), 0);
        // The server ends the connection; had it not, the client would cut it after its wait.
        server.peer->disconnectFromHost();
        QTRY_COMPARE(spies.disconnected.size(), 1);
    }

    // Held, the client reports nothing and takes no more than its read buffer: the rest waits in TCP and
    // holds the server back. Let go, it reports everything, in order, from where it stopped.
    void heldReadingHoldsTheServerBack() {
        RawServer server;
        OrloWebSocketClient client;
        ClientSpies spies(&client);
        // Held as the first message is reported: the rest of what was read waits.
        connect(&client, &OrloWebSocketClient::messageReceived, &client, [&client, &spies] {
            // The spy was connected before this slot and so has already counted the message when
            // the slot runs; the first message therefore gives 1.
            if (spies.messages.size() == 1) {
                client.setReadingHeld(true);
            }
        });
        client.open(QNetworkRequest(server.url()));
        QTRY_COMPARE(spies.connected.size(), 1);
        constexpr int kFrames = 256;
        // 256 frames of 256 KiB make about 64 MiB, meant to be far more than the socket buffers on
        // both sides take, so a client that stops reading leaves a clear backlog.
        const QByteArray payload(256 * 1024, 'p');
        QByteArray stream = serverFrame(0x81, "first") + serverFrame(0x81, "second");
        for (int i = 0; i < kFrames; ++i) {
            // The number in front of each payload lets the end of the test check the order.
            stream += serverFrame(0x82, QByteArray::number(i) + payload);
        }
        server.peer->write(stream);
        QTRY_VERIFY(client.readingHeld());
        // The event loop keeps running here, so a message reported in spite of the hold would have
        // time to show up.
        QTest::qWait(500);
        QCOMPARE(spies.messages.size(), 1);
        // Tens of megabytes stay with the server.
        QVERIFY2(server.peer->bytesToWrite() > stream.size() / 2,
                 qPrintable(QString::number(server.peer->bytesToWrite())));

        client.setReadingHeld(false);
        QTRY_COMPARE_WITH_TIMEOUT(spies.messages.size(), 2 + kFrames, 20000);
        QCOMPARE(spies.messages.at(1).first().toByteArray(), QByteArray("second"));
        for (int i = 0; i < kFrames; ++i) {
            // The 'p' after the number closes it: without it, "1" would also match the frame
            // numbered 12.
            QVERIFY(spies.messages.at(2 + i).first().toByteArray().startsWith(QByteArray::number(i) + 'p'));
        }
        QCOMPARE(spies.disconnected.size(), 0);
    }

    // A server that sends and leaves while the client is held: what it sent is still reported, then the
    // end.
    void serverThatLeavesWhileHeldIsReadToTheEnd() {
        RawServer server;
        OrloWebSocketClient client;
        ClientSpies spies(&client);
        client.open(QNetworkRequest(server.url()));
        QTRY_COMPARE(spies.connected.size(), 1);
        // Held before the server writes anything, so not even the first message may come through.
        client.setReadingHeld(true);
        server.peer->write(serverFrame(0x81, "one") + serverFrame(0x81, "two") + serverFrame(0x81, "three"));
        // Qt sends what is still queued before it closes, so all three frames go out ahead of the
        // end.
        server.peer->disconnectFromHost();
        QTest::qWait(300);
        QCOMPARE(spies.messages.size(), 0);
        // The end is held back too: reported now, it would come before messages that are still to
        // be delivered.
        QCOMPARE(spies.disconnected.size(), 0);
        client.setReadingHeld(false);
        QTRY_COMPARE(spies.disconnected.size(), 1);
        // Compared without waiting: by the time the end is reported, all three messages must
        // already have been.
        QCOMPARE(spies.messages.size(), 3);
        QCOMPARE(spies.messages.at(2).first().toByteArray(), QByteArray("three"));
    }

    void silentServerIsCutAfterTheClose() {
        RawServer server;
        OrloWebSocketClient client;
        ClientSpies spies(&client);
        client.open(QNetworkRequest(server.url()));
        QTRY_COMPARE(spies.connected.size(), 1);
        client.close();
        QTRY_COMPARE(readClientFrames(server.received).size(), 1);
        QCOMPARE(readClientFrames(server.received).first().opcode, 0x8);
        // The close frame has gone out, but the connection is not over yet: the client is waiting
        // for the server, which here never answers.
        QCOMPARE(spies.disconnected.size(), 0);
        // The client gives up by itself after kCloseWaitMs. The three seconds on top are slack for
        // a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(spies.disconnected.size(), 1, OrloWebSocketClient::kCloseWaitMs + 3000);
    }

    void addressesThatFail_data() {
        QTest::addColumn<QString>("url");
        QTest::newRow("nobody listening") << QStringLiteral("ws://127.0.0.1:1/");
        QTest::newRow("not a socket address") << QStringLiteral("http://127.0.0.1:18788/ws");
        QTest::newRow("no host") << QStringLiteral("ws:///ws");
    }
    void addressesThatFail() {
        QFETCH(QString, url);
        OrloWebSocketClient client;
        ClientSpies spies(&client);
        client.open(QNetworkRequest(QUrl(url)));
        // A refused connection shows up only later, while a bad address may be reported at once;
        // the wait covers both, as the spies exist before open().
        QTRY_COMPARE(spies.failed.size(), 1);
        QCOMPARE(spies.connected.size(), 0);
        QCOMPARE(spies.disconnected.size(), 0);
    }

    void closingBeforeTheAnswerCutsTheConnection() {
        RawServer server;
        // An empty answer writes nothing, yet the server still marks the request as answered,
        // which tells the test that the request has arrived.
        server.answer = [](const QByteArray &) {
            return QByteArray();
        }; // never answers
        OrloWebSocketClient client;
        ClientSpies spies(&client);
        client.open(QNetworkRequest(server.url()));
        QTRY_VERIFY(server.answered);
        client.close();
        // Checked without waiting, so close() must report the failure before it returns.
        QCOMPARE(spies.failed.size(), 1);
        QVERIFY(server.received.isEmpty()); // no close frame on a socket that never opened
    }
};

// The sockets and timers need an event loop but no window system, so a core application is enough.
QTEST_GUILESS_MAIN(TstOrloWebSocketClient)
#include "tst_OrloWebSocketClient.moc"
