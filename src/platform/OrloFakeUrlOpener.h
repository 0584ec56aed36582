#pragma once

#include "platform/OrloUrlOpener.h"

#include <QList>
#include <QUrl>

// Records the addresses and files it is asked to open instead of starting a browser or another program.
class OrloFakeUrlOpener : public OrloUrlOpener {
    Q_OBJECT
public:
    explicit OrloFakeUrlOpener(QObject *parent = nullptr);

    bool openUrl(const QUrl &url) override;
    // Recorded among openedUrls() as a file URL when it succeeds.
    void openFile(const QString &path, QObject *context, std::function<void(bool opened)> done) override;

    QList<QUrl> openedUrls() const { return m_opened; }
    // What openUrl and openFile answer from now on (true at start).
    void setSucceeds(bool succeeds) { m_succeeds = succeeds; }

signals:
    void urlOpened(const QUrl &url);

private:
    QList<QUrl> m_opened;
    bool m_succeeds = true;
};
