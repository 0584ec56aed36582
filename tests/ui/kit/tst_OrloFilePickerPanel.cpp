// The in-window picker panel reads folders off the GUI thread: a folder of a hundred thousand files
// leaves the window drawing while the busy mark turns, each opening and each move to a folder lists it
// once, and a listing the user has moved away from (or closed the panel on) stops and lands nowhere.

#include "ViewDriver.h"

#include "ui/kit/OrloFileBrowserModel.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

namespace {

const char *const kHost = R"qml(
import QtQuick
import Ovalin
Item {
    id: root
    property var palette
    property string lang
    property url folder
    implicitWidth: 390
    implicitHeight: 640
    OrloFilePickerPanel {
        objectName: "panel"
        colors: root.palette
        lang: root.lang
        title: "Files"
        startFolder: root.folder
        maxCount: 3
    }
}
)qml";

bool touch(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

QStringList rowNames(const OrloFileBrowserModel *model) {
    QStringList out;
    for (const auto &e : model->entries())
        out << e.name;
    return out;
}

// Where a test holds a listing back: before it reads (a slow mount), or after it has read, before
// its rows are handed over.
enum class Hold { None, BeforeReading, BeforeDelivery };

} // namespace

Q_DECLARE_METATYPE(Hold)

class tst_OrloFilePickerPanel : public QObject {
    Q_OBJECT

    // What the listings did, written on their worker threads.
    QMutex m_mutex;
    QHash<QString, int> m_started;
    QList<QPair<QString, bool>> m_ended;
    // One listing of m_holdFolder waits at m_hold until released.
    Hold m_hold = Hold::None;
    QString m_holdFolder;
    std::atomic<bool> m_held{false};
    std::atomic<int> m_waiting{0};
    QSemaphore m_release;

    QTemporaryDir m_dir;
    std::unique_ptr<ViewDriver> d;
    QObject *m_panel = nullptr;
    OrloFileBrowserModel *m_browser = nullptr;

    QString folder(const QString &name = {}) const {
        return name.isEmpty() ? QDir::cleanPath(m_dir.path()) : QDir::cleanPath(m_dir.filePath(name));
    }
    int started(const QString &path) {
        const QMutexLocker lock(&m_mutex);
        return m_started.value(path);
    }
    QList<QPair<QString, bool>> ended() {
        const QMutexLocker lock(&m_mutex);
        return m_ended;
    }
    void holdAt(const QString &path, Hold where) {
        const QMutexLocker lock(&m_mutex);
        m_holdFolder = path;
        m_hold = where;
    }
    void maybeHold(const QString &path, Hold where) {
        {
            const QMutexLocker lock(&m_mutex);
            if (m_hold != where || m_holdFolder != path)
                return;
            m_hold = Hold::None;
        }
        ++m_waiting;
        m_held = true;
        m_release.acquire();
        --m_waiting;
    }

    bool load(const QString &start) {
        d = std::make_unique<ViewDriver>();
        if (!d->loadSource(kHost, {{QStringLiteral("folder"), QUrl::fromLocalFile(start)}}))
            return false;
        m_panel = d->findObject(QStringLiteral("panel"));
        m_browser =
            m_panel ? qobject_cast<OrloFileBrowserModel *>(m_panel->property("browser").value<QObject *>())
                    : nullptr;
        return m_browser;
    }
    bool open() {
        QMetaObject::invokeMethod(m_panel, "open");
        return QTest::qWaitFor([&] { return m_panel->property("opened").toBool(); });
    }
    bool listed() {
        return QTest::qWaitFor([&] { return !m_browser->busy(); }, 60000);
    }
    bool shows(const char *name) const {
        QQuickItem *item = d->find(QString::fromLatin1(name));
        return item && item->isVisible();
    }
    bool tapRow(const QString &name) {
        QQuickItem *row = nullptr;
        if (!QTest::qWaitFor([&] { return (row = d->find(QStringLiteral("filePickerRow_") + name)); }))
            return false;
        ViewDriver::placeNow(row);
        return d->click(row);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QDir root(m_dir.path());
        for (const char *sub : {"sub", "slow", "empty"})
            QVERIFY(root.mkpath(QString::fromLatin1(sub)));
        for (const char *file : {"a.txt", "b.txt", "sub/inner.txt", "slow/s1.txt", "slow/s2.txt"})
            QVERIFY(touch(m_dir.filePath(QString::fromLatin1(file))));
        OrloFileBrowserModel::setListingHooksForTests({[this](const QString &path) {
                                                           {
                                                               const QMutexLocker lock(&m_mutex);
                                                               ++m_started[path];
                                                           }
                                                           maybeHold(path, Hold::BeforeReading);
                                                       },
                                                       [this](const QString &path, bool complete) {
                                                           {
                                                               const QMutexLocker lock(&m_mutex);
                                                               m_ended.append({path, complete});
                                                           }
                                                           maybeHold(path, Hold::BeforeDelivery);
                                                       }});
    }

