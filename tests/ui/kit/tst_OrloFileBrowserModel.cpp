// The in-window picker's listing and pick: folders first, then the files the filter takes (in either
// case), by name with numbers in order, hidden entries left out; files picked in order across folders,
// at most the limit, a second tap unpicks, and with a limit of one a tap replaces the pick. Saving, the
// files are only shown, folders open, and the name typed for the copy decides what Save may do. A folder
// is read on a worker thread, so each check of the rows waits for its listing.

#include "ui/kit/OrloFileBrowserModel.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The patterns are lower case while the fixture holds IMG_0002.JPG, so a listing with this filter
// also checks that case is ignored.
const QString kImages = QStringLiteral("Images (*.jpg *.jpeg *.png)");

// True only when the byte was written, not merely when the file opened. The parent folder must
// already exist, as opening a file does not create one.
bool touch(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

// Flattens the rows to text and marks folders with a trailing slash, so one list comparison checks
// names, order and kind together: the folder Holiday becomes "Holiday/".
QStringList names(const QList<OrloFileBrowserModel::Entry> &entries) {
    QStringList out;
    for (const auto &e : entries)
        out << (e.isFolder ? e.name + QLatin1Char('/') : e.name);
    return out;
}

// The listing under way has landed.
bool listed(const OrloFileBrowserModel &model) {
    // qWaitFor keeps the event loop running while it waits, and gives false on timeout, so callers
    // wrap this in QVERIFY.
    return QTest::qWaitFor([&] { return !model.busy(); });
}

} // namespace

