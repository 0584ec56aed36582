#pragma once

#include "platform/OrloUrlOpener.h"

#include <QList>
#include <QUrl>

// Records the addresses it is asked to open instead of starting a browser.
class OrloFakeUrlOpener : public OrloUrlOpener {
    Q_OBJECT
public:
    explicit OrloFakeUrlOpener(QObject *parent = nullptr);

    bool openUrl(const QUrl &url) override;

    QList<QUrl> openedUrls() const { return m_opened; }
    // What openUrl answers from now on (true at start).
    void setSucceeds(bool succeeds) { m_succeeds = succeeds; }

signals:
    void urlOpened(const QUrl &url);

private:
    QList<QUrl> m_opened;
    bool m_succeeds = true;
};
