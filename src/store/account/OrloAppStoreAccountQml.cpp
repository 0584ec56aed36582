// QML entry points of the account and device operations: each starts the operation and answers with
// a signal, since a view cannot wait for a coroutine.

#include "store/OrloAppStore.h"

#include <QPointer>

namespace {

QCoro::Task<> answerAccount(QPointer<OrloAppStore> self, QString operation,
                            QCoro::Task<OrloAccountResult> task) {
    const OrloAccountResult result = co_await task;
    if (self) {
        emit self->accountOperationFinished(operation, result.ok, result.message);
    }
}

QCoro::Task<> answerDevices(QPointer<OrloAppStore> self, QString operation,
                            QCoro::Task<OrloAccountResult> task) {
    const OrloAccountResult result = co_await task;
    if (self) {
        emit self->devicesOperationFinished(operation, result.ok, result.message);
    }
}

} // namespace

void OrloAppStore::accountLoginForQml(const QString &email, const QString &password) {
    answerAccount(this, QStringLiteral("login"), accountLogin(email, password));
}

void OrloAppStore::accountRegisterForQml(const QString &email, const QString &password,
                                         const QString &displayName) {
    answerAccount(this, QStringLiteral("register"), accountRegister(email, password, displayName));
}

void OrloAppStore::accountLogoutForQml() {
    answerAccount(this, QStringLiteral("logout"), accountLogout());
}

void OrloAppStore::accountSyncForQml() {
    answerAccount(this, QStringLiteral("sync"), accountSync());
}

void OrloAppStore::accountGoogleSignInForQml() {
    answerAccount(this, QStringLiteral("google"), accountGoogleSignIn());
}

void OrloAppStore::removeSavedOrLinkedPcForQml(const QString &pcId) {
    answerAccount(this, QStringLiteral("removePc"), removeSavedOrLinkedPc(pcId));
}

void OrloAppStore::fetchDevicesForQml() {
    answerDevices(this, QStringLiteral("fetch"), fetchDevices());
}

void OrloAppStore::registerCurrentDeviceForQml() {
    answerDevices(this, QStringLiteral("register"), registerCurrentDevice());
}

void OrloAppStore::revokeDeviceForQml(const QString &deviceId) {
    answerDevices(this, QStringLiteral("revoke"), revokeDevice(deviceId));
}
