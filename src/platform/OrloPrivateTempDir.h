#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The program's own folder for temporary files: downloads from the PC, staged copies, compressed
// videos, picked videos and voice takes. It lives in the user's cache folder ("ovalin/tmp"), never in
// the shared temporary folder where another account could plant a link under a name we are about to
// write or read what we received from the names. The user's runtime folder is not used: it is held in
// memory and is no place for videos.
//
// Every use checks the folder: a real folder (not a symbolic link), owned by the user, reachable by
// the user only (0700; a folder of ours with wider rights is narrowed). Anything else is refused with
// a message, and the caller takes its failure path.
class OrloPrivateTempDir {
public:
    // The folder, made when missing; empty when it cannot be made or is not safe (*error says why).
    static QString path(QString *error = nullptr);
    // A path inside the folder for one file name (a single component, made by the caller); empty when
    // the folder is unusable.
    static QString filePath(const QString &name, QString *error = nullptr);

    // The checks of path() on any folder, with the owner it must have (tests pass another one).
    static bool ensure(const QString &dir, QString *error = nullptr);
    static bool ensure(const QString &dir, uid_t owner, QString *error);

    // Writes bytes to path atomically: into a new file of an unpredictable name beside it, created
    // exclusively and readable by the user only, then renamed over path. Whatever stood at path (a
    // file, or a link planted there) is replaced, never written through.
    static bool writeFileAtomically(const QString &path, const QByteArray &bytes);

    // Empties the folder (files, folders, links; a link is removed, never followed). Only the window
    // program calls it, at start, when it is the one running copy: then nothing in it is in use.
    // Returns the number of entries left behind.
    static int clean();
};
