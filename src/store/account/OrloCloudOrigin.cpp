/*
 * Settles which origin account requests use and turns an origin plus a path into a checked
 * address. The auth origin falls back to the service origin, which falls back to the built one,
 * and each of them passes through trimOrigin() on its way out. The settings are read afresh on
 * each call, so a changed value counts from the next request. joinUrl() is where the rule of
 * isAllowedUrl() is applied.
 */
#include "store/account/OrloCloudOrigin.h"

#include <QHostAddress>
#include <QSettings>
#include <QVariant>

#ifndef OVALIN_CLOUD_BASE_URL
// The production service; a build may pass another with -DOVALIN_CLOUD_BASE_URL="https://...".
#define OVALIN_CLOUD_BASE_URL "https://account.ovalin.app"
#endif

namespace OrloCloudOrigin {

namespace {

// A setting that is a text and not blank after trimming.
std::optional<QString> originSetting(const char *key) {
    const QSettings settings;
    const QVariant value = settings.value(QLatin1String(key));
    // A value stored as a number or a list counts as not set, so the caller's default applies.
    if (!value.isValid() || value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    const QString trimmed = trimOrigin(value.toString());
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

bool isLoopbackHost(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    // A host name that is not a numeric address gives a null QHostAddress; no name lookup is made.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

QString builtCloudBaseUrl() {
    return trimOrigin(QStringLiteral(OVALIN_CLOUD_BASE_URL));
}

QString trimOrigin(const QString &value) {
    QString s = value.trimmed();
    qsizetype from = 0;
    qsizetype to = s.size();
    while (from < to && s.at(from) == QLatin1Char('/')) {
        ++from;
    }
    while (to > from && s.at(to - 1) == QLatin1Char('/')) {
        --to;
    }
    return s.mid(from, to - from);
}

QString cloudBaseUrl() {
    return originSetting(kCloudBaseUrlKey).value_or(builtCloudBaseUrl());
}

QString authOriginBase() {
    return originSetting(kAuthOriginKey).value_or(cloudBaseUrl());
}

bool isAllowedUrl(const QUrl &url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

std::optional<QUrl> joinUrl(const QString &baseUrl, const QString &pathAndQuery) {
    const QUrl url(trimOrigin(baseUrl) + pathAndQuery, QUrl::StrictMode);
    if (!isAllowedUrl(url)) {
        return std::nullopt;
    }
    return url;
}

} // namespace OrloCloudOrigin
