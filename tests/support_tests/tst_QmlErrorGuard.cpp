// A script error in a view fails the test that is running: on a tap, later from a timer, in a binding,
// and during initTestCase. The failure is the point, so the erring tests run in a child copy of this
// program (started with --child) and the parent reads how the child ended.

#include "QmlErrorGuard.h"
#include "ViewDriver.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Each Rectangle is one case, and its objectName is both the name the driver taps and the row tag
// in tap_data(). Loading raises no error by itself: the Text reads root.thing.name only while
// armed is true, so the null thing is first touched when the tap on "arms" re-evaluates the
// binding. "startsTimer" only starts the Timer, so its error comes 50 ms after the tap has
// returned. "fine" sets armed to the false it already holds.
const QByteArray kErringView = R"(
import QtQuick
Item {
    id: root
    implicitWidth: 300
    implicitHeight: 200
    property QtObject target: QtObject {}
    property QtObject thing: null
    property bool armed: false
    Rectangle {
        objectName: "callsWhatIsNotThere"
        width: 100; height: 50
        MouseArea { anchors.fill: parent; onClicked: root.target.notThere() }
    }
    Rectangle {
        objectName: "startsTimer"
        y: 60; width: 100; height: 50
        MouseArea { anchors.fill: parent; onClicked: later.start() }
    }
    Rectangle {
        objectName: "arms"
        y: 120; width: 100; height: 50
        MouseArea { anchors.fill: parent; onClicked: root.armed = true }
    }
    Rectangle {
        objectName: "fine"
        x: 150; width: 100; height: 50
        MouseArea { anchors.fill: parent; onClicked: root.armed = false }
    }
    Timer { id: later; interval: 50; onTriggered: noSuchName.start() }
    Text { x: 150; y: 120; text: root.armed ? root.thing.name : "" }
}
)";

} // namespace

// The child's tests; each ends well unless the guard fails it.
class ScriptErrorChild : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Set by runChild() for the initTestCase row alone; in other runs this passes at once and
        // the tap rows decide the result.
        if (!qEnvironmentVariableIsSet("OVALIN_GUARD_CHILD_INIT"))
            return;
        // A test with an engine of its own.
        QmlErrorGuard::install();
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The handler runs inside create() and throws there, but the object is still made.
        // QVERIFY(object) therefore passes, and only the guard can fail this function.
        component.setData("import QtQml\nQtObject { Component.onCompleted: nothing.here() }\n", QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY(object);
    }

    // Row tags repeat the button names because the parent looks for "tap(<button>)" in the output.
    void tap_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("waitMs");
        QTest::newRow("callsWhatIsNotThere") << "callsWhatIsNotThere" << 0;
        // 400 ms leaves ample room for the 50 ms timer to fire while this row is still the running
        // test, so the failure carries its name.
        QTest::newRow("startsTimer") << "startsTimer" << 400;
        QTest::newRow("arms") << "arms" << 0;
        QTest::newRow("fine") << "fine" << 100;
    }
    void tap() {
        QFETCH(QString, button);
        QFETCH(int, waitMs);
        // The variable is split at commas and compared name by name. With "arms,fine" the other
        // two rows return here and count as passed, so they print no FAIL line. An empty variable
        // selects no row.
        if (!qEnvironmentVariable("OVALIN_GUARD_CHILD_ROWS").split(',').contains(button))
            return;
        ViewDriver d;
        QVERIFY2(d.loadSource(kErringView), qPrintable(d.errors()));
        QVERIFY(d.click(button));
        // The view must outlive this wait, since the timer belongs to it and would be destroyed
        // with it.
        ViewDriver::wait(waitMs);
    }
};

// The parent side: it judges each child by exit code and printed output, and checks isQmlError()
// directly on sample messages.
class tst_QmlErrorGuard : public QObject {
    Q_OBJECT

    struct Run {
        // Stays -1 when the child times out or crashes, so those cases differ from a normal end
        // with failed tests.
        int exitCode = -1;
        QString output;
    };
    // Runs this same program again with --child and blocks until it ends, passing the wanted rows
    // and the init switch through the environment.
    static Run runChild(const QString &rows, bool errorInInit) {
        QProcess child;
        // The given environment replaces the child's whole one, so it starts from a copy of the
        // parent's.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OVALIN_GUARD_CHILD_ROWS"), rows);
        // Set or removed explicitly, because the copied environment could already hold the
        // variable.
        if (errorInInit)
            env.insert(QStringLiteral("OVALIN_GUARD_CHILD_INIT"), QStringLiteral("1"));
        else
            env.remove(QStringLiteral("OVALIN_GUARD_CHILD_INIT"));
        child.setProcessEnvironment(env);
        // Both streams land in one text, so the checks find a message whichever stream it was
        // written to.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child")});
        Run run;
        // Also false when the program could not be started. After a kill, the second wait lets the
        // process end before QProcess is destroyed.
        if (!child.waitForFinished(120000)) {
            child.kill();
            child.waitForFinished();
            run.output = QStringLiteral("the child did not finish");
            return run;
        }
        run.output = QString::fromUtf8(child.readAll());
        // After a crash exitCode() has no useful meaning, so it is replaced by -1.
        run.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
        return run;
    }

private slots:
    void initTestCase() { QmlErrorGuard::install(); }

