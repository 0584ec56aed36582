// QML entry points of the account and device operations: each starts the operation and answers with
// a signal, since a view cannot wait for a coroutine.

#include "store/OrloAppStore.h"

#include <QPointer>

namespace {

// Waits for an operation already under way and reports it by name. The arguments are taken by
// value so that they live in the coroutine's own frame; the callers drop the returned Task, and
// QCoro lets the coroutine run on without it.
QCoro::Task<> answerAccount(QPointer<OrloAppStore> self, QString operation,
                            QCoro::Task<OrloAccountResult> task) {
    const OrloAccountResult result = co_await task;
    if (self) {
        emit self->accountOperationFinished(operation, result.ok, result.message);
    }
}

// Reports one removal twice: under the general operation name, and with the ticket that tells the
// caller which of its requests ended.
QCoro::Task<> answerRemoval(QPointer<OrloAppStore> self, int ticket, QCoro::Task<OrloAccountResult> task) {
    const OrloAccountResult result = co_await task;
    if (!self) {
        co_return;
    }
    // Signed out, the removal ends before the call returns; the answer still comes after it, once the
    // caller holds its ticket.
    QMetaObject::invokeMethod(
        self.data(),
        [self, ticket, result] {
            if (self) {
                emit self->accountOperationFinished(QStringLiteral("removePc"), result.ok, result.message);
            }
            // Checked again because a handler of the first signal may have destroyed the store.
            if (self) {
                emit self->savedPcRemovalFinished(ticket, result.ok, result.message);
            }
        },
        Qt::QueuedConnection);
}

QCoro::Task<> answerDevices(QPointer<OrloAppStore> self, QString operation,
                            QCoro::Task<OrloAccountResult> task) {
    const OrloAccountResult result = co_await task;
    if (self) {
        emit self->devicesOperationFinished(operation, result.ok, result.message);
    }
}

} // namespace

// With empty fields accountLogin ends without suspending, so the signal can arrive before this
// call returns.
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

int OrloAppStore::removeSavedOrLinkedPcForQml(const QString &pcId) {
    // The ticket is drawn before the removal starts. If the last one was 4, this call returns 5,
    // and savedPcRemovalFinished later carries 5, so overlapping removals can be told apart.
    const int ticket = ++m_lastRemovalTicket;
    answerRemoval(this, ticket, removeSavedOrLinkedPc(pcId));
    return ticket;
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
