#pragma once

#include "store/OrloDownloadLimits.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

class OrloSecureStore;
class QSettings;

// Reaches the paired PC from the stored pairing alone, for the actions that run without the window (and
// so without the application store): it reads the addresses, conversation and language from the program's
// settings and the pairing secrets from the keychain, and sends one JSON POST, trying the PC's addresses
// one after another. It shares nothing with the store at run time: its own network access per call, no
// device headers, no state. Main thread only (it spins the event loop while the keychain answers).
class OrloSiriBridge {
public:
    // What one call needs to reach the PC.
    struct PairingConfig {
        QStringList candidateUrls;   // normalised, without duplicates ignoring case; may be empty
        QString token;               // the pairing token, trimmed; may be empty
        QString cid;                 // the conversation to ask in; "default" when none is stored
        QString lang;                // the program's language (the user's choice, else the device's)
        QString e2eeKeyB64;          // the pairing's end-to-end key; empty: bodies travel as plain JSON
        bool secretsReadable = true; // false: the keychain could not be read, so token and key are unknown
        bool secretsLocked = false;  // ... because the keyring is locked (it must be unlocked first)
        bool operator==(const PairingConfig &) const = default;
    };
    // The outcome of one call: ok only when the PC answered with success; reply is always a text for
    // the user in the program's language.
    struct Result {
        bool ok = false;
        QString reply;
        bool operator==(const Result &) const = default;
    };

    // How one answer of the PC reads (a pure function of the body; see readAnswer).
    struct AnswerReading {
        enum class Kind {
            TryNext, // not an answer this call can use: the next address is tried
            Success, // text: the PC's reply, cleaned (may be empty)
            Refused, // the PC said "ok": false; text: its reason, cleaned (may be empty)
        };
        Kind kind = Kind::TryNext;
        QString text;
        bool operator==(const AnswerReading &) const = default;
    };

    static constexpr int kAttemptTimeoutMs = 45000;
    static constexpr int kSecureReadTimeoutMs = 10000;

    // Neither is owned; both must outlive every call. The settings are the program's own; the secure
    // store is the keychain the settings store keeps the pairing secrets in.
    OrloSiriBridge(QSettings *settings, OrloSecureStore *secureStore);

    // The longest one address may take, from sending to the last byte of its answer.
    void setAttemptTimeoutMs(int ms) { m_attemptTimeoutMs = ms; }
    // The largest answer taken from one address; a larger one is cut off and counts as no answer.
    void setMaxAnswerBytes(qint64 bytes) { m_maxAnswerBytes = bytes; }

    // Reads the stored pairing afresh. Never fails: missing keys read as empty. The keychain is only
    // consulted when there is an address to use a token on (so a missing pairing never asks the user to
    // unlock a keyring), and the key only when a token exists.
    PairingConfig loadConfig() const;
    // The program's language alone (no keychain access), as loadConfig() gives it.
    QString language() const;

    // Posts the payload to the endpoint ("/api/orlo/text") of the first address that answers with a JSON
    // object, and writes that address as the last working one. Loads the configuration itself, or uses
    // the one given.
    QCoro::Task<Result> postJson(QString endpoint, QJsonObject payload) const;
    QCoro::Task<Result> postJson(PairingConfig config, QString endpoint, QJsonObject payload) const;

    // Reads the body of a 2xx answer: a JSON object (an envelope is opened with the key when one is
    // given) whose "ok" decides success; anything else, or an envelope that does not open, is TryNext.
    static AnswerReading readAnswer(const QByteArray &body, const QString &keyB64);

    // The texts of the three failures, in a language.
    static QString notPairedText(const QString &lang);
    static QString unreachableText(const QString &lang);
    static QString keychainUnreadableText(const QString &lang);
    static QString keychainLockedText(const QString &lang);

private:
    QPointer<QSettings> m_settings;
    QPointer<OrloSecureStore> m_secure;
    int m_attemptTimeoutMs = kAttemptTimeoutMs;
    qint64 m_maxAnswerBytes = OrloDownloadLimits::kJsonAnswerBytes;
};
