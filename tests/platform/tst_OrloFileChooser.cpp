// The desktop's file chooser through the portal: a stand-in portal on the test's session bus records
// what it is asked (start folder, several files or one, filters, the name a copy is saved under) and
// answers with files, a cancel, or not at all; without a portal the view is told to open its own panel.

#include "platform/OrloFileChooser.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Runs the chooser against a fake portal living in the same process and thread but on its own bus
// connection, so requests and answers really cross the session bus. A test opens a chooser, spins
// the event loop until the fake has counted the call, checks the options it recorded, then has it
// send a Response and watches the chooser's signals. The fake is shared by all tests and remembers
// only its latest call, so call counts are compared with a value taken before opening, and an
// answer goes to the newest request.
const QString kServiceName = QStringLiteral("org.ovalin.test.FakePortal");

// The filters as the chooser sent them: name and globs.
QList<QPair<QString, QStringList>> readFilters(const QVariant &value) {
    // The value is an array of structures, each a name and an array of (number, pattern) pairs.
    // Every begin needs its matching end in the same nesting, because atEnd() speaks of the
    // container currently entered.
    QList<QPair<QString, QStringList>> out;
    // Must stay const: the const overloads of beginArray() and beginStructure() read, while the
    // non-const ones are for writing.
    const QDBusArgument arg = value.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString name;
        QStringList globs;
        arg.beginStructure();
        arg >> name;
        arg.beginArray();
        while (!arg.atEnd()) {
            uint type = 0;
            QString pattern;
            arg.beginStructure();
            arg >> type >> pattern;
            arg.endStructure();
            // Only patterns of kind 0 are collected; entries of another kind are read past, so the
            // position stays right, and dropped.
            if (type == 0)
                globs << pattern;
        }
        arg.endArray();
        arg.endStructure();
        out.append({name, globs});
    }
    arg.endArray();
    return out;
}

} // namespace

// Answers OpenFile like the portal: the request path from the caller's name and token, then the
// Response signal there when the test says so.
class FakeFileChooserPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")

public:
    explicit FakeFileChooserPortal(QDBusConnection bus) : m_bus(bus) {}

    QString method;
    QString parentWindow;
    QString title;
    QVariantMap options;
    QString handle;
    int calls = 0;

    // Needs an earlier call, since the signal goes out on the handle that ask() stored. It is sent
    // over the connection owning the service name, so its sender is the portal's own. Response 0
    // with URIs is a choice, 1 a cancel.
    void respond(uint response, const QStringList &uris) {
        QDBusMessage signal = QDBusMessage::createSignal(
            handle, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        QVariantMap results;
        // A cancel carries no "uris" key at all, rather than an empty list.
        if (!uris.isEmpty())
            results.insert(QStringLiteral("uris"), uris);
        signal << response << results;
        m_bus.send(signal);
    }

public slots:
    // The slot's name and parameter types form the D-Bus method that callers see, so changing
    // either makes the chooser's call miss it.
    QDBusObjectPath OpenFile(const QString &parent, const QString &dialogTitle, const QVariantMap &opts) {
        return ask(QStringLiteral("OpenFile"), parent, dialogTitle, opts);
    }
    QDBusObjectPath SaveFile(const QString &parent, const QString &dialogTitle, const QVariantMap &opts) {
        return ask(QStringLiteral("SaveFile"), parent, dialogTitle, opts);
    }

private:
    // Keeps the whole request for the test to look at, replacing the previous one, so an option
    // left out of this call cannot linger from the last.
    QDBusObjectPath ask(const QString &name, const QString &parent, const QString &dialogTitle,
                        const QVariantMap &opts) {
        ++calls;
        method = name;
        parentWindow = parent;
        title = dialogTitle;
        options = opts;
        // message() is valid only while a D-Bus call is being handled. A caller ":1.42" loses its
        // colon and has its dot replaced, giving "1_42"; with the token "abc" the handle ends in
        // "request/1_42/abc".
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                     .arg(sender, opts.value(QStringLiteral("handle_token")).toString());
        return QDBusObjectPath(handle);
    }

    QDBusConnection m_bus;
};

// A chooser of one file, opened through the portal, and what it answered.
struct OpenFileChooser {
    OrloFileChooser chooser;
    // The spies are declared after the chooser because their initialisers take its address;
    // members are built in declaration order.
    QSignalSpy accepted{&chooser, &OrloFileChooser::accepted};
    QSignalSpy rejected{&chooser, &OrloFileChooser::rejected};

