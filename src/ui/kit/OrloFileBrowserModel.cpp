/*
 * Reads a folder off the GUI thread and feeds the result into a list model in steps. Whatever
 * starts a listing ends in relist(), which drops the previous one, takes its generation number and
 * hands copies of the folder and globs to a pool thread. The worker runs listFolder() and posts
 * the entries back to the GUI thread, where listed() compares generations and appendBatch() turns
 * them into rows, restarting itself by timer until none are left. The atomic generation is the one
 * piece of model state a worker reads while it runs. Picks are kept as paths, apart from the rows,
 * so they outlive a change of folder.
 */
#include "ui/kit/OrloFileBrowserModel.h"

#include "platform/OrloFilePickerPlan.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace {

const QList<QByteArray> &imageFormats() {
    static const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    return formats;
}

// Decided by the suffix alone, without opening the file: "a.JPG" is looked up as "jpg", and a
// damaged picture still counts as an image.
bool isDecodableImage(const QString &path) {
    return imageFormats().contains(QFileInfo(path).suffix().toLower().toLatin1());
}

// Guards listingHooks(), which tests write on their thread while workers read it on theirs.
QMutex &hooksMutex() {
    static QMutex mutex;
    return mutex;
}

OrloFileBrowserModel::ListingHooks &listingHooks() {
    static OrloFileBrowserModel::ListingHooks hooks;
    return hooks;
}

QThreadPool &listingPool() {
    // Threads of their own: a listing stuck on a mount that stopped answering holds one of these, not
    // one the rest of the program waits for. Never destroyed, so that quitting does not wait for it.
    static QThreadPool *const pool = [] {
        auto *p = new QThreadPool;
        // At most four folders are read at once; a fifth listing waits in the pool's queue until a
        // thread is free.
        p->setMaxThreadCount(4);
        return p;
    }();
    return *pool;
}

// The clean absolute path of a readable folder; empty for anything else.
QString usableFolder(const QString &path) {
    // Must come first: QDir takes an empty path for the current directory, which would then be
    // accepted as a folder.
    if (path.isEmpty()) {
        return {};
    }
    // One spelling per path, without "..", doubled or trailing slashes, so that comparing with
    // m_folder as text is enough. Links are not resolved, so a folder reached through one counts
    // as a different folder.
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QFileInfo info(clean);
    return info.isDir() && info.isReadable() ? clean : QString();
}

bool isAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Names in the order people expect: case aside, and runs of digits by their value, so "photo 9" comes
// before "photo 10".
bool naturalLess(const QString &a, const QString &b) {
    // Two positions, as runs of digits equal in value can differ in length: after "a007" and "a7"
    // they stand at 4 and 2.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a.at(i)) && isAsciiDigit(b.at(j))) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && isAsciiDigit(a.at(ei)))
                ++ei;
            while (ej < b.size() && isAsciiDigit(b.at(ej)))
                ++ej;
            QStringView na = QStringView(a).mid(i, ei - i);
            QStringView nb = QStringView(b).mid(j, ej - j);
            // Zeros in front are dropped, but one digit is kept so that "000" still compares as
            // "0".
            while (na.size() > 1 && na.front() == QLatin1Char('0'))
                na = na.mid(1);
            while (nb.size() > 1 && nb.front() == QLatin1Char('0'))
                nb = nb.mid(1);
            // Without leading zeros the longer run is the larger number: "9" comes before "10" by
            // length, and equal lengths compare digit by digit. Nothing is converted to an
            // integer, so a run of any length cannot overflow.
            if (na.size() != nb.size())
                return na.size() < nb.size();
            if (const int c = na.compare(nb); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        const QChar ca = a.at(i).toCaseFolded();
        const QChar cb = b.at(j).toCaseFolded();
        if (ca != cb)
            return ca < cb;
        ++i;
        ++j;
    }
    // One name has run out: the one with less left comes first, so "photo" precedes "photo 2".
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    // Names equal so far, such as "A" and "a" or "a07" and "a7", are told apart by their plain
    // characters. Only identical names compare equal, which keeps the order the same from one
    // listing to the next.
    return a < b;
}

} // namespace

void OrloFileBrowserModel::setListingHooksForTests(ListingHooks hooks) {
    const QMutexLocker lock(&hooksMutex());
    listingHooks() = std::move(hooks);
}

OrloFileBrowserModel::OrloFileBrowserModel(QObject *parent) : QAbstractListModel(parent) {
    // Asked here, on the GUI thread, before any worker does: the answer may load the image plugins.
    imageFormats();
    m_feed.setSingleShot(true);
    // A zero interval fires on a later turn of the event loop, not inside start().
    m_feed.setInterval(0);
    connect(&m_feed, &QTimer::timeout, this, &OrloFileBrowserModel::appendBatch);
}

