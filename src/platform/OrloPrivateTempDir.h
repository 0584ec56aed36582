#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

#include <sys/types.h>

// The program's own folder for temporary files: downloads from the PC, staged copies, compressed
// videos, picked videos and voice takes. It lives in the user's cache folder ("ovalin/tmp"), never in
// the shared temporary folder where another account could plant a link under a name we are about to
// write or read what we received from the names. The user's runtime folder is not used: it is held in
// memory and is no place for videos.
//
// Each running copy writes into a folder of its own inside it ("run_" and a random name), held by a
// lock file beside it ("run_....lock", QLockFile: host name and process id) for as long as the copy
// runs. The cache folder may be shared between machines (a home on NFS), and the single-instance socket
// is per machine: only the lock says whether a folder is still in use.
//
// Every use checks the folders: a real folder (not a symbolic link), owned by the user, reachable by
// the user only (0700; a folder of ours with wider rights is narrowed). Anything else is refused with
// a message, and the caller takes its failure path.
class OrloPrivateTempDir {
public:
    // This process's folder, made (and locked) on first use; empty when it cannot be made or is not
    // safe (*error says why).
    static QString path(QString *error = nullptr);
    // A path inside the folder for one file name (a single component, made by the caller); empty when
    // the folder is unusable.
    static QString filePath(const QString &name, QString *error = nullptr);
    // The folder that holds every copy's folder ("ovalin/tmp" in the cache folder), checked as above.
    static QString basePath(QString *error = nullptr);

    // The checks of path() on any folder, with the owner it must have (tests pass another one).
    static bool ensure(const QString &dir, QString *error = nullptr);
    static bool ensure(const QString &dir, uid_t owner, QString *error);

    // Writes bytes to path atomically: into a new file of an unpredictable name beside it, created
    // exclusively and readable by the user only, then renamed over path. Whatever stood at path (a
    // file, or a link planted there) is replaced, never written through.
    static bool writeFileAtomically(const QString &path, const QByteArray &bytes);

    // Clears what no running copy uses, from the folder that holds every copy's folder: a copy's folder
    // whose lock nobody holds (the copy ended or crashed on this host), and anything else there (left
    // by older versions, which wrote straight into it) once it is older than a day. A folder whose lock
    // is held, here or on another machine, is kept whatever its age; so is one whose lock names another
    // host (that host clears it), even when it carries this machine's id. Links are removed, never
    // followed. Returns the number of entries left behind.
    static int cleanStale(const QDateTime &now = QDateTime::currentDateTimeUtc());
    // cleanStale() on a thread of its own: what it removes may be large, or on a network folder that
    // hangs. `done` is called on that thread with what cleanStale() returned.
    static void cleanStaleInBackground(std::function<void(int left)> done = {});

    // Gives up this process's folder as at exit: its lock is released and the folder stays, for the
    // next start to clear. The next path() makes a new folder.
    static void endSession();
};