    // Opens it; true once the portal was asked.
    bool askedBy(const FakeFileChooserPortal &portal) {
        chooser.setPurpose(QStringLiteral("file"));
        const int before = portal.calls;
        chooser.open();
        // The wait runs the event loop, which the fake needs to receive the call, as it lives on
        // this same thread. The count is compared with before + 1 because it keeps growing across
        // tests.
        return QTest::qWaitFor([&] { return portal.calls == before + 1; }, 5000);
    }
};

class tst_OrloFileChooser : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeFileChooserPortal> m_portal;
    // Optional because a QDBusConnection has no default constructor and the bus is joined only in
    // initTestCase().
    std::optional<QDBusConnection> m_portalBus;

private slots:
    void initTestCase() {
        if (!QDBusConnection::sessionBus().isConnected())
            QSKIP("no session bus");
        // A separately named connection has its own unique bus name, which lets the tests tell the
        // portal's messages from those of other senders.
        m_portalBus =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        QVERIFY(m_portalBus->isConnected());
        m_portal = std::make_unique<FakeFileChooserPortal>(*m_portalBus);
        // The object is exported before the name is claimed, so a caller that finds the name also
        // finds the object behind it.
        QVERIFY(m_portalBus->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), m_portal.get(),
                                            QDBusConnection::ExportAllSlots));
        QVERIFY(m_portalBus->registerService(kServiceName));
    }
    // Runs before every test and data row, which undoes the service name that the fallback test
    // sets.
    void init() { OrloFileChooser::setPortalService(kServiceName); }
    void cleanupTestCase() {
        OrloFileChooser::setPortalService(QString::fromLatin1(OrloFileChooser::kPortalService));
        // Still empty when initTestCase() skipped for lack of a session bus.
        if (m_portalBus) {
            m_portalBus->unregisterService(kServiceName);
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        }
    }

    void severalPhotosFromPictures() {
        OrloFileChooser chooser;
        chooser.setPurpose(QStringLiteral("images"));
        chooser.setTitle(QStringLiteral("Photos"));
        QSignalSpy accepted(&chooser, &OrloFileChooser::accepted);
        QSignalSpy fallback(&chooser, &OrloFileChooser::fallbackNeeded);
        const int before = m_portal->calls;
        chooser.open();
        // The chooser counts as open at once, before the portal has seen the request.
        QVERIFY(chooser.isOpen());
        QTRY_COMPARE(m_portal->calls, before + 1);

        QCOMPARE(m_portal->title, QStringLiteral("Photos"));
        QCOMPARE(m_portal->options.value(QStringLiteral("multiple")).toBool(), true);
        QByteArray folder = QFile::encodeName(chooser.plan().startFolder);
        // The folder travels as bytes with a closing NUL, so "/home/u" is sent as eight bytes, not
        // seven.
        folder.append('\0');
        QCOMPARE(m_portal->options.value(QStringLiteral("current_folder")).toByteArray(), folder);
        const auto filters = readFilters(m_portal->options.value(QStringLiteral("filters")));
        QCOMPARE(filters.size(), 1);
        QCOMPARE(filters.first().first, QStringLiteral("Images"));
        QVERIFY(filters.first().second.contains(QStringLiteral("*.jpg")));
        QVERIFY(filters.first().second.contains(QStringLiteral("*.JPG"))); // camera names in capitals

        // Seven picked, one of them no local file: the six first local ones, in order.
        QStringList uris;
        // The remote address comes first on purpose: it must be dropped before the limit of six is
        // applied. Then p1 to p6 remain and p7 is cut; counting it towards the limit would leave
        // only five files.
        uris << QStringLiteral("https://example.invalid/remote.jpg");
        for (int i = 1; i <= 7; ++i)
            uris << QUrl::fromLocalFile(QStringLiteral("/home/u/Pictures/p%1.jpg").arg(i)).toString();
        m_portal->respond(0, uris);
        QTRY_COMPARE(accepted.size(), 1);
        const QList<QUrl> urls = accepted.first().first().value<QList<QUrl>>();
        QCOMPARE(urls.size(), 6);
        QCOMPARE(urls.first(), QUrl::fromLocalFile(QStringLiteral("/home/u/Pictures/p1.jpg")));
        QCOMPARE(urls.last(), QUrl::fromLocalFile(QStringLiteral("/home/u/Pictures/p6.jpg")));
        QVERIFY(!chooser.isOpen());
        QCOMPARE(fallback.size(), 0);
    }

    void oneVideoOrOneFile_data() {
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<bool>("hasFilters");
        QTest::newRow("video") << "video" << true;
        QTest::newRow("qr photo") << "qrPhoto" << true;
        QTest::newRow("file") << "file" << false;
    }

    void oneVideoOrOneFile() {
        QFETCH(QString, purpose);
        QFETCH(bool, hasFilters);
        OrloFileChooser chooser;
        chooser.setPurpose(purpose);
        QSignalSpy accepted(&chooser, &OrloFileChooser::accepted);
        const int before = m_portal->calls;
        chooser.open();
        QTRY_COMPARE(m_portal->calls, before + 1);
        QCOMPARE(m_portal->options.value(QStringLiteral("multiple")).toBool(), false);
        // With no filters the key itself is missing, not present with an empty list.
        QCOMPARE(m_portal->options.contains(QStringLiteral("filters")), hasFilters);
        // Two files answer a request for one, and just the first is passed on.
        m_portal->respond(0, {QUrl::fromLocalFile(QStringLiteral("/a/one")).toString(),
                              QUrl::fromLocalFile(QStringLiteral("/a/two")).toString()});
        QTRY_COMPARE(accepted.size(), 1);
        QCOMPARE(accepted.first().first().value<QList<QUrl>>(),
                 QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/a/one"))});
    }

    // Saving asks where, with the file's name and the start folder, and answers with the one place.
    void saveAsksWithTheNameAndFolder() {
        OrloFileChooser chooser;
        chooser.setPurpose(QStringLiteral("save"));
        chooser.setSuggestedName(QStringLiteral("Trip report.pdf"));
        QVERIFY(chooser.saving());
        QSignalSpy accepted(&chooser, &OrloFileChooser::accepted);
        const int before = m_portal->calls;
        chooser.open();
        QTRY_COMPARE(m_portal->calls, before + 1);
        QCOMPARE(m_portal->method, QStringLiteral("SaveFile"));
        QCOMPARE(m_portal->options.value(QStringLiteral("current_name")).toString(),
                 QStringLiteral("Trip report.pdf"));
        QByteArray folder = QFile::encodeName(chooser.plan().startFolder);
        folder.append('\0');
        QCOMPARE(m_portal->options.value(QStringLiteral("current_folder")).toByteArray(), folder);
        QCOMPARE(m_portal->options.value(QStringLiteral("modal")).toBool(), true);
        // These options belong to opening, so a save request leaves them out altogether instead of
        // sending false or an empty list.
        QVERIFY(!m_portal->options.contains(QStringLiteral("multiple")));
        QVERIFY(!m_portal->options.contains(QStringLiteral("filters")));
        // The name in the answer differs from the suggested one, which shows that the place the
        // portal returns is what counts.
        m_portal->respond(0,
                          {QUrl::fromLocalFile(QStringLiteral("/home/u/Downloads/report.pdf")).toString()});
        QTRY_COMPARE(accepted.size(), 1);
        QCOMPARE(accepted.first().first().value<QList<QUrl>>(),
                 QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/u/Downloads/report.pdf"))});

        // Opening is still OpenFile for the other purposes.
        chooser.setPurpose(QStringLiteral("file"));
        // The same chooser is used again after an answer, with its suggested name still set; that
        // name must not reach an OpenFile request.
        chooser.open();
        QTRY_COMPARE(m_portal->calls, before + 2);
        QCOMPARE(m_portal->method, QStringLiteral("OpenFile"));
        QVERIFY(!m_portal->options.contains(QStringLiteral("current_name")));
        // This request gets no answer, so the test closes it itself.
        chooser.close();
    }

    void cancelRejects() {
        OrloFileChooser chooser;
        chooser.setPurpose(QStringLiteral("images"));
        QSignalSpy accepted(&chooser, &OrloFileChooser::accepted);
        QSignalSpy rejected(&chooser, &OrloFileChooser::rejected);
        const int before = m_portal->calls;
        chooser.open();
        chooser.open(); // already open: no second chooser
        QTRY_COMPARE(m_portal->calls, before + 1);
        // The check above passes as soon as the first call arrives; the pause gives a second one
        // time to show up before counting again.
        QTest::qWait(50);
        QCOMPARE(m_portal->calls, before + 1);
        m_portal->respond(1, {});
        QTRY_COMPARE(rejected.size(), 1);
        QCOMPARE(accepted.size(), 0);
        QVERIFY(!chooser.isOpen());
    }

    void closedChooserIgnoresALateAnswer() {
        OpenFileChooser open;
        QVERIFY(open.askedBy(*m_portal));
        open.chooser.close();
        QVERIFY(!open.chooser.isOpen());
        // The fake still holds the closed request's handle, so this answer goes to the very path
        // the chooser had been given.
        m_portal->respond(0, {QUrl::fromLocalFile(QStringLiteral("/a/late")).toString()});
        QTest::qWait(200);
        QCOMPARE(open.accepted.size(), 0);
        // Closing from code is not a cancel by the user, so neither signal is sent.
        QCOMPARE(open.rejected.size(), 0);
    }

    // Any connection on the session bus can send a Response on the request path (it is made of our
    // name and a token, both readable by others): only the portal's own answer, on the path it gave,
    // picks files.
    void forgedAnswersAreIgnored_data() {
        QTest::addColumn<QString>("forgery");
        QTest::newRow("another connection, to everyone") << "broadcast";
        QTest::newRow("another connection, to us alone") << "unicast";
        QTest::newRow("the portal, on another path") << "other path";
    }
    void forgedAnswersAreIgnored() {
        QFETCH(QString, forgery);
        QDBusConnection forger =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("forger"));
        QVERIFY(forger.isConnected());
        OpenFileChooser open;
        QVERIFY(open.askedBy(*m_portal));
        // askedBy() returns when the fake has been called, while its reply with the handle may
        // still be under way.
        QTest::qWait(50); // the chooser has the portal's answer to its call

        const QString path = forgery == QLatin1String("other path") ? m_portal->handle + QStringLiteral("x")
                                                                    : m_portal->handle;
        QDBusMessage signal = QDBusMessage::createSignal(
            path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        // A targeted signal reaches the named connection without a matching subscription on the
        // bus, so the chooser itself has to tell who sent it.
        if (forgery == QLatin1String("unicast"))
            signal = QDBusMessage::createTargetedSignal(QDBusConnection::sessionBus().baseService(), path,
                                                        QStringLiteral("org.freedesktop.portal.Request"),
                                                        QStringLiteral("Response"));
        // The explicit uint matters: a plain 0 would be sent as a signed integer and give the
        // signal another signature than a real Response.
        signal << uint(0)
               << QVariantMap{{QStringLiteral("uris"),
                               QStringList{QUrl::fromLocalFile(QStringLiteral("/tmp/forged")).toString()}}};
        // Each row gets one thing wrong: the right path from the wrong connection, or the right
        // connection on the wrong path.
        QDBusConnection &sender = forgery == QLatin1String("other path") ? *m_portalBus : forger;
        QVERIFY(sender.send(signal));
        QTest::qWait(300);
        QCOMPARE(open.accepted.size(), 0);
        QCOMPARE(open.rejected.size(), 0);
        QVERIFY(open.chooser.isOpen());

        // The true answer must still get through, which shows that the ignored signals did not end
        // the request.
        m_portal->respond(0, {QUrl::fromLocalFile(QStringLiteral("/home/u/real.txt")).toString()});
        QTRY_COMPARE(open.accepted.size(), 1);
        QCOMPARE(open.accepted.first().first().value<QList<QUrl>>(),
                 QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/home/u/real.txt"))});
        // Connecting under a name already in use returns the existing connection, so it is dropped
        // here and the next row starts with a new one.
        QDBusConnection::disconnectFromBus(QStringLiteral("forger"));
    }

    void noPortalFallsBackToQtsDialog_data() {
        QTest::addColumn<QString>("service");
        QTest::newRow("nobody answers") << "org.ovalin.test.NoSuchPortal";
        QTest::newRow("portal turned off") << "";
    }

    void noPortalFallsBackToQtsDialog() {
        QFETCH(QString, service);
        // Overrides the name set by init(), and must come before open().
        OrloFileChooser::setPortalService(service);
        OrloFileChooser chooser;
        chooser.setPurpose(QStringLiteral("images"));
        QSignalSpy fallback(&chooser, &OrloFileChooser::fallbackNeeded);
        QSignalSpy rejected(&chooser, &OrloFileChooser::rejected);
        chooser.open();
        QTRY_COMPARE(fallback.size(), 1);
        QVERIFY(!chooser.isOpen());
        // Falling back is reported apart from a cancel, so the view can tell when to show its own
        // panel.
        QCOMPARE(rejected.size(), 0);
    }
};

// No window is created, so the test runs without a display; the application object still supplies
// the event loop that D-Bus delivery needs.
QTEST_GUILESS_MAIN(tst_OrloFileChooser)
#include "tst_OrloFileChooser.moc"
