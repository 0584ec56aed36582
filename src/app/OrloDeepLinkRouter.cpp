#include "app/OrloDeepLinkRouter.h"

#include "intents/OrloIntentCommand.h"
#include "records/OrloI18n.h"
#include "store/OrloAppStore.h"

#include <QList>
#include <QLoggingCategory>

#include <qcoro/qcorotask.h>

Q_LOGGING_CATEGORY(lcOvalinLinks, "ovalin.app.links", QtWarningMsg)

namespace {

struct QueryItem {
    QString name;
    std::optional<QString> value; // none when the item is written without "="
};

// Query items in their order, names and values percent-decoded ("+" stays "+").
QList<QueryItem> queryItems(const QUrl &url) {
    QList<QueryItem> items;
    if (!url.hasQuery()) {
        return items;
    }
    const QByteArray query = url.query(QUrl::FullyEncoded).toUtf8();
    if (query.isEmpty()) {
        return items;
    }
    for (const QByteArray &part : query.split('&')) {
        const qsizetype eq = part.indexOf('=');
        if (eq < 0) {
            items.append({QUrl::fromPercentEncoding(part), std::nullopt});
        } else {
            items.append(
                {QUrl::fromPercentEncoding(part.left(eq)), QUrl::fromPercentEncoding(part.mid(eq + 1))});
        }
    }
    return items;
}

// The first item of that name, if any (names compare exactly).
const QueryItem *firstItem(const QList<QueryItem> &items, const QString &name) {
    for (const QueryItem &item : items) {
        if (item.name == name) {
            return &item;
        }
    }
    return nullptr;
}

QString trimSlashesAndBlanks(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    const auto strip = [](QChar c) {
        return c == u'/' || c.isSpace();
    };
    while (begin < end && strip(text.at(begin))) {
        ++begin;
    }
    while (end > begin && strip(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

} // namespace

OrloDeepLinkRouter::OrloDeepLinkRouter(OrloAppStore *store, QObject *parent)
    : QObject(parent), m_store(store) {}

bool OrloDeepLinkRouter::holdsControlCharacter(const QString &link) {
    const QString text = link.trimmed();
    if (text.startsWith(u'{')) {
        return false;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029) {
            return true;
        }
    }
    return false;
}

OrloDeepLink OrloDeepLinkRouter::parse(const QString &link) {
    OrloDeepLink out;
    if (holdsControlCharacter(link)) {
        return out; // ignored: not one link
    }
    const QString text = link.trimmed();
    out.url = QUrl(text, QUrl::TolerantMode);

    // Pairing data wins over everything else, whatever the link's host.
    if (std::optional<OrloQrPayload> payload = OrloQrPayload::parse(text)) {
        out.kind = OrloDeepLink::Kind::Pairing;
        out.pairing = std::move(payload);
        return out;
    }
    const QUrl &url = out.url;
    if (!url.isValid() || url.scheme().isEmpty() || url.scheme().toLower() != QStringLiteral("ovalin")) {
        return out; // ignored without a message
    }

    QString action = url.host().trimmed().toLower();
    if (action.isEmpty()) {
        action = trimSlashesAndBlanks(url.path()).toLower();
    }
    out.action = action;

    if (action == QStringLiteral("google-auth")) {
        out.kind = OrloDeepLink::Kind::GoogleAuth;
        const QList<QueryItem> items = queryItems(url);
        if (const QueryItem *ticket = firstItem(items, QStringLiteral("ticket"))) {
            out.ticket = ticket->value.value_or(QString()).trimmed();
        }
        // An item present with an empty value counts as found; one without a value
        // at all does not.
        for (const QString &name :
             {QStringLiteral("error_description"), QStringLiteral("message"), QStringLiteral("error")}) {
            const QueryItem *item = firstItem(items, name);
            if (item && item->value) {
                out.errorText = item->value->trimmed();
                break;
            }
        }
    } else if (action == QStringLiteral("voice") || action == QStringLiteral("mic")) {
        out.kind = OrloDeepLink::Kind::Voice;
    } else if (action == QStringLiteral("wake")) {
        out.kind = OrloDeepLink::Kind::Wake;
    } else if (action == QStringLiteral("reconnect")) {
        out.kind = OrloDeepLink::Kind::Reconnect;
    } else {
        out.kind = OrloDeepLink::Kind::Other;
    }
    return out;
}

OrloDeepLink OrloDeepLinkRouter::handleIncomingUrl(const QString &link) {
    const OrloDeepLink parsed = parse(link);
    OrloAppStore *store = m_store.data();
    if (!store) {
        return parsed;
    }
    // The action word only as far as a refused argument would be shown: a link's path may hold a token.
    qCDebug(lcOvalinLinks) << "link kind" << int(parsed.kind) << "action"
                           << OrloIntentCommand::shownArgument(parsed.action);

    switch (parsed.kind) {
    case OrloDeepLink::Kind::Ignored:
        return parsed;
    case OrloDeepLink::Kind::Pairing:
        // Held until the user confirms it in the window; the confirmation saves it,
        // reconnects (which also starts the link) and shows the paired toast.
        store->offerPendingPairing(*parsed.pairing);
        Q_EMIT pairingOffered();
        return parsed;
    default:
        break;
    }

    store->start(); // every "ovalin" link starts the link first; nothing happens
                    // after the first time
    switch (parsed.kind) {
    case OrloDeepLink::Kind::GoogleAuth:
        handleGoogleAuth(parsed);
        break;
    case OrloDeepLink::Kind::Voice:
        store->startOrStopVoice(std::nullopt);
        break;
    case OrloDeepLink::Kind::Wake:
        store->wakeDesktop();
        break;
    case OrloDeepLink::Kind::Reconnect:
        store->reconnect(true);
        break;
    default:
        break;
    }
    return parsed;
}

namespace {

QCoro::Task<> exchangeAndReport(QPointer<OrloAppStore> store, QString ticket) {
    if (!store) {
        co_return;
    }
    const OrloAccountResult result = co_await store->exchangeGoogleTicket(ticket, false);
    if (!store) {
        co_return;
    }
    if (!result.message.isEmpty()) {
        store->showToast(result.message);
    }
}

} // namespace

void OrloDeepLinkRouter::handleGoogleAuth(const OrloDeepLink &link) {
    OrloAppStore *store = m_store.data();
    // A sign-in started from the account card waits for exactly this callback: it
    // reads the link itself, exchanges the ticket and reports in its own card.
    if (store->completeWebAuthSession(link.url)) {
        return;
    }
    if (!link.ticket.isEmpty()) {
        exchangeAndReport(store, link.ticket);
    } else if (!link.errorText.isEmpty()) {
        store->showToast(link.errorText);
    } else {
        store->showToast(OrloI18n::t(QStringLiteral("account_auth_failed"), store->effectiveLang()));
    }
}
