/*
 * Simulates speech recognition from the locale lookup down to the results. The provider hands out
 * recognizers, a recognizer's startTask() wraps the request and handler in a task, and the test
 * then speaks through that task. Tasks are noted twice, in their recognizer and in a log shared by
 * the provider's recognizers, so a test can find the latest one without knowing its locale.
 * Authorization questions wait in a queue until the test answers them.
 */
#pragma once

#include "platform/OrloSpeechRecognizerProvider.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <mutex>

// A recognition task driven by hand: the test decides what is "heard". Results go to the handler on
// the calling thread, as a recognizer's own thread would deliver them; nothing after cancel().
class OrloFakeSpeechRecognitionTask final : public OrloSpeechRecognitionTask {
public:
    OrloFakeSpeechRecognitionTask(std::shared_ptr<OrloSpeechRecognitionRequest> request,
                                  OrloSpeechRecognizer::ResultHandler handler)
        : m_request(std::move(request)), m_handler(std::move(handler)) {}

    // Waits while a handler is running on another thread, because send() holds the same mutex
    // during delivery. Once this returns, no result is on its way.
    void cancel() override {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    bool isCancelled() const {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    }
    std::shared_ptr<OrloSpeechRecognitionRequest> request() const { return m_request; }

    // Each returns false when the task was cancelled and nothing was delivered.
    bool partial(const QString &text) { return send(OrloSpeechResult{text, false}, std::nullopt); }
    // A final result does not close the task: until cancel(), later sends still reach the handler.
    bool final(const QString &text) { return send(OrloSpeechResult{text, true}, std::nullopt); }
    // Passes an error and no result; partial() and final() do the opposite, so through these
    // helpers the handler gets exactly one of the two.
    bool fail(const QString &domain, qint64 code, const QString &description) {
        return send(std::nullopt, OrloSpeechError{domain, code, description});
    }
    bool send(std::optional<OrloSpeechResult> result, std::optional<OrloSpeechError> error) {
        std::lock_guard lock(m_mutex);
        // Checked under the lock that cancel() takes, so a cancellation cannot slip in between
        // this test and the delivery.
        if (m_cancelled)
            return false;
        m_handler(std::move(result), std::move(error));
        return true;
    }

private:
    mutable std::mutex m_mutex;
    std::shared_ptr<OrloSpeechRecognitionRequest> m_request;
    OrloSpeechRecognizer::ResultHandler m_handler;
    bool m_cancelled = false;
};

// Creates tasks and keeps them alive in its own list, so a test can still drive a task whose owner
// has let go of it. The shared log is optional, which lets a test use a recognizer without a
// provider.
class OrloFakeSpeechRecognizer final : public OrloSpeechRecognizer {
public:
    using TaskLog = QList<std::shared_ptr<OrloFakeSpeechRecognitionTask>>;
    explicit OrloFakeSpeechRecognizer(QString localeId, std::shared_ptr<TaskLog> log = nullptr)
        : m_localeId(std::move(localeId)), m_log(std::move(log)) {}

    // Reported as set, but not consulted by startTask(), which creates a task even when this is
    // false.
    bool available = true;
    bool onDevice = false;

    QString localeId() const override { return m_localeId; }
    bool isAvailable() const override { return available; }
    bool supportsOnDeviceRecognition() const override { return onDevice; }
    std::shared_ptr<OrloSpeechRecognitionTask>
    startTask(std::shared_ptr<OrloSpeechRecognitionRequest> request, ResultHandler handler) override {
        auto task = std::make_shared<OrloFakeSpeechRecognitionTask>(std::move(request), std::move(handler));
        tasks.append(task);
        if (m_log)
            m_log->append(task);
        return task;
    }

    QList<std::shared_ptr<OrloFakeSpeechRecognitionTask>> tasks;
    std::shared_ptr<OrloFakeSpeechRecognitionTask> lastTask() const {
        return tasks.isEmpty() ? nullptr : tasks.last();
    }

private:
    QString m_localeId;
    std::shared_ptr<TaskLog> m_log;
};

// The platform speech service for tests: which locales have a recognizer, the authorization status
// and pending authorization questions, and a record of the locales asked for.
class OrloFakeSpeechRecognizerProvider final : public OrloSpeechRecognizerProvider {
public:
    Authorization status = Authorization::Authorized;
    // Matched as exact text: with the starting list, "en-US" gets a recognizer while "en" or
    // "en_US" gets null.
    QStringList locales{QStringLiteral("en-US")};
    QString deviceLocale = QStringLiteral("en-US");
    QStringList asked; // locales asked for, in order ("default" for the device recognizer)

    Authorization authorizationStatus() const override { return status; }
    void requestAuthorization(std::function<void(Authorization)> answer) override {
        m_authRequests.append(std::move(answer));
    }
    std::shared_ptr<OrloSpeechRecognizer> recognizer(const QString &localeId) override {
        // Logged before the lookup, so a locale without a recognizer is recorded too.
        asked.append(localeId);
        return make(localeId);
    }
    std::shared_ptr<OrloSpeechRecognizer> defaultRecognizer() override {
        asked.append(QStringLiteral("default"));
        // The device locale must be in locales as well, otherwise there is no default recognizer.
        return make(deviceLocale);
    }

    bool answerAuthorization(Authorization answer) {
        if (m_authRequests.isEmpty())
            return false;
        // Removed before it is called, so an answer that asks again joins the end of the queue.
        // The status field is left alone; a test that wants it to follow sets it separately.
        auto fn = m_authRequests.takeFirst();
        fn(answer);
        return true;
    }
    int pendingAuthorizationRequests() const { return static_cast<int>(m_authRequests.size()); }

    // Null for a locale that has no recognizer yet; the lookup creates nothing.
    std::shared_ptr<OrloFakeSpeechRecognizer> made(const QString &localeId) const {
        return m_made.value(localeId);
    }
    // The task most recently started on any recognizer.
    std::shared_ptr<OrloFakeSpeechRecognitionTask> lastTask() const {
        return m_log->isEmpty() ? nullptr : m_log->last();
    }
    int taskCount() const { return static_cast<int>(m_log->size()); }

private:
    std::shared_ptr<OrloFakeSpeechRecognizer> make(const QString &localeId) {
        if (!locales.contains(localeId))
            return nullptr;
        // A reference into the map, so the assignment below stores the new recognizer. Asking
        // again for the same locale returns the same object, with the tasks and settings it has
        // gathered.
        auto &r = m_made[localeId];
        if (!r)
            r = std::make_shared<OrloFakeSpeechRecognizer>(localeId, m_log);
        return r;
    }

    QMap<QString, std::shared_ptr<OrloFakeSpeechRecognizer>> m_made;
    std::shared_ptr<OrloFakeSpeechRecognizer::TaskLog> m_log =
        std::make_shared<OrloFakeSpeechRecognizer::TaskLog>();
    QList<std::function<void(Authorization)>> m_authRequests;
};
