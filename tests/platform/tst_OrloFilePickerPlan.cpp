// Where each picker opens, what it offers and how many files it takes: pictures start in Pictures,
// videos in Videos, other files in Documents, a saved copy in Downloads, and a missing folder gives the
// home folder, never the working folder.

#include "platform/OrloFilePickerPlan.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Checks how a purpose name becomes a purpose, how that purpose and a set of folders become a
// plan, and how a plan's filter text splits into a name and globs. The folders are passed in as
// plain values, so the table rows can use made-up /home/u paths. Qt Test runs a slot once for each
// row of the _data slot with the same name. Only the last test asks the system for its folders,
// and it points HOME at a temporary directory first.
class tst_OrloFilePickerPlan : public QObject {
    Q_OBJECT

private slots:
    void plans_data() {
        QTest::addColumn<QString>("purpose");
        QTest::addColumn<bool>("userFolders");
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<QString>("firstFilterHas");

        // purpose, with the user folders, the start folder, how many, a glob of the first filter.
        QTest::newRow("qr photo") << "qrPhoto" << true << "/home/u/Pictures" << 1 << "*.png";
        // Six is the limit for the two purposes that take several pictures; the other purposes
        // take a single file.
        QTest::newRow("photos") << "images" << true << "/home/u/Pictures" << 6 << "*.heic";
        QTest::newRow("video") << "video" << true << "/home/u/Videos" << 1 << "*.mp4";
        QTest::newRow("photos and videos") << "imagesAndVideos" << true << "/home/u/Pictures" << 6 << "*.mov";
        QTest::newRow("file") << "file" << true << "/home/u/Documents" << 1 << "";
        // Without user folders only the start folder changes. This row looks for *.jpg where the
        // first one looks for *.png, so both globs must be in the same first filter.
        QTest::newRow("qr photo, no folders") << "qrPhoto" << false << "/home/u" << 1 << "*.jpg";
        QTest::newRow("photos, no folders") << "images" << false << "/home/u" << 6 << "*.jpg";
        QTest::newRow("video, no folders") << "video" << false << "/home/u" << 1 << "*.mov";
        QTest::newRow("file, no folders") << "file" << false << "/home/u" << 1 << "";
        QTest::newRow("save") << "save" << true << "/home/u/Downloads" << 1 << "";
        QTest::newRow("save, no folders") << "save" << false << "/home/u" << 1 << "";
    }

    void plans() {
        QFETCH(QString, purpose);
        QFETCH(bool, userFolders);
        QFETCH(QString, start);
        QFETCH(int, maxCount);
        QFETCH(QString, firstFilterHas);
        OrloFilePickerFolders folders;
        folders.home = QStringLiteral("/home/u");
        // Fields left unset are empty strings, which is how a missing folder is told to the plan.
        if (userFolders) {
            folders.pictures = QStringLiteral("/home/u/Pictures");
            folders.videos = QStringLiteral("/home/u/Videos");
            folders.documents = QStringLiteral("/home/u/Documents");
            folders.downloads = QStringLiteral("/home/u/Downloads");
        }
        const std::optional<OrloFilePickerPurpose> p = OrloFilePickerPlan::purposeFromName(purpose);
        // QVERIFY leaves the function on failure, so the empty optional of an unknown name is not
        // dereferenced below.
        QVERIFY(p);
        // The round trip keeps the two directions of the name mapping in step.
        QCOMPARE(OrloFilePickerPlan::purposeName(*p), purpose);
        const OrloFilePickerPlan plan = OrloFilePickerPlan::forPurpose(*p, folders);
        QCOMPARE(plan.startFolder, start);
        QCOMPARE(plan.maxCount, maxCount);
        // A count of 1 must give false and a count of 6 true, so the flag cannot disagree with the
        // limit.
        QCOMPARE(plan.multiple(), maxCount > 1);
        if (firstFilterHas.isEmpty()) {
            QVERIFY(plan.nameFilters.isEmpty()); // any file
        } else {
            QVERIFY(!plan.nameFilters.isEmpty());
            // The list's contains() compares whole globs, so "*.mp4" has to be an entry of its own
            // and not part of another. Calling first() relies on the check above that the list has
            // an entry.
            QVERIFY2(
                OrloFilePickerPlan::splitNameFilter(plan.nameFilters.first()).second.contains(firstFilterHas),
                qPrintable(plan.nameFilters.first()));
        }
    }

