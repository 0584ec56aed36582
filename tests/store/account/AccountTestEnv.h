#pragma once

// Shared set-up of the account tests: the program's own settings (where the cloud origins live) in a
// temporary folder, and a fake cloud service beside the fake PC.

#include "../OrloStoreTestEnv.h"
#include "FakePc.h"

#include "store/account/OrloCloudOrigin.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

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