    void cleanupTestCase() { OrloFileBrowserModel::setListingHooksForTests({}); }

    void init() {
        const QMutexLocker lock(&m_mutex);
        m_started.clear();
        m_ended.clear();
        m_hold = Hold::None;
        m_held = false;
    }

    void cleanup() {
        // A listing a failed test left held goes on, and ends before the next test counts.
        if (const int stuck = m_waiting - m_release.available(); stuck > 0)
            m_release.release(stuck);
        QVERIFY(QTest::qWaitFor([&] { return m_waiting == 0; }));
        d.reset();
    }

    // A hundred thousand files: the window draws on while they are read and their rows come in, in
    // batches, and the busy mark turns meanwhile.
    void hugeFolderKeepsTheWindowDrawing() {
        QTemporaryDir huge;
        QVERIFY(huge.isValid());
        constexpr int kFiles = 100000;
        QVERIFY(QDir(huge.path()).mkpath(QStringLiteral("inside")));
        for (int i = kFiles - 1; i >= 0; --i)
            QVERIFY(touch(huge.filePath(QStringLiteral("file %1.txt").arg(i))));
        QVERIFY2(load(huge.path()), qPrintable(d->errors()));

        std::atomic<int> frames{0};
        int framesAtStart = -1;
        int framesAtEnd = -1;
        bool markShown = false;
        const QList<QMetaObject::Connection> watching{
            connect(
                d->window(), &QQuickWindow::afterRendering, this, [&] { ++frames; }, Qt::DirectConnection),
            connect(m_browser, &OrloFileBrowserModel::busyChanged, this,
                    [&] { (m_browser->busy() ? framesAtStart : framesAtEnd) = frames; }),
            connect(m_browser, &QAbstractItemModel::rowsInserted, this,
                    [&] { markShown = markShown || shows("filePickerBusy"); })};
        const auto unwatch = qScopeGuard([&] {
            for (const auto &c : watching)
                disconnect(c);
        });
        QSignalSpy batches(m_browser, &QAbstractItemModel::rowsInserted);

        QVERIFY(open());
        QVERIFY(m_browser->busy());
        QVERIFY(listed());
        QCOMPARE(m_browser->rowCount(), kFiles + 1);
        QVERIFY2(framesAtStart >= 0 && framesAtEnd - framesAtStart >= 3,
                 qPrintable(QStringLiteral("%1 frames while listing").arg(framesAtEnd - framesAtStart)));
        QVERIFY(batches.size() > 1);
        QVERIFY(markShown);
        QVERIFY(!shows("filePickerBusy"));
        // Folders first, then by name with numbers in order.
        QCOMPARE(m_browser->entries().at(0).name, QStringLiteral("inside"));
        QCOMPARE(m_browser->entries().at(1).name, QStringLiteral("file 0.txt"));
        QCOMPARE(m_browser->entries().at(10).name, QStringLiteral("file 9.txt"));
        QCOMPARE(m_browser->entries().at(11).name, QStringLiteral("file 10.txt"));
        QCOMPARE(m_browser->entries().last().name, QStringLiteral("file 99999.txt"));
        QCOMPARE(started(QDir::cleanPath(huge.path())), 1);
        QVERIFY(d->find(QStringLiteral("filePickerRow_file 0.txt")));
    }

