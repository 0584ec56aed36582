#include "platform/OrloUrlOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

OrloUrlOpener::OrloUrlOpener(QObject *parent) : QObject(parent) {}

OrloUrlOpener::~OrloUrlOpener() = default;

bool OrloUrlOpener::openUrl(const QUrl &url) {
    if (!url.isValid()) {
        return false;
    }
    return QDesktopServices::openUrl(url);
}

void OrloUrlOpener::openFile(const QString &path, QObject *context, std::function<void(bool opened)> done) {
    // Told once, from the event loop, and only while the one who asked is still there.
    auto told = std::make_shared<bool>(false);
    const auto tell = [told, guard = QPointer<QObject>(context), done = std::move(done)](bool opened) {
        if (std::exchange(*told, true) || !guard || !done) {
            return;
        }
        done(opened);
    };
    const auto tellLater = [this, tell](bool opened) {
        QTimer::singleShot(0, this, [tell, opened] { tell(opened); });
    };
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || !QFileInfo(path).isFile()) {
        tellLater(false);
        return;
    }
    // QDesktopServices starts xdg-open detached and answers true once it has started, whatever it
    // finds; its exit status is what says that no program took the file.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        tellLater(QDesktopServices::openUrl(QUrl::fromLocalFile(path)));
        return;
    }
    auto *process = new QProcess(this);
    process->setProgram(opener);
    process->setArguments({path});
    // The program it starts may write much and read nothing; what xdg-open says is not shown anyway.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [process, tell](int code, QProcess::ExitStatus status) {
        tell(status == QProcess::NormalExit && code == 0);
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [process, tell](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            tell(false);
            process->deleteLater();
        }
    });
    // Still running: it waits for the program it started (which it would have said it could not find
    // long before). That program outlives it, and this window.
    QTimer::singleShot(m_openFileTimeoutMs, process, [tell] { tell(true); });
    process->start();
}
