// One running program per user: hand-over of links, a socket left by a crash, a silent holder.
#include "app/OrloSingleInstance.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Leaves a Unix socket file that nobody listens on, as a crashed program does.
bool makeStaleSocketFile(const QString &path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    // Zeroing the whole structure also supplies the terminating null after the path, since the
    // copy below brings only the path's own bytes.
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // The >= keeps one byte for that null. With the 108 bytes Linux gives sun_path, a path of 107
    // bytes fits and one of 108 is turned down before the copy could overrun the field.
    if (p.size() >= qsizetype(sizeof(addr.sun_path))) {
        ::close(fd);
        return false;
    }
    std::memcpy(addr.sun_path, p.constData(), p.size());
    // Binding creates the file, and without a listen() call a connection to it is refused, which
    // is the state a dead program leaves.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
    ::close(fd); // the file stays behind
    return ok && QFile::exists(path);
}

} // namespace

// Two objects in one process stand in for two launches of the program: the first to claim a path
// serves it, and a later claim on the same path hands its links over. The tests share one
// temporary directory but use their own socket names. Rows of one test may reuse a name, which
// relies on the primary removing its socket when it is destroyed.
class tst_OrloSingleInstance : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString socketPath(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void defaultNameIsPerUserAndAbsolute() {
        const QString name = OrloSingleInstance::defaultServerName();
        QVERIFY(QDir::isAbsolutePath(name));
        QVERIFY(name.contains(QStringLiteral("ovalin")));
    }

    void secondClaimHandsLinksToFirst_data() {
        QTest::addColumn<QStringList>("links");
        QTest::newRow("one pairing link") << QStringList{QStringLiteral("ovalin://pair?lan=127.0.0.1&tok=t")};
        QTest::newRow("several links")
            << QStringList{QStringLiteral("ovalin://wake"), QStringLiteral("ovalin://voice")};
        // An empty list must still produce one signal, carrying an empty list, because that signal
        // is all the first instance learns of the second launch.
        QTest::newRow("no link: just show the window") << QStringList{};
        QTest::newRow("non-ASCII and quotes")
            << QStringList{QStringLiteral("ovalin://pair?name=Bàn \"làm\" việc&lan=127.0.0.1&tok=x")};
    }
    void secondClaimHandsLinksToFirst() {
        QFETCH(QStringList, links);
        const QString path = socketPath("handover.sock");
        OrloSingleInstance first(path);
        QCOMPARE(first.claim({QStringLiteral("ovalin://first")}), OrloSingleInstance::Role::Primary);
        // Attached before the second claim, since the signal may already be emitted while that
        // claim runs.
        QSignalSpy received(&first, &OrloSingleInstance::linksReceived);

        OrloSingleInstance second(path);
        QCOMPARE(second.claim(links), OrloSingleInstance::Role::Secondary);
        // QSignalSpy::wait() waits for a further emission, so calling it after the signal has
        // arrived would time out and fail the test.
        if (received.isEmpty()) {
            QVERIFY(received.wait(2000));
        }
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.at(0).at(0).toStringList(), links);
        // The first's own launch links are not echoed back.
        QVERIFY(!received.at(0).at(0).toStringList().contains(QStringLiteral("ovalin://first")));
    }

    void primaryReleasesNameWhenGone() {
        const QString path = socketPath("release.sock");
        {
            OrloSingleInstance first(path);
            QCOMPARE(first.claim({}), OrloSingleInstance::Role::Primary);
        }
        // Checked before the next claim, which would also succeed over a leftover file and so hide
        // a missing removal.
        QVERIFY(!QFile::exists(path));
        OrloSingleInstance next(path);
        QCOMPARE(next.claim({}), OrloSingleInstance::Role::Primary);
    }

    void staleSocketDoesNotBlockStart_data() {
        QTest::addColumn<bool>("realSocketFile");
        QTest::newRow("socket file left by a crash") << true;
        QTest::newRow("plain file in its place") << false;
    }
    void staleSocketDoesNotBlockStart() {
        QFETCH(bool, realSocketFile);
        // Separate names keep the first row's leftovers from deciding the second row.
        const QString path = socketPath(realSocketFile ? "stale-socket.sock" : "stale-file.sock");
        if (realSocketFile) {
            QVERIFY(makeStaleSocketFile(path));
        } else {
            // The file object goes out of scope before the claim, so the text is written out and
            // the file closed by then.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("left over");
        }

        OrloSingleInstance instance(path);
        QCOMPARE(instance.claim({QStringLiteral("ovalin://wake")}), OrloSingleInstance::Role::Primary);

        // And it really serves: a later launch reaches it.
        QSignalSpy received(&instance, &OrloSingleInstance::linksReceived);
        OrloSingleInstance later(path);
        QCOMPARE(later.claim({QStringLiteral("ovalin://reconnect")}), OrloSingleInstance::Role::Secondary);
        if (received.isEmpty()) {
            QVERIFY(received.wait(2000));
        }
        QCOMPARE(received.at(0).at(0).toStringList(), QStringList{QStringLiteral("ovalin://reconnect")});
    }

    void holderThatNeverAnswersIsNotReplaced() {
        // Something listens on the name but never answers: a hung copy of the program. Taking the name
        // over would give two running copies; the launch gives up instead.
        const QString path = socketPath("silent.sock");
        // A listening server accepts connections at the system level even though nothing here
        // reads or replies. The claim can therefore connect, unlike with a stale file, and then
        // gets no answer.
        QLocalServer silent;
        QVERIFY(silent.listen(path));
        OrloSingleInstance instance(path);
        // Failed is distinct from both other roles: the links were not delivered, and the name was
        // not taken.
        QCOMPARE(instance.claim({QStringLiteral("ovalin://wake")}, 300), OrloSingleInstance::Role::Failed);
        QVERIFY(!instance.errorString().isEmpty());
        QVERIFY(QFile::exists(path)); // the holder keeps its socket
    }

    void malformedAndOversizedMessagesAreRefused_data() {
        // Rows are the raw bytes put on the socket. Those with a JSON object are complete lines,
        // so they are refused for their content and not for a missing end.
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("not JSON") << QByteArray("hello\n");
        QTest::newRow("links not an array") << QByteArray("{\"links\":\"ovalin://wake\"}\n");
        QTest::newRow("a link not a string") << QByteArray("{\"links\":[1]}\n");
        QTest::newRow("open_voice not a boolean") << QByteArray("{\"links\":[],\"open_voice\":\"yes\"}\n");
        // Ten bytes over the limit and no line end ever comes, so the refusal has to come from
        // counting bytes, not from parsing a line.
        QTest::newRow("too long, no newline") << QByteArray(OrloSingleInstance::kMaxMessageBytes + 10, 'a');
        // No launch of the program hands such a link over: it refuses it itself.
        QTest::newRow("two links on two lines") << QByteArray(
            "{\"links\":[\"ovalin://pair?lan=127.0.0.1&tok=a\\novalin://pair?lan=127.0.0.1&tok=b\"]}\n");
        // The doubled backslash sends a JSON escape that becomes the ESC character only after
        // parsing. The first link is fine, yet the whole message must be refused, with no part of
        // it delivered.
        QTest::newRow("a link with an escape sequence")
            << QByteArray("{\"links\":[\"ovalin://wake\",\"ovalin://wake\\u001b[2J\"]}\n");
    }
    void malformedAndOversizedMessagesAreRefused() {
        QFETCH(QByteArray, message);
        const QString path = socketPath("refuse.sock");
        OrloSingleInstance primary(path);
        QCOMPARE(primary.claim({}), OrloSingleInstance::Role::Primary);
        QSignalSpy received(&primary, &OrloSingleInstance::linksReceived);
        // A message can carry links and an open_voice value, so both signals are watched: a bad
        // value in one must not let the other through.
        QSignalSpy voice(&primary, &OrloSingleInstance::openVoiceReceived);

        QLocalSocket peer;
        peer.connectToServer(path);
        QVERIFY(peer.waitForConnected(2000));
        peer.write(message);
        peer.flush();
        // The test never closes this socket, so the unconnected state means the primary hung up.
        // The macro runs the event loop while it polls, which lets the primary, living in the same
        // thread, read and refuse.
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 3000);
        // Bytes received before the disconnect stay readable, so a reply beginning with "ok" would
        // still be seen here.
        QVERIFY(!peer.readAll().startsWith("ok"));
        QCOMPARE(received.size(), 0);
        QCOMPARE(voice.size(), 0);

        // The primary still serves well-formed hand-overs afterwards.
        OrloSingleInstance later(path);
        QCOMPARE(later.claim({QStringLiteral("ovalin://wake")}), OrloSingleInstance::Role::Secondary);
    }

    void peerThatSendsNothingIsDropped() {
        const QString path = socketPath("idle.sock");
        OrloSingleInstance primary(path);
        // Set before the claim, so it is in force for the first peer. At 100 ms the drop falls
        // well within the 3000 ms allowed below.
        primary.setReadTimeoutMs(100);
        QCOMPARE(primary.claim({}), OrloSingleInstance::Role::Primary);
        QLocalSocket peer;
        peer.connectToServer(path);
        QVERIFY(peer.waitForConnected(2000));
        QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 3000);
    }
};

QTEST_GUILESS_MAIN(tst_OrloSingleInstance)
#include "tst_OrloSingleInstance.moc"