    // Each opening lists the folder once, and so does each move into a folder or up from it; a closed
    // panel lists nothing.
    void oneListingPerOpenAndPerMove() {
        QVERIFY2(load(folder()), qPrintable(d->errors()));
        QCOMPARE(started(folder()), 0);
        QVERIFY(open());
        QVERIFY(listed());
        QCOMPARE(rowNames(m_browser), (QStringList{"empty", "slow", "sub", "a.txt", "b.txt"}));
        QTest::qWait(100);
        QCOMPARE(started(folder()), 1);

        QVERIFY(tapRow(QStringLiteral("sub")));
        QVERIFY(listed());
        QCOMPARE(rowNames(m_browser), QStringList{"inner.txt"});
        QVERIFY(d->click(QStringLiteral("filePickerUp")));
        QVERIFY(listed());
        QCOMPARE(rowNames(m_browser).size(), 5);

        QVERIFY(d->click(QStringLiteral("filePickerCancel")));
        QTRY_VERIFY(!m_panel->property("opened").toBool());
        m_panel->setProperty("nameFilters", QStringList{QStringLiteral("Text (*.txt)")});
        QTest::qWait(100);
        QCOMPARE(started(folder()), 2);
        QVERIFY(open());
        QVERIFY(listed());
        QTest::qWait(100);
        QCOMPARE(started(folder()), 3);
        QCOMPARE(started(folder(QStringLiteral("sub"))), 1);
        QCOMPARE(ended().size(), 4);
    }

    // The busy mark turns while the folder is read, the empty-folder note waits for the listing, and
    // both settle on what the folder holds.
    void busyMarkShowsAndClears_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("files") << QStringLiteral("slow") << QStringList{"s1.txt", "s2.txt"};
        QTest::newRow("an empty folder") << QStringLiteral("empty") << QStringList{};
    }

    void busyMarkShowsAndClears() {
        QFETCH(QString, start);
        QFETCH(QStringList, rows);
        QVERIFY2(load(folder(start)), qPrintable(d->errors()));
        holdAt(folder(start), Hold::BeforeReading);
        QVERIFY(open());
        QTRY_VERIFY(m_held);
        d->settle();
        QVERIFY(shows("filePickerBusy"));
        QVERIFY(!shows("filePickerEmpty"));
        QCOMPARE(m_browser->rowCount(), 0);
        m_release.release();
        QVERIFY(listed());
        d->settle();
        QVERIFY(!shows("filePickerBusy"));
        QCOMPARE(shows("filePickerEmpty"), rows.isEmpty());
        QCOMPARE(rowNames(m_browser), rows);
    }

    // The user taps into a slow folder and goes back up, or closes the panel, before its listing is
    // done: that listing stops (when still reading) and its rows never show.
    void supersededListingDoesNotLand_data() {
        QTest::addColumn<Hold>("hold");
        QTest::addColumn<bool>("close");
        QTest::newRow("up while reading") << Hold::BeforeReading << false;
        QTest::newRow("up while on its way") << Hold::BeforeDelivery << false;
        QTest::newRow("closed while reading") << Hold::BeforeReading << true;
        QTest::newRow("closed while on its way") << Hold::BeforeDelivery << true;
    }

    void supersededListingDoesNotLand() {
        QFETCH(Hold, hold);
        QFETCH(bool, close);
        QVERIFY2(load(folder()), qPrintable(d->errors()));
        QVERIFY(open());
        QVERIFY(listed());
        const QStringList top = rowNames(m_browser);
        holdAt(folder(QStringLiteral("slow")), hold);
        QVERIFY(tapRow(QStringLiteral("slow")));
        QTRY_VERIFY(m_held);
        QCOMPARE(m_browser->folderName(), QStringLiteral("slow"));
        QVERIFY(m_browser->busy());
        if (close) {
            QVERIFY(d->click(QStringLiteral("filePickerCancel")));
            QTRY_VERIFY(!m_panel->property("opened").toBool());
            QVERIFY(!m_browser->busy());
        } else {
            QVERIFY(d->click(QStringLiteral("filePickerUp")));
            QVERIFY(listed());
            QCOMPARE(rowNames(m_browser), top);
        }
        const auto endsOfSlow = [&] {
            QList<bool> out;
            for (const auto &[path, complete] : ended()) {
                if (path == folder(QStringLiteral("slow")))
                    out << complete;
            }
            return out;
        };
        m_release.release();
        QTRY_COMPARE(endsOfSlow().size(), 1);
        QTest::qWait(100);
        // Read to its end only when it was let go after reading.
        QCOMPARE(endsOfSlow(), QList<bool>{hold == Hold::BeforeDelivery});
        QVERIFY(!m_browser->busy());
        QVERIFY(!d->find(QStringLiteral("filePickerRow_s1.txt")));
        if (close) {
            QCOMPARE(m_browser->folderName(), QStringLiteral("slow"));
            QVERIFY(!rowNames(m_browser).contains(QStringLiteral("s1.txt")));
        } else {
            QCOMPARE(rowNames(m_browser), top);
        }
    }
};

QTEST_MAIN(tst_OrloFilePickerPanel)
#include "tst_OrloFilePickerPanel.moc"
