#pragma once

#include <QObject>
#include <QUrl>

// Hands a web address to the system browser. The store opens the Google sign-in page through it;
// tests put a fake in its place so that no browser starts.
class OrloUrlOpener : public QObject {
    Q_OBJECT
public:
    explicit OrloUrlOpener(QObject *parent = nullptr);
    ~OrloUrlOpener() override;

    // False when the system could not hand the address to any program.
    virtual bool openUrl(const QUrl &url);
};
