// The add-on's status and start requests over real HTTP to a fake PC on 127.0.0.1: an answer is read
// into memory only within the JSON limit, whether its length is announced or not, and one over it
// fails as an unreachable add-on does, however well-formed it is.

#include "../store/OrloStoreTestEnv.h"
#include "FakePc.h"
#include "remote/OrloRemoteNetworkSteps.h"
#include "remote/OrloRemoteSessionController.h"
#include "store/OrloDownloadLimits.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// A small limit, so that an answer can be paced in pieces and the fake PC's count of what left it
// shows where the phone closed the connection.
constexpr qint64 kSmallLimit = 64LL * 1024;
constexpr int kPieceBytes = 4 * 1024;
constexpr int kPieceEveryMs = 5;

// A status the session would act on: the add-on is there and running.
const QByteArray kStatus = R"({"ok":true,"addon":{"installed":true,"running":true,"port":18770}})";

// The limits are the point here, not the time-outs: these leave a slow machine all the time it needs.
OrloRemoteTimings patientTimings() {
    OrloRemoteTimings t;
    t.probeTimeoutSec = 60;
    t.wakeTimeoutSec = 60;
    return t;
}

// A well-formed JSON answer of lead + filler bytes of blanks, framed as asked: "length" announces
// its whole length as Content-Length, "chunked" sends it in chunks, "close" ends it by closing.
FakePc::Reply paddedAnswer(const QByteArray &lead, qint64 filler, const QString &framing, int everyMs,
                           int pieceBytes) {
    FakePc::Reply reply;
    FakePc::Reply::Stream stream;
    stream.lead = lead;
    stream.filler = ' ';
    stream.bytes = filler;
    stream.pieceBytes = pieceBytes;
    stream.everyMs = everyMs;
    stream.declaredLength = framing == QLatin1String("length") ? lead.size() + filler : -1;
    stream.chunked = framing == QLatin1String("chunked");
    reply.stream = stream;
    return reply;
}

} // namespace

class tst_OrloRemoteNetworkSteps : public QObject {
    Q_OBJECT

private slots:
    // Status and start answers in each framing: one within the limit is taken whole, one over it is
    // refused on its Content-Length before its body comes, or cut where it crosses the limit (the PC
    // having sent little more than the limit of what it meant to send).
    void answersOverTheLimit_data() {
        QTest::addColumn<bool>("start");
        QTest::addColumn<QString>("framing");
        QTest::addColumn<qint64>("filler");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<qint64>("mostStreamed"); // filler bytes that may have left the PC
        const qint64 within = kSmallLimit - kStatus.size() - 1;
        const qint64 over = 4 * kSmallLimit;
        for (const bool start : {false, true}) {
            const char *step = start ? "start" : "status";
            for (const char *framing : {"length", "chunked", "close"}) {
                QTest::addRow("%s, within the limit, %s", step, framing)
                    << start << QString::fromLatin1(framing) << within << true << within;
                // Refused on its head: at most the pieces on their way when the phone closed.
                const qint64 most = QByteArray(framing) == "length" ? kSmallLimit / 4 : kSmallLimit * 3 / 2;
                QTest::addRow("%s, four times the limit, %s", step, framing)
                    << start << QString::fromLatin1(framing) << over << false << most;
            }
        }
    }

    void answersOverTheLimit() {
        QFETCH(bool, start);
        QFETCH(QString, framing);
        QFETCH(qint64, filler);
        QFETCH(bool, taken);
        QFETCH(qint64, mostStreamed);
        FakePc pc;
        QVERIFY(pc.start());
        const QString path =
            start ? QStringLiteral("/api/addons/remote/start") : QStringLiteral("/api/addons/remote");
        pc.setReply(start ? QStringLiteral("POST") : QStringLiteral("GET"), path,
                    paddedAnswer(kStatus, filler, framing, kPieceEveryMs, kPieceBytes));
        OrloRemoteNetworkSteps steps(nullptr, patientTimings());
        steps.setMaxAnswerBytes(kSmallLimit);

        const auto answer = awaitTask(start ? steps.start(pc.baseUrl(), QStringLiteral("tok-1"), nullptr)
                                            : steps.probe(pc.baseUrl(), QStringLiteral("tok-1"), nullptr),
                                      30000);
        QVERIFY(answer.has_value()); // the step ended
        QCOMPARE(pc.requestsTo(path).size(), 1);
        if (taken) {
            QVERIFY(answer->has_value());
            QCOMPARE(**answer, QJsonDocument::fromJson(kStatus).object());
            QCOMPARE(pc.streamedBytes(), filler);
        } else {
            QVERIFY2(!answer->has_value(), "an answer over the limit was taken");
            QVERIFY2(pc.streamedBytes() <= mostStreamed, qPrintable(QString::number(pc.streamedBytes())));
        }
    }

