#pragma once

#include "records/OrloQrPayload.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class OrloAppStore;

// What one incoming link asks for, read without acting on it.
struct OrloDeepLink {
    enum class Kind {
        Ignored,    // neither a pairing payload nor an "ovalin" link
        Pairing,    // a pairing payload (any scheme that the payload reader accepts)
        GoogleAuth, // "ovalin://google-auth?ticket=..." (sign-in callback)
        Voice,      // "voice" or "mic": start or stop voice input
        Wake,       // wake the PC
        Reconnect,  // restart the link
        Other,      // an "ovalin" link with an unknown action: it only starts the link
    };
    Kind kind = Kind::Ignored;
    std::optional<OrloQrPayload> pairing;
    QString action;    // the lower-cased action word of an "ovalin" link
    QString ticket;    // GoogleAuth: the trimmed "ticket" item, may be empty
    QString errorText; // GoogleAuth: "error_description", else "message", else "error", trimmed
    QUrl url;          // the link as read

    bool operator==(const OrloDeepLink &) const = default;
};

// The app's URL handler: pairing links and the "ovalin" scheme's actions. A pairing that arrives by
// link is only offered: the store keeps it pending until the user confirms it in the window, so a link
// alone never stores a PC or sends anything to it.
class OrloDeepLinkRouter : public QObject {
    Q_OBJECT
public:
    explicit OrloDeepLinkRouter(OrloAppStore *store, QObject *parent = nullptr);

    // Reads a link; pure. A link holding a control character is ignored (see holdsControlCharacter).
    static OrloDeepLink parse(const QString &link);

    // Whether a link holds a line break or another control character between its ends (blanks around it
    // are trimmed, as parse() does). A URL writes such characters percent-encoded, so the text is not one
    // link: two links joined by a line break, or a link with something glued to it, which is refused
    // rather than guessed at. A pairing payload written as JSON may run over several lines; its reader
    // refuses control characters inside its strings.
    static bool holdsControlCharacter(const QString &link);

    // Acts on a link and returns what it was read as.
    OrloDeepLink handleIncomingUrl(const QString &link);

Q_SIGNALS:
    // A pairing waits for the user's answer (the window should come forward).
    void pairingOffered();

private:
    void handleGoogleAuth(const OrloDeepLink &link);

    QPointer<OrloAppStore> m_store;
};
