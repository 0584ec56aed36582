#include "intents/OrloIntentWindow.h"

#include "intents/AskOvalinIntent.h"
#include "intents/OrloSiriBridge.h"
#include "intents/WakePcSiriIntent.h"
#include "records/OrloI18n.h"

#include <QPointer>

OrloIntentWindow::OrloIntentWindow(OrloIntentCommand::Kind kind, const OrloSiriBridge *bridge,
                                   std::optional<QString> prompt, QObject *parent)
    : QObject(parent), m_kind(kind), m_bridge(bridge), m_prompt(std::move(prompt)),
      m_lang(bridge ? bridge->language() : OrloI18n::resolveEffectiveLang()) {}

OrloIntentWindow::~OrloIntentWindow() = default;

void OrloIntentWindow::setLang(const QString &lang) {
    const QString concrete = OrloI18n::resolveEffectiveLang(lang);
    if (concrete == m_lang) {
        return;
    }
    m_lang = concrete;
    Q_EMIT langChanged();
}

QString OrloIntentWindow::title() const {
    return m_kind == OrloIntentCommand::Kind::Ask ? AskOvalinIntent::title(m_lang)
                                                  : WakePcSiriIntent::title(m_lang);
}

QString OrloIntentWindow::question() const {
    return m_kind == OrloIntentCommand::Kind::Ask ? AskOvalinIntent::promptRequestDialog(m_lang) : QString();
}

QString OrloIntentWindow::fieldLabel() const {
    return AskOvalinIntent::promptTitle(m_lang);
}

QString OrloIntentWindow::sendText() const {
    return OrloI18n::t(QStringLiteral("Send"), m_lang);
}

QString OrloIntentWindow::cancelText() const {
    return OrloI18n::t(QStringLiteral("Cancel"), m_lang);
}

QString OrloIntentWindow::closeText() const {
    return OrloI18n::t(QStringLiteral("Close"), m_lang);
}

QString OrloIntentWindow::busyText() const {
    return OrloI18n::t(QStringLiteral("Sending..."), m_lang);
}

int OrloIntentWindow::exitCode() const {
    return succeeded() ? OrloIntentCommand::kExitOk : OrloIntentCommand::kExitFailed;
}

void OrloIntentWindow::start() {
    if (m_started) {
        return;
    }
    m_started = true;
    if (m_kind == OrloIntentCommand::Kind::Wake || m_prompt) {
        perform(m_prompt.value_or(QString()));
    }
}

void OrloIntentWindow::submit(const QString &prompt) {
    if (m_phase != Phase::Asking || m_kind != OrloIntentCommand::Kind::Ask) {
        return;
    }
    m_started = true;
    perform(prompt);
}

void OrloIntentWindow::setPhase(Phase phase) {
    if (m_phase == phase) {
        return;
    }
    m_phase = phase;
    Q_EMIT phaseChanged();
}

QCoro::Task<> OrloIntentWindow::perform(QString prompt) {
    QPointer<OrloIntentWindow> self(this);
    if (!m_bridge) {
        co_return;
    }
    setPhase(Phase::Sending);
    OrloIntentResult result;
    const bool blankQuestion = m_kind == OrloIntentCommand::Kind::Ask && prompt.trimmed().isEmpty();
    if (m_kind == OrloIntentCommand::Kind::Ask) {
        const AskOvalinIntent intent{prompt};
        result = co_await intent.perform(*m_bridge);
    } else {
        const WakePcSiriIntent intent;
        result = co_await intent.perform(*m_bridge);
    }
    if (!self) {
        co_return;
    }
    m_result = result;
    m_asked = blankQuestion || m_kind != OrloIntentCommand::Kind::Ask ? QString() : prompt.trimmed();
    Q_EMIT answerChanged();
    if (blankQuestion) {
        setPhase(Phase::Asking); // the hint shows and the question is asked again
        co_return;
    }
    setPhase(Phase::Answered);
    Q_EMIT finished(m_result);
}