    // The product's own limit is in force: a status answer twice its size, with no length announced,
    // is cut off (the rest of it never leaves the PC but for what the sockets' buffers hold).
    void productLimitHolds() {
        FakePc pc;
        QVERIFY(pc.start());
        const qint64 limit = OrloDownloadLimits::kJsonAnswerBytes;
        pc.setReply(QStringLiteral("GET"), QStringLiteral("/api/addons/remote"),
                    paddedAnswer(kStatus, 2 * limit, QStringLiteral("close"), 0, 1024 * 1024));
        OrloRemoteNetworkSteps steps(nullptr, patientTimings());
        const auto answer = awaitTask(steps.probe(pc.baseUrl(), QString(), nullptr), 60000);
        QVERIFY(answer.has_value());
        QVERIFY2(!answer->has_value(), "an answer over the limit was taken");
        const qint64 socketBuffers = 16LL * 1024 * 1024;
        QVERIFY2(pc.streamedBytes() <= limit + socketBuffers,
                 qPrintable(QString::number(pc.streamedBytes())));
    }

    // What the session makes of a status answer over the limit: the same as of an unreachable PC,
    // not what the answer says (here that the add-on is not installed).
    void sessionTakesOverLimitAsUnreachable_data() {
        QTest::addColumn<QString>("framing");
        QTest::addColumn<qint64>("filler");
        QTest::addColumn<QString>("error");
        const QString notInstalled =
            QStringLiteral("Vistrel is not installed on PC. Enable Remote Desktop in Ovalin Desktop.");
        const QString unreachable =
            QStringLiteral("Unable to connect to PC Vistrel (:18770). Check Wi-Fi/firewall or wake your PC.");
        QTest::newRow("within the limit") << "length" << qint64(1024) << notInstalled;
        QTest::newRow("over the limit, by length") << "length" << 2 * kSmallLimit << unreachable;
        QTest::newRow("over the limit, chunked") << "chunked" << 2 * kSmallLimit << unreachable;
        QTest::newRow("over the limit, to the close") << "close" << 2 * kSmallLimit << unreachable;
    }

    void sessionTakesOverLimitAsUnreachable() {
        QFETCH(QString, framing);
        QFETCH(qint64, filler);
        QFETCH(QString, error);
        OrloStoreTestEnv prefsEnv;
        FakePc pc;
        QVERIFY(pc.start());
        prefsEnv.pair(pc.baseUrl());
        pc.setReply(QStringLiteral("GET"), QStringLiteral("/api/addons/remote"),
                    paddedAnswer(R"({"ok":true,"addon":{"installed":false}})", filler, framing, kPieceEveryMs,
                                 kPieceBytes));
        OrloRemoteTimings timings = patientTimings();
        timings.firstMessageSec = 0.5;
        auto steps = std::make_shared<OrloRemoteNetworkSteps>(nullptr, timings);
        steps->setMaxAnswerBytes(kSmallLimit);
        OrloRemoteSessionDeps deps;
        deps.timings = timings;
        deps.steps = steps;
        OrloRemoteSessionController session(deps);
        session.startWithPrefs(prefsEnv.prefs, QStringLiteral("en"));
        QTRY_VERIFY_WITH_TIMEOUT(session.errorMessage().has_value(), 30000);
        QCOMPARE(*session.errorMessage(), error);
        QVERIFY(!session.isConnected());
        QCOMPARE(pc.requestsTo(QStringLiteral("/api/addons/remote")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_OrloRemoteNetworkSteps)
#include "tst_OrloRemoteNetworkSteps.moc"
