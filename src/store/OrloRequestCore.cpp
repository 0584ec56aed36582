#include "store/OrloRequestCore.h"

#include "store/OrloHttpConnection.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <coroutine>
#include <memory>

namespace {

// Idle connections kept per address; the upload window needs three.
constexpr qsizetype kMaxIdlePerAddress = 4;

// Keeps nothing: the PC link is stateless apart from its headers.
class OrloNoCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// The end of one exchange, handed from the connection to the waiting attempt.
struct AnswerWait {
    std::optional<OrloHttpConnection::Result> result;
    std::coroutine_handle<> handle;
};

// Holds the wait by plain pointer and is awaited as a named object: GCC 12 may destroy a temporary
// awaiter of a co_await expression twice.
struct AnswerAwaiter {
    AnswerWait *wait;
    bool await_ready() const noexcept { return wait->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { wait->handle = h; }
    OrloHttpConnection::Result await_resume() const { return *wait->result; }
};

bool isToken(const QByteArray &text) {
    static const QByteArray extra = QByteArrayLiteral("!#$%&'*+-.^_`|~");
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               extra.contains(c);
    });
}

// A value may not end its line early: a line break in it would start a field of its own.
QByteArray fieldValue(QByteArray value) {
    value.removeIf([](char c) { return c == '\r' || c == '\n' || c == '\0'; });
    return value.trimmed();
}

bool methodCarriesBody(const QByteArray &method) {
    return method == "POST" || method == "PUT" || method == "PATCH";
}

} // namespace

OrloRequestCore::OrloRequestCore(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)) {
    m_manager->setCookieJar(new OrloNoCookieJar(m_manager));
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setCache(nullptr);
}

OrloRequestCore::~OrloRequestCore() {
    // Attempts in flight end without an answer; their callers find the store gone.
    m_closing = true;
    const QSet<OrloHttpConnection *> busy = m_busy;
    m_busy.clear();
    for (OrloHttpConnection *c : busy) {
        c->abortExchange();
    }
    // So do the requests sent through the manager (the cloud, feedback, the remote add-on): the
    // manager deletes its replies without their finished signal, which is what their callers wait for.
    // A caller woken here may let go of another reply, so each is held by a guard.
    QList<QPointer<QNetworkReply>> replies;
    for (QNetworkReply *reply : m_manager->findChildren<QNetworkReply *>()) {
        replies.append(reply);
    }
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply && !reply->isFinished()) {
            reply->abort();
        }
    }
}

std::optional<QByteArray> OrloRequestCore::requestHead(const Attempt &attempt) {
    const QUrl &url = attempt.url;
    const QString scheme = url.scheme().toLower();
    const bool tls = scheme == QLatin1String("https");
    if ((!tls && scheme != QLatin1String("http")) || url.host().isEmpty() || !url.isValid() ||
        !isToken(attempt.method)) {
        return std::nullopt;
    }
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/')) {
        target.prepend('/');
    }
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    const int port = url.port();
    if (port >= 0 && port != (tls ? 443 : 80)) {
        host += ':' + QByteArray::number(port);
    }

    QList<QPair<QByteArray, QByteArray>> fields;
    for (const auto &h : attempt.headers) {
        const QByteArray name = h.first.trimmed();
        if (!isToken(name) || name.compare("Host", Qt::CaseInsensitive) == 0 ||
            name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0 ||
            name.compare("Connection", Qt::CaseInsensitive) == 0) {
            continue; // the framing is ours
        }
        const auto same = std::find_if(fields.begin(), fields.end(), [&name](const auto &f) {
            return f.first.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (same != fields.end()) {
            same->second = fieldValue(h.second);
        } else {
            fields.append(qMakePair(name, fieldValue(h.second)));
        }
    }

    QByteArray head;
    head.reserve(512);
    head += attempt.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
    for (const auto &f : fields) {
        head += f.first + ": " + f.second + "\r\n";
    }
    if (attempt.body) {
        head += "Content-Length: " + QByteArray::number(attempt.body->size()) + "\r\n";
    } else if (methodCarriesBody(attempt.method)) {
        head += "Content-Length: 0\r\n";
    }
    head += "\r\n";
    return head;
}

QString OrloRequestCore::poolKey(const QUrl &url) {
    const QString scheme = url.scheme().toLower();
    return scheme + QLatin1Char('|') + url.host().toLower() + QLatin1Char('|') +
           QString::number(url.port(scheme == QLatin1String("https") ? 443 : 80));
}

OrloHttpConnection *OrloRequestCore::takeConnection(const QUrl &url) {
    const QString key = poolKey(url);
    // Kept connections to other addresses that went stale are closed here, so that a PC switch or
    // a changed address leaves nothing open behind.
    for (auto other = m_idle.begin(); other != m_idle.end();) {
        if (other.key() != key) {
            other->removeIf([](const QPointer<OrloHttpConnection> &c) {
                if (c && !c->canCarryAnother()) {
                    c->deleteLater();
                    return true;
                }
                return c.isNull();
            });
            if (other->isEmpty()) {
                other = m_idle.erase(other);
                continue;
            }
        }
        ++other;
    }
    auto it = m_idle.find(key);
    while (it != m_idle.end() && !it->isEmpty()) {
        const QPointer<OrloHttpConnection> c = it->takeLast();
        if (c && c->canCarryAnother()) {
            return c;
        }
        if (c) {
            c->deleteLater();
        }
    }
    if (it != m_idle.end()) {
        m_idle.erase(it);
    }
    const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    return new OrloHttpConnection(tls, url.host(), quint16(url.port(tls ? 443 : 80)), this);
}

void OrloRequestCore::release(OrloHttpConnection *connection, const QString &key) {
    m_busy.remove(connection);
    auto &idle = m_idle[key];
    if (connection->canCarryAnother() && idle.size() < kMaxIdlePerAddress) {
        idle.append(connection);
    } else {
        connection->deleteLater();
    }
}

QCoro::Task<OrloRequestCore::Answer> OrloRequestCore::send(Attempt attempt) {
    const std::optional<QByteArray> head = requestHead(attempt);
    if (!head) {
        co_return Answer{};
    }
    const QString key = poolKey(attempt.url);
    OrloHttpConnection *connection = takeConnection(attempt.url);
    m_busy.insert(connection);

    auto wait = std::make_shared<AnswerWait>();
    QPointer<OrloRequestCore> self(this);
    connection->exchange(
        *head, attempt.body.value_or(QByteArray()), attempt.method == "HEAD", std::max(1, attempt.timeoutMs),
        m_resourceTimeoutMs,
        [self, connection, key, wait](const OrloHttpConnection::Result &result) {
            wait->result = result;
            if (self && !self->m_closing) {
                self->release(connection, key);
            }
            if (wait->handle) {
                // Resumed from the event loop, never from inside the socket's own signal.
                const auto resume = [wait] {
                    std::exchange(wait->handle, nullptr).resume();
                };
                if (QCoreApplication *app = QCoreApplication::instance()) {
                    QMetaObject::invokeMethod(app, resume, Qt::QueuedConnection);
                } else {
                    resume();
                }
            }
        },
        attempt.maxBodyBytes);
    // Nothing of this object is touched after the wait: the store may be gone by then.
    AnswerAwaiter awaiter{wait.get()};
    const OrloHttpConnection::Result result = co_await awaiter;
    co_return Answer{result.isHttp, result.status, result.body, result.tooLarge};
}
