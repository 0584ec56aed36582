#pragma once

// Connection steps that touch no network: every call is recorded in order, answers are scripted, and
// a socket "opens" as a FakeRemoteStreamLink whose first message the test chooses. Waits and opens
// can be held until the test releases them or the attempt is cancelled.

#include "FakeRemoteStreamLink.h"
#include "remote/OrloRemoteCancel.h"
#include "remote/OrloRemoteConnectSteps.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

class FakeRemoteConnectSteps final : public OrloRemoteConnectSteps {
public:
    struct Call {
        QString kind;   // "probe", "start", "open", "wait"
        QString target; // base URL, stream URL, or the wait in seconds
        QString token;
    };

    QCoro::Task<std::optional<QJsonObject>> probe(QString baseUrl, QString token,
                                                  OrloRemoteCancel *) override {
        calls.append({QStringLiteral("probe"), baseUrl, token});
        co_return probeAnswer ? probeAnswer(baseUrl) : std::nullopt;
    }
    QCoro::Task<std::optional<QJsonObject>> start(QString baseUrl, QString token,
                                                  OrloRemoteCancel *) override {
        calls.append({QStringLiteral("start"), baseUrl, token});
        co_return startAnswer ? startAnswer(baseUrl) : std::nullopt;
    }
    QCoro::Task<OrloRemoteLinkPtr> open(QUrl url, QString token, OrloRemoteCancel *cancel) override {
        calls.append({QStringLiteral("open"), url.toString(QUrl::FullyEncoded), token});
        if (holdOpens) {
            OrloRemoteLatch latch;
            latch.watch(cancel);
            held = &latch;
            co_await latch.wait();
            held = nullptr;
            if (cancel && cancel->isCancelled()) {
                co_return OrloRemoteLinkPtr();
            }
        }
        if (!opens || !opens(url)) {
            co_return OrloRemoteLinkPtr();
        }
        auto *link = new FakeRemoteStreamLink();
        link->pushJson(firstMessage);
        lastLink = link;
        links.append(link);
        co_return OrloRemoteLinkPtr(link);
    }
    QCoro::Task<> wait(double seconds, OrloRemoteCancel *cancel) override {
        calls.append({QStringLiteral("wait"), QString::number(seconds), QString()});
        if (holdWaits) {
            OrloRemoteLatch latch;
            latch.watch(cancel);
            held = &latch;
            co_await latch.wait();
            held = nullptr;
        }
    }

    // Lets a held wait or open go on.
    void release() {
        if (held) {
            held->fire();
        }
    }
    QStringList callLines() const {
        QStringList out;
        for (const Call &c : calls) {
            out.append(c.kind + QLatin1Char(' ') + c.target);
        }
        return out;
    }
    QStringList targetsOf(const QString &kind) const {
        QStringList out;
        for (const Call &c : calls) {
            if (c.kind == kind) {
                out.append(c.target);
            }
        }
        return out;
    }

    QList<Call> calls;
    std::function<std::optional<QJsonObject>(const QString &)> probeAnswer;
    std::function<std::optional<QJsonObject>(const QString &)> startAnswer;
    std::function<bool(const QUrl &)> opens;
    QJsonObject firstMessage{{QStringLiteral("type"), QStringLiteral("hello")}};
    bool holdWaits = false;
    bool holdOpens = false;
    QPointer<OrloRemoteLatch> held;
    QPointer<FakeRemoteStreamLink> lastLink;
    QList<QPointer<FakeRemoteStreamLink>> links;
};
