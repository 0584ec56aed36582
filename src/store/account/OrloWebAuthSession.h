#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class OrloUrlOpener;
class QTimer;

// How a browser sign-in ended: the callback address that came back, or an error.
struct OrloWebAuthOutcome {
    std::optional<QUrl> callbackUrl;
    QString errorDomain; // empty when there is no error
    int errorCode = 0;
    QString errorText;

    bool operator==(const OrloWebAuthOutcome &) const = default;
};

// The desktop form of a browser sign-in session: the start page is opened in the system browser and
// the session waits for the program's own scheme to bring the callback back (through the scheme
// handler and the single running instance). It ends exactly once: with the callback, when the user
// cancels, or when nothing came back within the time-out.
class OrloWebAuthSession : public QObject {
    Q_OBJECT
public:
    // The session's own error domain and codes.
    static constexpr const char *kErrorDomain = "OvalinWebAuth";
    static constexpr int kCancelledCode = 1; // the user closed or cancelled the sign-in
    static constexpr int kTimedOutCode = 2;  // no callback within the time-out
    // A session that could not be started.
    static constexpr const char *kStartErrorDomain = "OvalinAuth";
    static constexpr int kStartErrorCode = -1;

    OrloWebAuthSession(QUrl startUrl, QString callbackScheme, OrloUrlOpener *opener, int timeoutMs,
                       QObject *parent = nullptr);
    ~OrloWebAuthSession() override;

    QUrl startUrl() const { return m_startUrl; }
    bool isFinished() const { return m_finished; }

    // Opens the start page; false (and nothing waits) when the browser could not be opened.
    bool start();
    // A callback of the session's scheme ends the session with it; false when it is of another
    // scheme or the session has already ended.
    bool deliverCallback(const QUrl &callbackUrl);
    // Ends the session as cancelled by the user.
    void cancel();
    // Ends the session without any outcome (replaced by a newer one); nothing is reported.
    void discard();

signals:
    void completed(const OrloWebAuthOutcome &outcome);

private:
    void finish(const OrloWebAuthOutcome &outcome);

    QUrl m_startUrl;
    QString m_callbackScheme;
    QPointer<OrloUrlOpener> m_opener;
    int m_timeoutMs = 0;
    QTimer *m_timer = nullptr;
    bool m_started = false;
    bool m_finished = false;
};
