#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The in-window file picker's folder listing, used where the desktop offers no file chooser of its own:
// the folders and the files that match the picker's name filters in one folder (folders first, then by
// name; hidden entries left out), and the files picked so far, in picking order and across folders, at
// most maxCount of them. In save mode it shows where a copy goes: folders open, files are listed only
// for orientation and cannot be picked, and the name typed for the copy is checked here.
//
// A folder is read on a worker thread, as one of many thousands of entries or on a remote mount can take
// seconds: the rows go empty at once, busy is true meanwhile, and the sorted entries arrive in batches
// of rows appended at the end, one batch per turn of the event loop, so the window keeps drawing. Each
// listing has a generation; one superseded by another folder, a reload or cancelListing() stops reading
// and whatever it had found is dropped.
class OrloFileBrowserModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString folder READ folder WRITE setFolder NOTIFY folderChanged)
    Q_PROPERTY(QString folderName READ folderName NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters WRITE setNameFilters NOTIFY nameFiltersChanged)
    Q_PROPERTY(int maxCount READ maxCount WRITE setMaxCount NOTIFY maxCountChanged)
    Q_PROPERTY(bool saveMode READ saveMode WRITE setSaveMode NOTIFY saveModeChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(int pickedCount READ pickedCount NOTIFY pickedChanged)
    Q_PROPERTY(bool isFull READ isFull NOTIFY pickedChanged)
    Q_PROPERTY(QList<QUrl> pickedUrls READ pickedUrls NOTIFY pickedChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        UrlRole,
        IsFolderRole,
        IsImageRole,
        // 1-based place in the picking order; 0 when not picked.
        PickNumberRole,
        // A folder can be opened and a file picked; saving, files cannot.
        PickableRole,
    };
    Q_ENUM(Role)

    // What saving under a name in the folder shown would do.
    enum class SaveTarget {
        InvalidName,  // empty, blank, "." or "..", with "/" or NUL, or too long for a file name
        NewFile,      // nothing has that name yet
        ReplacesFile, // a file has it: ask first
        Taken,        // a folder or something else that is no plain file: never written over
    };
    Q_ENUM(SaveTarget)

    struct Entry {
        QString name;
        QString path;
        bool isFolder = false;
        bool isImage = false;
        bool operator==(const Entry &) const = default;
    };

    // Rows appended per turn of the event loop once a folder has been read.
    static constexpr int kBatchRows = 1000;

    // Calls on the worker thread, for tests: started before a folder is read (and may hold the reading
    // back, as a slow mount would), ended after, with whether the listing read the folder to its end.
    struct ListingHooks {
        std::function<void(const QString &folder)> started;
        std::function<void(const QString &folder, bool complete)> ended;
    };
    static void setListingHooksForTests(ListingHooks hooks);

    explicit OrloFileBrowserModel(QObject *parent = nullptr);
    ~OrloFileBrowserModel() override;
    OrloFileBrowserModel(const OrloFileBrowserModel &) = delete;
    OrloFileBrowserModel &operator=(const OrloFileBrowserModel &) = delete;

    QString folder() const { return m_folder; }
    // Lists that folder (once; the folder shown is not listed again); a path that is no readable folder
    // changes nothing.
    void setFolder(const QString &path);
    QString folderName() const;
    bool canGoUp() const;
    QStringList nameFilters() const { return m_nameFilters; }
    // Qt's filter form, "Images (*.jpg *.png)"; only the first filter's globs apply, empty: any file.
    void setNameFilters(const QStringList &filters);
    int maxCount() const { return m_maxCount; }
    void setMaxCount(int count);
    bool saveMode() const { return m_saveMode; }
    void setSaveMode(bool on);
    int pickedCount() const { return int(m_picked.size()); }
    bool isFull() const { return pickedCount() >= m_maxCount; }
    QList<QUrl> pickedUrls() const;
    QStringList pickedPaths() const { return m_picked; }
    const QList<Entry> &entries() const { return m_entries; }
    // A listing is under way: read, or its rows still being added.
    bool busy() const { return m_busy; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The folder's entries as the listing shows them, for the model and for tests.
    static QList<Entry> listFolder(const QString &folder, const QStringList &globs);
    // The same, read until keepGoing says no (asked before each entry): then nothing.
    static std::optional<QList<Entry>> listFolder(const QString &folder, const QStringList &globs,
                                                  const std::function<bool()> &keepGoing);

    // A folder row opens it. A file row is picked, or unpicked when it was picked; once maxCount files
    // are picked another one is refused (false), except with a limit of one, where it replaces the pick.
    Q_INVOKABLE bool activate(int row);
    Q_INVOKABLE void goUp();
    // Lists the folder of a local url, once, also when it is the folder shown; an unusable one gives the
    // home folder.
    Q_INVOKABLE void openFolderUrl(const QUrl &url);
    // Lists the folder again, keeping the pick.
    Q_INVOKABLE void reload();
    // Drops the listing under way, for a picker that closes; nothing is listed again (a change of the
    // name filters included) until a folder is opened.
    Q_INVOKABLE void cancelListing();
    Q_INVOKABLE void clearPicked();

    // A name a copy can be saved under in any folder.
    Q_INVOKABLE static bool isValidSaveName(const QString &name);
    Q_INVOKABLE SaveTarget saveTarget(const QString &name) const;
    static SaveTarget saveTargetIn(const QString &folder, const QString &name);
    // Where a copy saved under that name goes in the folder shown; empty for a name that cannot be used.
    Q_INVOKABLE QUrl saveUrl(const QString &name) const;

signals:
    void folderChanged();
    void nameFiltersChanged();
    void maxCountChanged();
    void saveModeChanged();
    void countChanged();
    void pickedChanged();
    void busyChanged();

private:
    void changeFolder(const QString &path);
    void relist();
    void listed(quint64 generation, QList<Entry> entries);
    void appendBatch();
    void dropListing();
    void setBusy(bool busy);
    void emitPickNumbersChanged();

    QString m_folder;
    QStringList m_nameFilters;
    QStringList m_globs;
    int m_maxCount = 1;
    bool m_saveMode = false;
    QList<Entry> m_entries;
    QStringList m_picked; // paths, in picking order
    // Whether the model shows a folder a picker has open: only then does a change of filters list again.
    bool m_live = false;
    bool m_busy = false;
    // The folder the rows are of.
    QString m_listedFolder;
    quint64 m_generation = 0;
    // The generation the worker of the current listing reads for; any other tells it to stop.
    std::shared_ptr<std::atomic<quint64>> m_current = std::make_shared<std::atomic<quint64>>(0);
    // Sorted entries read but not yet rows, appended from m_pendingAt on.
    QList<Entry> m_pending;
    qsizetype m_pendingAt = 0;
    QTimer m_feed;
};
