#pragma once

// Shared set-up of the account tests: the program's own settings (where the cloud origins live) in a
// temporary folder, and a fake cloud service beside the fake PC.

#include "../OrloStoreTestEnv.h"
#include "FakePc.h"

#include "records/OrloI18n.h"
#include "store/account/OrloCloudOrigin.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

struct AccountSettingsScope {
    QTemporaryDir dir;
    AccountSettingsScope() {
        QCoreApplication::setOrganizationName(QStringLiteral("OvalinAccountTests"));
        QCoreApplication::setApplicationName(QStringLiteral("ovalin-account-tests"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        clear();
    }
    static void clear() {
        QSettings s;
        s.clear();
        s.sync();
    }
    static void setCloudBase(const QString &value) {
        QSettings s;
        s.setValue(QLatin1String(OrloCloudOrigin::kCloudBaseUrlKey), value);
        s.sync();
    }
    static void setAuthOrigin(const QVariant &value) {
        QSettings s;
        s.setValue(QLatin1String(OrloCloudOrigin::kAuthOriginKey), value);
        s.sync();
    }
};

inline FakePc::Reply okReply(const QJsonObject &extra = {}) {
    QJsonObject o = extra;
    o.insert(QStringLiteral("ok"), true);
    return FakePc::Reply::json(o);
}

// An English text by its key, as the store shows it.
inline QString t(const char *key) {
    return OrloI18n::t(QString::fromLatin1(key), QStringLiteral("en"));
}

// What every account test holds: the settings scope for the whole run, and per test a fresh store
// with the fake PC and/or fake cloud it talks to.
struct AccountFixture {
    std::unique_ptr<AccountSettingsScope> scope;
    std::unique_ptr<OrloStoreTestEnv> env;
    std::unique_ptr<FakePc> pc;
    std::unique_ptr<FakePc> cloud;

    OrloAppStore &store() { return *env->store; }

    void openScope() { scope = std::make_unique<AccountSettingsScope>(); }
    void closeScope() { scope.reset(); }

    // Cleared settings, a store environment not yet made, and the asked-for fakes started.
    bool setUp(bool withPc, bool withCloud) {
        AccountSettingsScope::clear();
        env = std::make_unique<OrloStoreTestEnv>();
        if (withPc) {
            pc = std::make_unique<FakePc>();
        }
        if (withCloud) {
            cloud = std::make_unique<FakePc>();
        }
        return (!pc || pc->start()) && (!cloud || cloud->start());
    }
    void tearDown() {
        env.reset();
        pc.reset();
        cloud.reset();
    }
};