// The tests share one directory tree, filled once, and each builds its own model. A test that adds
// to the tree has to take its additions away again, or later listings would see them.
class tst_OrloFileBrowserModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Only joins the name to the directory; nothing is looked up on disk, so it also serves for
    // names that must not exist, such as "missing".
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QDir root(m_dir.path());
        // Folders come before files because Holiday/beach.png needs its parent. Plain text order
        // would put "album 10" before "album 9", so this pair shows whether numbers are compared
        // by value.
        for (const char *folder : {"Holiday", "album 10", "album 9", ".hidden"})
            QVERIFY(root.mkpath(QString::fromLatin1(folder)));
        for (const char *file : {"b.png", "IMG_0002.JPG", "a.jpeg", "notes.txt", "photo 10.jpg",
                                 "photo 9.jpg", ".secret.jpg", "noext", "Holiday/beach.png"})
            QVERIFY(touch(path(QString::fromLatin1(file))));
    }

    void listing_data() {
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("expected");
        // The same folders are expected in each case, since the filters apply to files alone;
        // .hidden is left out.
        const QStringList folders{"album 9/", "album 10/", "Holiday/"};
        QTest::newRow("pictures") << QStringList{kImages}
                                  << folders + QStringList{"a.jpeg", "b.png", "IMG_0002.JPG", "photo 9.jpg",
                                                           "photo 10.jpg"};
        QTest::newRow("any file") << QStringList{}
                                  << folders + QStringList{"a.jpeg",      "b.png",     "IMG_0002.JPG",
                                                           "noext",       "notes.txt", "photo 9.jpg",
                                                           "photo 10.jpg"};
        // With two filters given, the pictures must stay out: the second entry has no effect on
        // the rows.
        QTest::newRow("only the first filter")
            << QStringList{"Text (*.txt)", kImages} << folders + QStringList{"notes.txt"};
    }

    void listing() {
        QFETCH(QStringList, filters);
        QFETCH(QStringList, expected);
        OrloFileBrowserModel model;
        model.setNameFilters(filters);
        model.setFolder(m_dir.path());
        // Busy has to be set by the time setFolder returns. Otherwise listed() would succeed at
        // once and the comparisons below would run on rows that had not arrived.
        QVERIFY(model.busy());
        QVERIFY(listed(model));
        QCOMPARE(names(model.entries()), expected);
        QCOMPARE(model.rowCount(), expected.size());
        QCOMPARE(model.folderName(), QFileInfo(m_dir.path()).fileName());
        const QModelIndex first = model.index(0);
        QCOMPARE(model.data(first, OrloFileBrowserModel::IsFolderRole).toBool(), true);
        const QModelIndex last = model.index(model.rowCount() - 1);
        QCOMPARE(model.data(last, OrloFileBrowserModel::UrlRole).toUrl(),
                 QUrl::fromLocalFile(path(expected.last())));
        // The last row differs by case: "photo 10.jpg" must report an image and "notes.txt" must
        // not.
        QCOMPARE(model.data(last, OrloFileBrowserModel::IsImageRole).toBool(),
                 expected.last().endsWith(QLatin1String(".jpg")));
    }

    void picksInOrderUpToTheLimitAcrossFolders() {
        OrloFileBrowserModel model;
        model.setNameFilters({kImages});
        model.setMaxCount(3);
        model.setFolder(m_dir.path());
        QVERIFY(listed(model));
        // Attached after the setup, so the count checked at the end covers only the taps made
        // below.
        QSignalSpy picked(&model, &OrloFileBrowserModel::pickedChanged);
        // Looks the row up afresh for each tap, because a row number means something else once the
        // folder changes. Gives -1 when the name is not listed.
        const auto rowOf = [&](const QString &name) {
            for (int i = 0; i < model.rowCount(); ++i) {
                if (model.entries().at(i).name == name)
                    return i;
            }
            return -1;
        };
        QVERIFY(model.activate(rowOf(QStringLiteral("photo 10.jpg"))));
        QVERIFY(model.activate(rowOf(QStringLiteral("a.jpeg"))));
        // Pick numbers start at 1 and follow the order of taps, not of rows: "photo 10.jpg" is
        // listed below "a.jpeg" but was tapped first. A file that is not picked gives 0.
        QCOMPARE(model
                     .data(model.index(rowOf(QStringLiteral("photo 10.jpg"))),
                           OrloFileBrowserModel::PickNumberRole)
                     .toInt(),
                 1);
        QCOMPARE(model.data(model.index(rowOf(QStringLiteral("b.png"))), OrloFileBrowserModel::PickNumberRole)
                     .toInt(),
                 0);
        // Into a folder and back up: the pick stays.
        QVERIFY(model.activate(rowOf(QStringLiteral("Holiday"))));
        // The folder name changes at once, before the new rows land, so it can be checked ahead of
        // the wait.
        QCOMPARE(model.folderName(), QStringLiteral("Holiday"));
        QVERIFY(listed(model));
        QCOMPARE(names(model.entries()), QStringList{"beach.png"});
        // Row 0 is beach.png, the only row here. It is the third pick and so reaches the limit of
        // 3.
        QVERIFY(model.activate(0));
        QVERIFY(model.isFull());
        model.goUp();
        QCOMPARE(QDir::cleanPath(model.folder()), QDir::cleanPath(m_dir.path()));
        QVERIFY(listed(model));
        // Full: a fourth file is refused; a second tap unpicks and frees a place.
        QVERIFY(!model.activate(rowOf(QStringLiteral("b.png"))));
        QCOMPARE(model.pickedUrls(),
                 (QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("photo 10.jpg"))),
                              QUrl::fromLocalFile(path(QStringLiteral("a.jpeg"))),
                              QUrl::fromLocalFile(path(QStringLiteral("Holiday/beach.png")))}));
        // Unpicking also counts as a successful tap. The later picks move up, and b.png then joins
        // at the end instead of taking the freed first place.
        QVERIFY(model.activate(rowOf(QStringLiteral("photo 10.jpg"))));
        QVERIFY(model.activate(rowOf(QStringLiteral("b.png"))));
        QCOMPARE(model.pickedUrls(),
                 (QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("a.jpeg"))),
                              QUrl::fromLocalFile(path(QStringLiteral("Holiday/beach.png"))),
                              QUrl::fromLocalFile(path(QStringLiteral("b.png")))}));
        // Three picks, one unpick and one more pick make 5. The refused tap and the moves between
        // folders must not signal.
        QCOMPARE(picked.size(), 5);
        model.clearPicked();
        QCOMPARE(model.pickedCount(), 0);
    }

    // No limit is set here, so this also holds the model to a default of one file.
    void oneFileReplacesThePick() {
        OrloFileBrowserModel model;
        model.setFolder(m_dir.path());
        QVERIFY(listed(model));
        // Without filters the last two rows are files, "photo 9.jpg" and "photo 10.jpg", so
        // neither tap opens a folder.
        const int last = model.rowCount() - 1;
        QVERIFY(model.activate(last));
        QVERIFY(model.activate(last - 1));
        QCOMPARE(model.pickedCount(), 1);
        QCOMPARE(model.pickedUrls().first(), QUrl::fromLocalFile(model.entries().at(last - 1).path));
    }

    void saveModeShowsFilesButPicksNone() {
        OrloFileBrowserModel model;
        model.setMaxCount(1);
        model.setFolder(m_dir.path());
        QVERIFY(listed(model));
        const int lastFile = model.rowCount() - 1;
        QVERIFY(model.activate(lastFile));
        QCOMPARE(model.pickedCount(), 1);
        // Views learn of the change through dataChanged: switching the mode alters what existing
        // rows report, though the rows themselves stay.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setSaveMode(true);
        QCOMPARE(model.pickedCount(), 0); // a pick made before means nothing here
        QVERIFY(!changed.isEmpty());
        // Every file is listed, whatever it is, and none can be picked; folders still open.
        QCOMPARE(names(model.entries()),
                 (QStringList{"album 9/", "album 10/", "Holiday/", "a.jpeg", "b.png", "IMG_0002.JPG", "noext",
                              "notes.txt", "photo 9.jpg", "photo 10.jpg"}));
        // Only files are activated in this loop. Activating a folder would open it and replace the
        // rows being walked.
        for (int row = 0; row < model.rowCount(); ++row) {
            const bool folder = model.entries().at(row).isFolder;
            QCOMPARE(model.data(model.index(row), OrloFileBrowserModel::PickableRole).toBool(), folder);
            if (!folder)
                QVERIFY(!model.activate(row));
        }
        QCOMPARE(model.pickedCount(), 0);
        // Row 2 is Holiday, after "album 9" and "album 10".
        QVERIFY(model.activate(2));
        QCOMPARE(model.folderName(), QStringLiteral("Holiday"));
        QVERIFY(listed(model));
        model.setSaveMode(false);
        // Row 0 is now beach.png. It becomes pickable again as soon as save mode ends, with no new
        // listing.
        QVERIFY(model.data(model.index(0), OrloFileBrowserModel::PickableRole).toBool());
    }

    // The link names used below exist only while saveTarget() runs, which creates them for each
    // row.
    void saveTarget_data() {
        using T = OrloFileBrowserModel::SaveTarget;
        QTest::addColumn<QString>("name");
        QTest::addColumn<T>("target");
        QTest::newRow("new") << "copy of notes.txt" << T::NewFile;
        QTest::newRow("a file") << "notes.txt" << T::ReplacesFile;
        // Expects a file system that tells case apart; on one that does not, this name would reach
        // the existing notes.txt.
        QTest::newRow("a file, other case") << "NOTES.TXT" << T::NewFile;
        QTest::newRow("a hidden file") << ".secret.jpg" << T::ReplacesFile;
        QTest::newRow("a folder") << "Holiday" << T::Taken;
        QTest::newRow("a hidden folder") << ".hidden" << T::Taken;
        QTest::newRow("a link to a folder") << "to-holiday" << T::Taken;
        // An existence check that follows links reports this name as absent, yet the link occupies
        // it, so it must not pass as new.
        QTest::newRow("a link to nothing") << "dangling" << T::Taken;
        QTest::newRow("a link to a file") << "to-notes" << T::ReplacesFile;
        QTest::newRow("empty") << "" << T::InvalidName;
        QTest::newRow("blank") << "   " << T::InvalidName;
        QTest::newRow("dot") << "." << T::InvalidName;
        QTest::newRow("dot dot") << ".." << T::InvalidName;
        QTest::newRow("a path") << "Holiday/beach.png" << T::InvalidName;
        QTest::newRow("up and out") << "../escaped.txt" << T::InvalidName;
        QTest::newRow("trailing slash") << "new/" << T::InvalidName;
        // The null character is put in at run time through arg(), as a plain C string would end at
        // it and leave just "a".
        QTest::newRow("nul") << QStringLiteral("a%1b").arg(QChar(0)) << T::InvalidName;
        // The limit counts bytes of the encoded name. These letters take one byte each, so 255
        // fits and 256 does not.
        QTest::newRow("255 bytes") << QString(255, QLatin1Char('n')) << T::NewFile;
        QTest::newRow("256 bytes") << QString(256, QLatin1Char('n')) << T::InvalidName;
        QTest::newRow("dots in a name") << "...txt" << T::NewFile;
        // Spaces are kept, not trimmed: trimming would turn this into notes.txt and give
        // ReplacesFile.
        QTest::newRow("spaces around") << " notes.txt " << T::NewFile;
        QTest::newRow("not latin") << QStringLiteral("報告書.pdf") << T::NewFile;
    }

    void saveTarget() {
        using T = OrloFileBrowserModel::SaveTarget;
        QFETCH(QString, name);
        QFETCH(T, target);
        QFile::link(path(QStringLiteral("Holiday")), path(QStringLiteral("to-holiday")));
        QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("dangling")));
        QFile::link(path(QStringLiteral("notes.txt")), path(QStringLiteral("to-notes")));
        // Runs on each way out, including the early return of a failed check. Removing a link
        // leaves its target in place, so Holiday and notes.txt survive for the next row.
        const auto unlink = qScopeGuard([&] {
            for (const char *link : {"to-holiday", "dangling", "to-notes"})
                QFile::remove(path(QString::fromLatin1(link)));
        });
        OrloFileBrowserModel model;
        model.setSaveMode(true);
        QCOMPARE(model.saveTarget(name), T::InvalidName); // no folder yet
        model.setFolder(m_dir.path());
        // Asked without waiting for the listing, so the answer cannot depend on the rows having
        // landed; hidden names, which are never rows, must be found too.
        QCOMPARE(model.saveTarget(name), target);
        // The static check judges the text alone. "Holiday" is a valid name even though a folder
        // has taken it.
        QCOMPARE(OrloFileBrowserModel::isValidSaveName(name), target != T::InvalidName);
        const QUrl url = model.saveUrl(name);
        if (target == T::NewFile || target == T::ReplacesFile)
            QCOMPARE(url, QUrl::fromLocalFile(QDir(m_dir.path()).filePath(name)));
        else
            QVERIFY(url.isEmpty());
    }

    void folders() {
        OrloFileBrowserModel model;
        // No folder, or a file, changes nothing; an unusable url gives the home folder.
        model.setFolder(path(QStringLiteral("missing")));
        QCOMPARE(model.folder(), QString());
        model.setFolder(path(QStringLiteral("b.png")));
        QCOMPARE(model.folder(), QString());
        model.openFolderUrl(QUrl(QStringLiteral("https://example.invalid/pictures")));
        // Both sides are cleaned so that a difference in spelling, such as a trailing slash, does
        // not fail the comparison.
        QCOMPARE(QDir::cleanPath(model.folder()), QDir::cleanPath(QDir::homePath()));
        QCOMPARE(model.folderName(), QStringLiteral("~"));
        model.openFolderUrl(QUrl::fromLocalFile(path(QStringLiteral("Holiday"))));
        QCOMPARE(model.folderName(), QStringLiteral("Holiday"));
        QVERIFY(model.canGoUp());
        model.setFolder(QStringLiteral("/"));
        QVERIFY(!model.canGoUp());
        // At the root, going up must leave the folder as it is.
        model.goUp();
        QCOMPARE(model.folder(), QStringLiteral("/"));
    }
};

// Runs without a GUI but still provides the application object and event loop that listed() relies
// on.
QTEST_GUILESS_MAIN(tst_OrloFileBrowserModel)
#include "tst_OrloFileBrowserModel.moc"
