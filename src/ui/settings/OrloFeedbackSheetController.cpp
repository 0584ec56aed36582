/*
 * Keeps the feedback drafts, checks and sends them through the store, and offers a mail link as
 * the other way to reach support. The setters emit only on a real change, which keeps two-way
 * bindings from looping. submitFeedback() validates the message and raises the sending flag;
 * runSend() then waits for the store and lowers it again. The sheet or the store can be destroyed
 * during that wait, so runSend() works from copies and guarded pointers once it resumes.
 */
#include "ui/settings/OrloFeedbackSheetController.h"

#include "platform/OrloHaptics.h"
#include "platform/OrloUrlOpener.h"
#include "records/OrloI18n.h"
#include "records/OrloUnicodeScalars.h"
#include "store/OrloAppStore.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>
#include <QVariantMap>

OrloFeedbackSheetController::OrloFeedbackSheetController(QObject *parent) : QObject(parent) {}

QVariantList OrloFeedbackSheetController::topicsFor(const QString &lang) {
    // The id stays the same in all languages, while the second text is the translation key of the
    // label. The default topic, "feature", needs its entry here to have a label.
    static const std::pair<const char *, const char *> kTopics[] = {
        {"feature", "Feature suggestion"},
        {"bug", "Bug report"},
        {"ui", "UI & experience"},
        {"other", "Other"},
    };
    QVariantList out;
    for (const auto &[id, key] : kTopics) {
        out.append(QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)},
                               {QStringLiteral("label"), OrloI18n::t(QString::fromLatin1(key), lang)}});
    }
    return out;
}

QString OrloFeedbackSheetController::supportAddress() {
    const QString value = QSettings().value(QLatin1String(kSupportAddressKey)).toString().trimmed();
    return value.isEmpty() ? builtSupportAddress() : value;
}

std::optional<QUrl> OrloFeedbackSheetController::supportMailUrl(const QString &address) {
    if (address.trimmed().isEmpty()) {
        return std::nullopt;
    }
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // DecodedMode takes the address literally, so a percent sign in it is encoded instead of being
    // read as the start of an escape.
    url.setPath(address, QUrl::DecodedMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

void OrloFeedbackSheetController::setStore(OrloAppStore *store) {
    if (m_store == store) {
        return;
    }
    m_store = store;
    emit storeChanged();
}

void OrloFeedbackSheetController::setLang(const QString &lang) {
    if (m_lang == lang) {
        return;
    }
    m_lang = lang;
    emit langChanged();
}

void OrloFeedbackSheetController::setSelectedTopic(const QString &topic) {
    if (m_selectedTopic == topic) {
        return;
    }
    m_selectedTopic = topic;
    emit selectedTopicChanged();
}

void OrloFeedbackSheetController::setContactText(const QString &text) {
    if (m_contactText == text) {
        return;
    }
    m_contactText = text;
    emit contactTextChanged();
}

void OrloFeedbackSheetController::setMessageText(const QString &text) {
    if (m_messageText == text) {
        return;
    }
    m_messageText = text;
    emit messageTextChanged();
}

void OrloFeedbackSheetController::setIsSending(bool value) {
    if (m_isSending == value) {
        return;
    }
    m_isSending = value;
    emit isSendingChanged();
}

bool OrloFeedbackSheetController::submitFeedback() {
    // A second tap while a send is running ends here, without a toast.
    if (m_store == nullptr || m_isSending) {
        return false;
    }
    const QString message = m_messageText.trimmed();
    // The count is taken after trimming and in graphemes, not UTF-16 units: "  a  " leaves one and
    // is refused, "ok" has two and passes.
    if (OrloUnicodeScalars::graphemeCount(message) < 2) {
        m_store->showToast(
            OrloI18n::t(QStringLiteral("Please enter your feedback (at least 2 characters)"), m_lang));
        return false;
    }
    OrloHaptics::mediumImpact();
    // The flag goes up before runSend() starts, because a send that finishes without suspending
    // lowers it again before that call returns.
    setIsSending(true);
    runSend(m_selectedTopic, m_contactText.trimmed(), message);
    return true;
}

// The texts are taken by value so that they live in the coroutine's frame while the drafts change
// or the sheet closes.
QCoro::Task<> OrloFeedbackSheetController::runSend(QString topic, QString contact, QString message) {
    QPointer<OrloFeedbackSheetController> self(this);
    // The store outlives the sheet: a send whose sheet was closed still shows its outcome.
    QPointer<OrloAppStore> store = m_store;
    // Copied before the wait, since m_lang cannot be read once the sheet is gone.
    const QString lang = m_lang;
    const OrloAccountResult result = co_await store->sendFeedback(topic, contact, message);
    // Lowered on success and failure alike, so a failed send can be tried again with the drafts
    // still in place.
    if (self) {
        self->setIsSending(false);
    }
    if (!store) {
        co_return;
    }
    if (result.ok) {
        OrloHaptics::current().success();
        store->showToast(result.message.isEmpty()
                             ? OrloI18n::t(QStringLiteral("Thank you for your feedback!"), lang)
                             : result.message);
        if (self) {
            emit self->dismissRequested();
        }
    } else {
        store->showToast(result.message.isEmpty()
                             ? OrloI18n::t(QStringLiteral("Could not send feedback right now"), lang)
                             : result.message);
    }
}

void OrloFeedbackSheetController::openSupportLink() {
    OrloHaptics::lightImpact();
    const QString address = supportAddress();
    const std::optional<QUrl> url = supportMailUrl(address);
    OrloUrlOpener *opener = m_store != nullptr ? m_store->urlOpener() : nullptr;
    // A false from openUrl() counts the same as a missing opener or an invalid URL: all three go
    // on to the clipboard.
    if (url && opener != nullptr && opener->openUrl(*url)) {
        return;
    }
    // Nothing here writes mail: hand the address over instead.
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(address);
    }
    if (m_store != nullptr) {
        m_store->showToast(address);
    }
}