OrloFileBrowserModel::~OrloFileBrowserModel() {
    // A worker still reading stops at its next entry.
    dropListing();
}

void OrloFileBrowserModel::setFolder(const QString &path) {
    const QString clean = usableFolder(path);
    // The same folder is listed again when m_live is false, as after cancelListing(); otherwise a
    // reopened picker would keep its old or half-added rows.
    if (clean.isEmpty() || (clean == m_folder && m_live)) {
        return;
    }
    changeFolder(clean);
    relist();
}

void OrloFileBrowserModel::changeFolder(const QString &path) {
    if (path == m_folder) {
        return;
    }
    m_folder = path;
    emit folderChanged();
}

QString OrloFileBrowserModel::folderName() const {
    if (m_folder.isEmpty())
        return {};
    if (QDir::cleanPath(m_folder) == QDir::cleanPath(QDir::homePath()))
        return QStringLiteral("~");
    // The root has no file name, so its path is shown instead.
    const QString name = QFileInfo(m_folder).fileName();
    return name.isEmpty() ? m_folder : name;
}

bool OrloFileBrowserModel::canGoUp() const {
    return !m_folder.isEmpty() && !QDir(m_folder).isRoot();
}

void OrloFileBrowserModel::setNameFilters(const QStringList &filters) {
    if (filters == m_nameFilters)
        return;
    m_nameFilters = filters;
    m_globs = filters.isEmpty() ? QStringList() : OrloFilePickerPlan::splitNameFilter(filters.first()).second;
    emit nameFiltersChanged();
    // A closed picker lists when it opens again, once.
    if (m_live) {
        relist();
    }
}

void OrloFileBrowserModel::setMaxCount(int count) {
    // At least one, so that an empty pick is never full.
    count = std::max(1, count);
    if (count == m_maxCount)
        return;
    m_maxCount = count;
    emit maxCountChanged();
    // The earliest picks stay: lowering the limit from 5 to 2 keeps the files numbered 1 and 2.
    if (m_picked.size() > m_maxCount) {
        m_picked = m_picked.mid(0, m_maxCount);
        emitPickNumbersChanged();
    }
}

void OrloFileBrowserModel::setSaveMode(bool on) {
    if (on == m_saveMode)
        return;
    m_saveMode = on;
    emit saveModeChanged();
    // Dropped on a switch in either direction, so no pick made in one mode is carried into the
    // other.
    clearPicked();
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1), {PickableRole});
}

QList<QUrl> OrloFileBrowserModel::pickedUrls() const {
    QList<QUrl> urls;
    for (const QString &path : m_picked)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

int OrloFileBrowserModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant OrloFileBrowserModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= m_entries.size())
        return {};
    const Entry &e = m_entries.at(index.row());
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return e.name;
    case UrlRole:
        return QUrl::fromLocalFile(e.path);
    case IsFolderRole:
        return e.isFolder;
    case IsImageRole:
        return e.isImage;
    case PickNumberRole:
        // A path that is not picked gives -1, hence 0; the first pick gives 1.
        return int(m_picked.indexOf(e.path) + 1);
    case PickableRole:
        return e.isFolder || !m_saveMode;
    }
    return {};
}

QHash<int, QByteArray> OrloFileBrowserModel::roleNames() const {
    return {{NameRole, "name"},
            {UrlRole, "url"},
            {IsFolderRole, "isFolder"},
            {IsImageRole, "isImage"},
            {PickNumberRole, "pickNumber"},
            {PickableRole, "pickable"}};
}

QList<OrloFileBrowserModel::Entry> OrloFileBrowserModel::listFolder(const QString &folder,
                                                                    const QStringList &globs) {
    // An empty keepGoing is never asked, so this form always reads to the end.
    return listFolder(folder, globs, {}).value_or(QList<Entry>());
}

