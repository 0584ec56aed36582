// The PC's registry of phones: the silent pushes after pairing and sign-in, and the list, lock
// registration and revocation behind the security card and the devices sheet.

#include "records/OrloI18n.h"
#include "records/OrloPrefs.h"
#include "store/account/OrloBusyHold.h"
#include "store/account/OrloCloudResponse.h"
#include "store/OrloAppStore.h"
#include "store/OrloLinkRules.h"

#include <QJsonArray>
#include <QPointer>

namespace {

// The coroutines here send a request to the PC, await its answer and use the store again only
// after a QPointer shows that it still exists. Except in the revocation, answers also hand their
// tier and security fields, with the origin of the reply, to applyTierAndSecurityMetadata.
// fetchDevices replaces the shared list with what parseDeviceEntries reads; registerCurrentDevice
// and revokeDevice wait for their change to be confirmed and then call it, so the list follows the
// PC's view. The two silent pushes drop a failure, while the other three hold the devices busy
// state and return a result.
const QString kPlatform = QStringLiteral("ios");
constexpr double kDevicesTimeoutSec = 15.0;

// Keeps "not a string" apart from "empty string": a missing key or a number gives nullopt, while
// "" comes back as a value. A value_or after it therefore falls back only in the first case.
std::optional<QString> stringOf(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

// The PC said no: an answer whose "ok" is the Boolean false (the core's 4xx objects included).
bool isRefusal(const QJsonObject &answer) {
    // An answer without "ok", or with a non-Boolean such as 0, is no refusal, so fetchDevices goes
    // on to read its list.
    const QJsonValue ok = answer.value(QLatin1String("ok"));
    return ok.isBool() && !ok.toBool();
}

// A registration or revocation the PC did not confirm, as the user is told of it.
std::optional<OrloAccountResult> deviceChangeFailure(const std::optional<QJsonObject> &answer,
                                                     const QString &lang) {
    if (answer && OrloCloudResponse::isOk(*answer)) {
        return std::nullopt;
    }
    // No answer at all also counts as a failure; an empty object then stands in for it.
    return OrloAccountResult{
        false, OrloCloudResponse::failureMessage(answer.value_or(QJsonObject()),
                                                 OrloI18n::t(QStringLiteral("devices_fetch_failed"), lang))};
}

} // namespace

// Keeps the order and any duplicates of the array. A value that is not an array gives an empty
// list, and a bad element is skipped without losing the others.
QList<OrloDeviceEntry> OrloAppStore::parseDeviceEntries(const QJsonValue &devices,
                                                        const QString &ownDeviceId) {
    QList<OrloDeviceEntry> out;
    if (!devices.isArray()) {
        return out;
    }
    for (const QJsonValue &value : devices.toArray()) {
        if (!value.isObject()) {
            continue;
        }
        const QJsonObject o = value.toObject();
        OrloDeviceEntry e;
        // "device_id" wins whenever it is a string, even an empty one: {"device_id": "", "id":
        // "a"} yields an empty id, and the entry is dropped just below.
        e.id = stringOf(o, "device_id").value_or(stringOf(o, "id").value_or(QString()));
        if (e.id.isEmpty()) {
            continue;
        }
        e.name = stringOf(o, "device_name").value_or(stringOf(o, "name").value_or(QStringLiteral("Device")));
        e.platform = stringOf(o, "platform").value_or(QStringLiteral("unknown"));
        const QJsonValue paired = o.value(QLatin1String("paired_at"));
        // Zero means that no numeric time came; a time sent as a string ends up as 0 too.
        e.pairedAt = paired.isDouble() ? paired.toDouble() : 0;
        const QJsonValue seen = o.value(QLatin1String("last_seen_at"));
        e.lastSeenAt = seen.isDouble() ? seen.toDouble() : 0;
        const QJsonValue locked = o.value(QLatin1String("locked"));
        // Only a JSON true sets this flag; 1 or "true" leaves it off. The revoked flag follows the
        // same rule.
        e.locked = locked.isBool() && locked.toBool();
        const QJsonValue revoked = o.value(QLatin1String("revoked"));
        e.revoked = revoked.isBool() && revoked.toBool();
        // Letter case is ignored, so "AB-1" from the PC still marks the device whose own id is
        // "ab-1".
        e.isCurrent = e.id.compare(ownDeviceId, Qt::CaseInsensitive) == 0;
        out.append(e);
    }
    return out;
}

// Uses the same endpoint as registerCurrentDevice but sends no "locked" field, holds no busy state
// and leaves the list alone.
QCoro::Task<> OrloAppStore::registerPairedDevice() {
    if (!m_prefs->isPaired()) {
        co_return;
    }
    // The store can be destroyed while the request is awaited. This pointer lives in the coroutine
    // frame and turns null then, so it is tested before any member is used.
    QPointer<OrloAppStore> self(this);
    const QJsonObject body{{QStringLiteral("device_id"), m_prefs->deviceId()},
                           {QStringLiteral("device_name"), m_deviceName},
                           {QStringLiteral("platform"), kPlatform}};
    const OrloJsonAnswer reply =
        co_await requestJsonAnswer(QStringLiteral("POST"), QStringLiteral("/api/devices/register"), body,
                                   true, kDevicesTimeoutSec, true, {}, false, false);
    if (self && reply.object && OrloCloudResponse::isOk(*reply.object)) {
        self->applyTierAndSecurityMetadata(*reply.object, reply.origin());
    }
}

QCoro::Task<> OrloAppStore::syncAccountToPairedPc() {
    if (!m_prefs->isPaired() || m_prefs->accountEmail().trimmed().isEmpty()) {
        co_return;
    }
    QPointer<OrloAppStore> self(this);
    // The address is trimmed here just as in the check above, so what was tested is what is sent.
    const QJsonObject body{{QStringLiteral("email"), m_prefs->accountEmail().trimmed()},
                           {QStringLiteral("display_name"), m_prefs->accountDisplayName()},
                           {QStringLiteral("session_token"), m_prefs->accountSessionToken()},
                           {QStringLiteral("platform"), kPlatform},
                           {QStringLiteral("device_id"), m_prefs->deviceId()},
                           {QStringLiteral("device_name"), m_deviceName},
                           {QStringLiteral("pc_id"), m_prefs->pairedPcId()}};
    // The session token goes sealed or inside TLS; without either the push is skipped.
    const OrloJsonAnswer reply = co_await requestJsonAnswer(
        QStringLiteral("POST"), QStringLiteral("/api/account/sync"), body, true, kDevicesTimeoutSec, true, {},
        false, !m_prefs->accountSessionToken().isEmpty());
    if (self && reply.object && OrloCloudResponse::isOk(*reply.object)) {
        self->applyTierAndSecurityMetadata(*reply.object, reply.origin());
    }
}

QCoro::Task<OrloAccountResult> OrloAppStore::fetchDevices() {
    const QString lang = effectiveLang();
    const QString failed = OrloI18n::t(QStringLiteral("devices_fetch_failed"), lang);
    QPointer<OrloAppStore> self(this);
    // Ends at whichever co_return is reached. The hold has its own guarded pointer, so its
    // destructor does nothing once the store is gone.
    OrloBusyHold busy(this, OrloBusyHold::Kind::Devices);
    const OrloJsonAnswer reply =
        co_await requestJsonAnswer(QStringLiteral("GET"), QStringLiteral("/api/devices"), std::nullopt, true,
                                   kDevicesTimeoutSec, true, {}, false, false);
    const std::optional<QJsonObject> &answer = reply.object;
    if (!self) {
        co_return OrloAccountResult{};
    }
    if (!answer) {
        co_return OrloAccountResult{false, failed};
    }
    // An envelope still sealed (no key, or one that does not open it) is unreadable, not an empty list.
    if (OrloLinkRules::isEnvelope(*answer)) {
        co_return OrloAccountResult{false, failed};
    }
    // Runs before the refusal test, so the metadata of a refusal is handed on as well.
    self->applyTierAndSecurityMetadata(*answer, reply.origin());
    // A refusal (for example a 403) keeps the list as it was.
    if (isRefusal(*answer)) {
        co_return OrloAccountResult{false, OrloCloudResponse::failureMessage(*answer, failed)};
    }
    // Replaces the list as a whole; an accepted answer whose "devices" is missing or not an array
    // leaves it empty.
    self->setDevicesList(
        parseDeviceEntries(answer->value(QLatin1String("devices")), self->m_prefs->deviceId()));
    co_return OrloAccountResult{true, QString()};
}

// Registers this device with "locked" set to true, then reloads the list so that the new state
// shows.
QCoro::Task<OrloAccountResult> OrloAppStore::registerCurrentDevice() {
    const QString lang = effectiveLang();
    QPointer<OrloAppStore> self(this);
    OrloBusyHold busy(this, OrloBusyHold::Kind::Devices);
    const QJsonObject body{{QStringLiteral("device_id"), m_prefs->deviceId()},
                           {QStringLiteral("device_name"), m_deviceName},
                           {QStringLiteral("platform"), kPlatform},
                           {QStringLiteral("locked"), true}};
    const OrloJsonAnswer reply =
        co_await requestJsonAnswer(QStringLiteral("POST"), QStringLiteral("/api/devices/register"), body,
                                   true, kDevicesTimeoutSec, true, {}, false, false);
    const std::optional<QJsonObject> &answer = reply.object;
    if (!self) {
        co_return OrloAccountResult{};
    }
    if (auto failure = deviceChangeFailure(answer, lang)) {
        co_return *failure;
    }
    self->applyTierAndSecurityMetadata(*answer, reply.origin());
    // The outcome of the reload is ignored: the PC has already confirmed the registration, so a
    // failed reload must not turn it into an error. Only locals are used after this await, hence
    // no further check of self.
    co_await self->fetchDevices();
    co_return OrloAccountResult{true, OrloI18n::t(QStringLiteral("device_registered_toast"), lang)};
}

// The id is taken by value because it is needed after the await, when a caller's own string might
// be gone.
QCoro::Task<OrloAccountResult> OrloAppStore::revokeDevice(QString deviceId) {
    const QString lang = effectiveLang();
    QPointer<OrloAppStore> self(this);
    OrloBusyHold busy(this, OrloBusyHold::Kind::Devices);
    const QJsonObject body{{QStringLiteral("device_id"), deviceId}};
    const std::optional<QJsonObject> answer = co_await requestJson(
        QStringLiteral("POST"), QStringLiteral("/api/devices/revoke"), body, true, kDevicesTimeoutSec);
    if (!self) {
        co_return OrloAccountResult{};
    }
    if (auto failure = deviceChangeFailure(answer, lang)) {
        co_return *failure;
    }
    // The entry is taken out of a copy and the list set again, so the row disappears even if the
    // reload that follows fails.
    QList<OrloDeviceEntry> list = self->m_devicesList;
    list.removeIf([&deviceId](const OrloDeviceEntry &e) { return e.id == deviceId; });
    self->setDevicesList(list);
    co_await self->fetchDevices();
    co_return OrloAccountResult{true, OrloI18n::t(QStringLiteral("device_revoked_toast"), lang)};
}