    // A copy is saved in Downloads; without it in Documents, then in the home folder.
    void saveFallsBackToDocumentsThenHome() {
        OrloFilePickerFolders folders;
        folders.home = QStringLiteral("/home/u");
        folders.documents = QStringLiteral("/home/u/Documents");
        QCOMPARE(OrloFilePickerPlan::forPurpose(OrloFilePickerPurpose::save, folders).startFolder,
                 QStringLiteral("/home/u/Documents"));
        // Downloads was never set, so clearing Documents leaves home as the last choice.
        folders.documents.clear();
        QCOMPARE(OrloFilePickerPlan::forPurpose(OrloFilePickerPurpose::save, folders).startFolder,
                 QStringLiteral("/home/u"));
    }

    void unknownPurpose() {
        // Names are case sensitive: "images" is a purpose and "Images" is not. A null string gives
        // no purpose either.
        QVERIFY(!OrloFilePickerPlan::purposeFromName(QStringLiteral("Images")));
        QVERIFY(!OrloFilePickerPlan::purposeFromName(QString()));
    }

    void noHomeKnownStillNeverTheWorkingFolder() {
        // The braces give folders with every field empty, home included. The plan must then ask Qt
        // for the home folder, since Qt's file dialog takes an empty path as the working
        // directory.
        const OrloFilePickerPlan plan = OrloFilePickerPlan::forPurpose(OrloFilePickerPurpose::images, {});
        QCOMPARE(plan.startFolder, QDir::homePath());
    }

    void splitNameFilter_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("globs");
        QTest::newRow("named") << "Images (*.jpg *.png)"
                               << "Images" << QStringList{"*.jpg", "*.png"};
        // Blanks around the name and the globs are dropped, and a run of blanks between globs
        // gives no empty entry.
        QTest::newRow("spaces") << "  Photos and videos ( *.jpg   *.mov )  "
                                << "Photos and videos" << QStringList{"*.jpg", "*.mov"};
        // Without parentheses the whole text serves both as the name and as the list of globs.
        QTest::newRow("bare") << "*.txt *.md"
                              << "*.txt *.md" << QStringList{"*.txt", "*.md"};
        // With nothing before the parenthesis, the text inside stands in as the name, so the
        // filter still has a label.
        QTest::newRow("no name") << "(*.png)"
                                 << "*.png" << QStringList{"*.png"};
    }

    void splitNameFilter() {
        QFETCH(QString, filter);
        QFETCH(QString, name);
        QFETCH(QStringList, globs);
        const QPair<QString, QStringList> split = OrloFilePickerPlan::splitNameFilter(filter);
        QCOMPARE(split.first, name);
        QCOMPARE(split.second, globs);
    }

    // The folders read from this machine: only existing ones, and the home folder is no user folder.
    void currentFoldersExistOrAreEmpty() {
        QTemporaryDir home;
        const QByteArray oldHome = qgetenv("HOME");
        // This must come before current(), because the home path is looked up from the environment
        // at the time of the call.
        qputenv("HOME", QFile::encodeName(home.path()));
        QStandardPaths::setTestModeEnabled(false);
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("Pictures")));
        OrloFilePickerFolders f = OrloFilePickerFolders::current();
        QCOMPARE(f.home, QDir::cleanPath(home.path()));
        // Pictures exists unless the user's folder settings name another one.
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        // A folder that is missing or is home itself must come back empty. Desktop settings
        // commonly point a disabled user folder at home, which is why the second case matters.
        QCOMPARE(f.pictures, QFileInfo(pictures).isDir() && QDir::cleanPath(pictures) != f.home
                                 ? QDir::cleanPath(pictures)
                                 : QString());
        for (const QString &folder : {f.pictures, f.videos, f.documents, f.downloads}) {
            QVERIFY(folder.isEmpty() || QFileInfo(folder).isDir());
            QVERIFY(folder != f.home);
        }
        qputenv("HOME", oldHome);
    }
};

QTEST_GUILESS_MAIN(tst_OrloFilePickerPlan)
#include "tst_OrloFilePickerPlan.moc"