std::optional<QList<OrloFileBrowserModel::Entry>>
OrloFileBrowserModel::listFolder(const QString &folder, const QStringList &globs,
                                 const std::function<bool()> &keepGoing) {
    QList<Entry> folders;
    QList<Entry> files;
    // Hidden entries and the ones that cannot be read are left out; globs match in either case, as
    // cameras name their files IMG_0001.JPG.
    QList<QRegularExpression> patterns;
    for (const QString &glob : globs) {
        // The pattern covers the whole name: "*.jpg" takes "IMG_0001.JPG" but not "a.jpg.txt".
        patterns.append(QRegularExpression::fromWildcard(glob, Qt::CaseInsensitive));
    }
    QDirIterator it(folder, QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Readable);
    while (it.hasNext()) {
        // Asked between entries only: a read that blocks inside the file system has to return
        // before the worker can stop.
        if (keepGoing && !keepGoing()) {
            return std::nullopt;
        }
        it.next();
        const QFileInfo info = it.fileInfo();
        // Links are followed, so a link to a folder is listed among the folders. Folders skip the
        // globs, or a filter such as "*.jpg" would leave no way to move around.
        if (info.isDir()) {
            folders.append({info.fileName(), info.absoluteFilePath(), true, false});
            continue;
        }
        if (!info.isFile())
            continue;
        const QString name = info.fileName();
        if (!patterns.isEmpty() && std::none_of(patterns.cbegin(), patterns.cend(),
                                                [&](const auto &p) { return p.match(name).hasMatch(); }))
            continue;
        files.append({name, info.absoluteFilePath(), false, isDecodableImage(name)});
    }
    const auto byName = [](const Entry &a, const Entry &b) {
        return naturalLess(a.name, b.name);
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    // Asked once more because sorting a large folder takes time too, and an outdated result need
    // not be posted.
    if (keepGoing && !keepGoing()) {
        return std::nullopt;
    }
    return folders + files;
}

bool OrloFileBrowserModel::activate(int row) {
    if (row < 0 || row >= m_entries.size())
        return false;
    // A copy, not a reference: setFolder() below can clear m_entries while entry.path is still in
    // use.
    const Entry entry = m_entries.at(row);
    if (entry.isFolder) {
        setFolder(entry.path);
        return true;
    }
    if (m_saveMode)
        return false;
    // The order of the cases matters. Unpicking comes first, so it works at the limit as well; the
    // limit of one comes before isFull(), which would otherwise refuse the replacement.
    const qsizetype at = m_picked.indexOf(entry.path);
    if (at >= 0) {
        m_picked.removeAt(at);
    } else if (m_maxCount == 1) {
        m_picked = {entry.path};
    } else if (isFull()) {
        return false;
    } else {
        m_picked.append(entry.path);
    }
    // All rows are told, since removing one pick renumbers the later ones: with A, B and C picked,
    // dropping B turns C from 3 into 2.
    emitPickNumbersChanged();
    return true;
}

void OrloFileBrowserModel::goUp() {
    if (!canGoUp())
        return;
    QDir dir(m_folder);
    if (dir.cdUp())
        setFolder(dir.absolutePath());
}

void OrloFileBrowserModel::openFolderUrl(const QUrl &url) {
    QString folder = usableFolder(url.isLocalFile() ? url.toLocalFile() : QString());
    if (folder.isEmpty()) {
        folder = usableFolder(QDir::homePath());
    }
    if (folder.isEmpty()) {
        return;
    }
    // Unlike setFolder(), this lists even when the folder is unchanged; changeFolder() then emits
    // nothing.
    changeFolder(folder);
    relist();
}

void OrloFileBrowserModel::reload() {
    relist();
}

void OrloFileBrowserModel::cancelListing() {
    // Rows already shown stay. With this false, setNameFilters() only stores its value, and
    // setFolder() accepts the same folder again.
    m_live = false;
    dropListing();
    setBusy(false);
}

void OrloFileBrowserModel::clearPicked() {
    if (m_picked.isEmpty())
        return;
    m_picked.clear();
    emitPickNumbersChanged();
}

bool OrloFileBrowserModel::isValidSaveName(const QString &name) {
    // Trimming serves only the blank test: a name with spaces around it is accepted and used as
    // typed.
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    // Longer than a file name may be on the disks of this system: the save could only fail.
    return QFile::encodeName(name).size() <= 255;
}

OrloFileBrowserModel::SaveTarget OrloFileBrowserModel::saveTarget(const QString &name) const {
    return saveTargetIn(m_folder, name);
}

OrloFileBrowserModel::SaveTarget OrloFileBrowserModel::saveTargetIn(const QString &folder,
                                                                    const QString &name) {
    // Having no folder is reported as an invalid name too, so saveUrl() stays empty until one is
    // open.
    if (folder.isEmpty() || !isValidSaveName(name))
        return SaveTarget::InvalidName;
    const QFileInfo info(QDir(folder).filePath(name));
    // A link counts as what it points to; one that points nowhere is left alone.
    if (info.isSymLink() && !info.exists())
        return SaveTarget::Taken;
    if (!info.exists())
        return SaveTarget::NewFile;
    return info.isFile() ? SaveTarget::ReplacesFile : SaveTarget::Taken;
}

QUrl OrloFileBrowserModel::saveUrl(const QString &name) const {
    const SaveTarget target = saveTarget(name);
    // A name that would replace a file gets its url as well; asking the user first is up to the
    // caller.
    if (target != SaveTarget::NewFile && target != SaveTarget::ReplacesFile)
        return {};
    return QUrl::fromLocalFile(QDir(m_folder).filePath(name));
}

void OrloFileBrowserModel::relist() {
    if (m_folder.isEmpty()) {
        return;
    }
    m_live = true;
    dropListing();
    // Read after dropListing(), which raises the number. Taken before it, the worker would see a
    // mismatch at its first entry and stop.
    const quint64 generation = m_generation;
    // Another folder's rows go at once; the folder shown keeps its rows until the new listing differs.
    if (m_listedFolder != m_folder && !m_entries.isEmpty()) {
        beginResetModel();
        m_entries.clear();
        endResetModel();
        emit countChanged();
    }
    setBusy(true);

    // The worker gets copies and shares ownership of the generation counter, so it touches no
    // member of the model and can outlive it.
    const QString folder = m_folder;
    const QStringList globs = m_globs;
    const std::shared_ptr<std::atomic<quint64>> current = m_current;
    const QPointer<OrloFileBrowserModel> self(this);
    listingPool().start([folder, globs, generation, current, self] {
        ListingHooks hooks;
        {
            // Copied under the lock and called after its release: a started hook that holds the
            // reading back must not block setListingHooksForTests().
            const QMutexLocker lock(&hooksMutex());
            hooks = listingHooks();
        }
        if (hooks.started) {
            hooks.started(folder);
        }
        // Relaxed order is enough, as the number only says whether to go on; the entries
        // themselves travel with the queued call.
        std::optional<QList<Entry>> entries =
            listFolder(folder, globs, [&] { return current->load(std::memory_order_relaxed) == generation; });
        if (hooks.ended) {
            hooks.ended(folder, entries.has_value());
        }
        QCoreApplication *app = QCoreApplication::instance();
        if (!entries || !app) {
            return;
        }
        // Posted to the application object because the model may be destroyed while the folder is
        // read. The pointer is tested inside the call, on the thread that runs it, and not on the
        // worker.
        QMetaObject::invokeMethod(
            app,
            [self, generation, entries = std::move(*entries)]() mutable {
                if (self) {
                    self->listed(generation, std::move(entries));
                }
            },
            Qt::QueuedConnection);
    });
}

void OrloFileBrowserModel::listed(quint64 generation, QList<Entry> entries) {
    if (generation != m_generation) {
        return; // superseded while it was on its way
    }
    // A reload that finds nothing new leaves the rows alone, so the view keeps its scroll
    // position.
    if (m_listedFolder == m_folder && entries == m_entries) {
        setBusy(false);
        return;
    }
    // Another list: a reset, scrolled to its top, then the rows in batches.
    if (!m_entries.isEmpty()) {
        beginResetModel();
        m_entries.clear();
        endResetModel();
        emit countChanged();
    }
    m_listedFolder = m_folder;
    m_pending = std::move(entries);
    m_pendingAt = 0;
    // Room for the whole list at once, so that later batches do not move the rows already there.
    m_entries.reserve(m_pending.size());
    appendBatch();
}

void OrloFileBrowserModel::appendBatch() {
    // 2500 entries arrive as 1000, 1000 and 500. An empty folder gives 0 and skips the insertion,
    // whose last row would lie before its first, but still reaches setBusy(false).
    const qsizetype n = std::min<qsizetype>(kBatchRows, m_pending.size() - m_pendingAt);
    if (n > 0) {
        const int first = int(m_entries.size());
        beginInsertRows({}, first, first + int(n) - 1);
        for (qsizetype i = 0; i < n; ++i) {
            m_entries.append(std::move(m_pending[m_pendingAt + i]));
        }
        m_pendingAt += n;
        endInsertRows();
        emit countChanged();
    }
    if (m_pendingAt < m_pending.size()) {
        m_feed.start(); // the next batch after the window has had its turn
        return;
    }
    m_pending.clear();
    m_pendingAt = 0;
    setBusy(false);
}

void OrloFileBrowserModel::dropListing() {
    // Raising the number makes listed() discard a result already queued, and storing it stops a
    // worker still reading. Stopping the timer and clearing m_pending ends the adding of rows. The
    // rows shown and the busy flag are left to the caller.
    ++m_generation;
    m_current->store(m_generation, std::memory_order_relaxed);
    m_feed.stop();
    m_pending.clear();
    m_pendingAt = 0;
}

void OrloFileBrowserModel::setBusy(bool busy) {
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    emit busyChanged();
}

void OrloFileBrowserModel::emitPickNumbersChanged() {
    // An empty list has no valid range to report. pickedChanged follows in either case, as picks
    // may belong to other folders.
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1), {PickNumberRole});
    emit pickedChanged();
}
