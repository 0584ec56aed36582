#pragma once

#include "intents/OrloIntentCommand.h"
#include "intents/OrloIntentResult.h"

#include <optional>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

class OrloSiriBridge;

// The state of the small window of `ovalin ask --dialog` and `ovalin wake --dialog`: it asks for the
// question when none was given, shows that the request is on its way, then the answer. The view only
// draws it and forwards the user's input.
class OrloIntentWindow : public QObject {
    Q_OBJECT
    // The language of the texts: the program's, unless a view sets another.
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)
    // The stored appearance ("system", "light", "dark").
    Q_PROPERTY(QString theme READ theme CONSTANT)
    Q_PROPERTY(QString title READ title NOTIFY langChanged)
    Q_PROPERTY(QString question READ question NOTIFY langChanged)
    Q_PROPERTY(QString fieldLabel READ fieldLabel NOTIFY langChanged)
    Q_PROPERTY(QString sendText READ sendText NOTIFY langChanged)
    Q_PROPERTY(QString cancelText READ cancelText NOTIFY langChanged)
    Q_PROPERTY(QString closeText READ closeText NOTIFY langChanged)
    Q_PROPERTY(QString busyText READ busyText NOTIFY langChanged)
    Q_PROPERTY(bool asking READ asking NOTIFY phaseChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY phaseChanged)
    Q_PROPERTY(bool answered READ answered NOTIFY phaseChanged)
    // The question as it was sent (empty for wake and before asking).
    Q_PROPERTY(QString asked READ asked NOTIFY answerChanged)
    Q_PROPERTY(QString answer READ answer NOTIFY answerChanged)
    Q_PROPERTY(bool succeeded READ succeeded NOTIFY answerChanged)

public:
    enum class Phase { Asking, Sending, Answered };

    // The bridge is not owned and must outlive this object.
    OrloIntentWindow(OrloIntentCommand::Kind kind, const OrloSiriBridge *bridge,
                     std::optional<QString> prompt = std::nullopt, QObject *parent = nullptr);
    ~OrloIntentWindow() override;

    QString lang() const { return m_lang; }
    void setLang(const QString &lang);
    QString theme() const { return m_theme; }
    void setTheme(const QString &theme) { m_theme = theme; }

    QString title() const;
    QString question() const;
    QString fieldLabel() const;
    QString sendText() const;
    QString cancelText() const;
    QString closeText() const;
    QString busyText() const;

    Phase phase() const { return m_phase; }
    bool asking() const { return m_phase == Phase::Asking; }
    bool sending() const { return m_phase == Phase::Sending; }
    bool answered() const { return m_phase == Phase::Answered; }
    QString answer() const { return m_result.dialog; }
    QString asked() const { return m_asked; }
    bool succeeded() const { return m_phase == Phase::Answered && m_result.ok; }
    OrloIntentResult result() const { return m_result; }
    // What the program ends with when the window closes.
    int exitCode() const;

    // The whole `ovalin ask|wake --dialog` program: the window application, this state and its window.
    static int runProgram(int argc, char **argv);

    // Sends at once when there is nothing to ask (wake, or a question given on the command line).
    Q_INVOKABLE void start();
    // The user's question; a blank one is answered with a hint and the window keeps asking.
    Q_INVOKABLE void submit(const QString &prompt);

Q_SIGNALS:
    void langChanged();
    void phaseChanged();
    void answerChanged();
    // The answer is in (also a failure text).
    void finished(const OrloIntentResult &result);

private:
    QCoro::Task<> perform(QString prompt);
    void setPhase(Phase phase);

    OrloIntentCommand::Kind m_kind;
    const OrloSiriBridge *m_bridge;
    std::optional<QString> m_prompt;
    QString m_lang;
    QString m_theme = QStringLiteral("system");
    Phase m_phase = Phase::Asking;
    OrloIntentResult m_result;
    QString m_asked;
    bool m_started = false;
};