    // An empty "reported" means the child must pass; otherwise it is text the child's output must
    // contain.
    void scriptErrorsFailTheTest_data() {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<bool>("errorInInit");
        QTest::addColumn<QString>("reported");
        QTest::newRow("nothing wrong") << "fine" << false << QString();
        QTest::newRow("a tap calls what QML cannot reach")
            << "callsWhatIsNotThere" << false << "TypeError: Property 'notThere'";
        QTest::newRow("a timer, later") << "startsTimer" << false << "ReferenceError: noSuchName";
        QTest::newRow("a binding") << "arms" << false << "TypeError: Cannot read property 'name'";
        // Only one of the three errors is looked for by text here; the loop over the rows checks
        // that the other two failed as well.
        QTest::newRow("all three and a good one")
            << "callsWhatIsNotThere,startsTimer,arms,fine" << false << "ReferenceError: noSuchName";
        QTest::newRow("initTestCase") << "fine" << true << "ReferenceError: nothing";
    }
    void scriptErrorsFailTheTest() {
        QFETCH(QString, rows);
        QFETCH(bool, errorInInit);
        QFETCH(QString, reported);
        const Run run = runChild(rows, errorInInit);
        // Must come before the next check: -1 is also unequal to 0, so a crashed child would
        // otherwise pass for one whose tests failed as expected.
        QVERIFY2(run.exitCode >= 0, qPrintable(run.output));
        const bool shouldFail = !reported.isEmpty();
        QVERIFY2((run.exitCode != 0) == shouldFail, qPrintable(run.output));
        // For "nothing wrong" this holds trivially, as every string contains the empty one.
        QVERIFY2(run.output.contains(reported), qPrintable(run.output));
        // QtTest runs no test functions after initTestCase fails, so there are no tap lines to
        // judge and the test returns early.
        if (errorInInit) {
            QVERIFY2(run.output.contains(QStringLiteral("FAIL!  : ScriptErrorChild::initTestCase()")),
                     qPrintable(run.output));
            return;
        }
        // Exactly the rows that erred failed, each in its own name.
        for (const QString &row : rows.split(QLatin1Char(','))) {
            const QString failed = QStringLiteral("FAIL!  : ScriptErrorChild::tap(%1)").arg(row);
            // Compares two truths: a FAIL line must be present for an erring row and absent for
            // "fine". For "arms,fine" that means tap(arms) is found and tap(fine) is not.
            QVERIFY2(run.output.contains(failed) == (row != QLatin1String("fine")), qPrintable(run.output));
        }
    }

    // The true rows have a location, then the error's type. The false ones lack one of these: a
    // location with another warning, the type's name inside plain text, or a longer name that
    // merely ends in TypeError.
    void recognisesTheEnginesReports_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("isError");
        QTest::newRow("TypeError with a line")
            << "qrc:/qt/qml/Ovalin/OrloPersonalVoiceRecordControls.qml:94: TypeError: Property "
               "'cancelRecording' of object PersonalVoiceLiveRecorder(0x5555) is not a function"
            << true;
        QTest::newRow("ReferenceError with a column")
            << "qrc:/qt/qml/Ovalin/X.qml:12:5: ReferenceError: foo is not defined" << true;
        QTest::newRow("unknown file")
            << "<Unknown File>: TypeError: Cannot read property 'a' of null" << true;
        QTest::newRow("other warning") << "qrc:/X.qml:3: Unable to assign [undefined] to QString" << false;
        QTest::newRow("the words in text") << "the user typed TypeError: here" << false;
        QTest::newRow("a TypeError that is a name") << "MyTypeError: nope" << false;
    }
    void recognisesTheEnginesReports() {
        QFETCH(QString, message);
        QFETCH(bool, isError);
        QCOMPARE(QmlErrorGuard::isQmlError(message), isError);
    }
};

int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0) {
        // QtTest would reject --child as an unknown option, so it is left out: {prog, --child,
        // -v2} becomes {prog, -v2}. The pointers are argv's own and stay valid throughout main.
        std::vector<char *> args{argv[0]};
        for (int i = 2; i < argc; ++i)
            args.push_back(argv[i]);
        ScriptErrorChild child;
        return QTest::qExec(&child, int(args.size()), args.data());
    }
    tst_QmlErrorGuard test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_QmlErrorGuard.moc"
