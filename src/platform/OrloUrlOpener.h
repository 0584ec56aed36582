#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

// Hands a web address to the system browser, and a file to the program the desktop uses for its type.
// The store opens the Google sign-in page through it and the share sheet's "Open" a copy of a file;
// tests put a fake in its place so that no browser or other program starts.
class OrloUrlOpener : public QObject {
    Q_OBJECT
public:
    // How long the desktop's opener may run before the file counts as opened: for some programs it
    // waits until they are closed, and it says what went wrong only by ending with a failure.
    static constexpr int kOpenFileTimeoutMs = 10000;

    explicit OrloUrlOpener(QObject *parent = nullptr);
    ~OrloUrlOpener() override;

    // False when the system could not hand the address to any program.
    virtual bool openUrl(const QUrl &url);

    // Opens a file (an absolute path) with the desktop's opener (xdg-open), without waiting for it.
    // `done` is called once, later, on this object's thread, unless `context` is gone by then: true when
    // the opener ended with success or still runs after the time-out, false when it failed (no program
    // for the file's type), could not start or there is no such file.
    virtual void openFile(const QString &path, QObject *context, std::function<void(bool opened)> done);

    void setOpenFileTimeoutMs(int ms) { m_openFileTimeoutMs = ms; }

private:
    int m_openFileTimeoutMs = kOpenFileTimeoutMs;
};
