#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

// The in-window file picker's folder listing, used where the desktop offers no file chooser of its own:
// the folders and the files that match the picker's name filters in one folder (folders first, then by
// name; hidden entries left out), and the files picked so far, in picking order and across folders, at
// most maxCount of them. In save mode it shows where a copy goes: folders open, files are listed only
// for orientation and cannot be picked, and the name typed for the copy is checked here.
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

    explicit OrloFileBrowserModel(QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    // Lists that folder; a path that is no readable folder changes nothing.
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

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The folder's entries as the listing shows them, for the model and for tests.
    static QList<Entry> listFolder(const QString &folder, const QStringList &globs);

    // A folder row opens it. A file row is picked, or unpicked when it was picked; once maxCount files
    // are picked another one is refused (false), except with a limit of one, where it replaces the pick.
    Q_INVOKABLE bool activate(int row);
    Q_INVOKABLE void goUp();
    // Lists the folder of a local url; an unusable one gives the home folder.
    Q_INVOKABLE void openFolderUrl(const QUrl &url);
    // Lists the folder again, keeping the pick.
    Q_INVOKABLE void reload();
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

private:
    void relist();
    void emitPickNumbersChanged();

    QString m_folder;
    QStringList m_nameFilters;
    QStringList m_globs;
    int m_maxCount = 1;
    bool m_saveMode = false;
    QList<Entry> m_entries;
    QStringList m_picked; // paths, in picking order
};
