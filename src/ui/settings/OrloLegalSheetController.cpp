/*
 * Turns a legal mode into translation keys and looks the texts up in the current language.
 * keyPrefix() gives the root that the title, intro and section keys share. The getters cache
 * nothing and read the mode and language afresh, so the one changed() signal from either setter is
 * enough for a view to re-read them all.
 */
#include "ui/settings/OrloLegalSheetController.h"

#include "records/OrloI18n.h"

#include <QVariantMap>

OrloLegalSheetController::OrloLegalSheetController(QObject *parent) : QObject(parent) {}

QString OrloLegalSheetController::keyPrefix(OrloLegalMode mode) {
    return QStringLiteral("legal_") + OrloLegalModes::rawValue(mode);
}

QList<OrloLegalSection> OrloLegalSheetController::sections(OrloLegalMode mode, const QString &lang) {
    const QString prefix = keyPrefix(mode);
    QList<OrloLegalSection> out;
    // For terms, n = 1 gives the base "legal_terms_s1" and the group key "legal_terms_s1_group".
    for (int n = 1; n <= 3; ++n) {
        const QString base = prefix + QStringLiteral("_s") + QString::number(n);
        out.append(OrloLegalSection{
            OrloI18n::t(base + QStringLiteral("_group"), lang),
            OrloI18n::t(base + QStringLiteral("_title"), lang),
            OrloI18n::t(base + QStringLiteral("_detail"), lang),
            OrloI18n::t(base + QStringLiteral("_sub"), lang),
        });
    }
    return out;
}

void OrloLegalSheetController::setMode(const QString &mode) {
    // The resolved mode is what gets compared, so an unknown name while the terms are showing
    // emits nothing.
    const OrloLegalMode m = OrloLegalModes::fromRawValue(mode).value_or(OrloLegalMode::terms);
    if (m == m_mode) {
        return;
    }
    m_mode = m;
    emit changed();
}

void OrloLegalSheetController::setLang(const QString &lang) {
    if (lang == m_lang) {
        return;
    }
    m_lang = lang;
    emit changed();
}

QString OrloLegalSheetController::title() const {
    return OrloI18n::t(keyPrefix(m_mode) + QStringLiteral("_title"), m_lang);
}

QString OrloLegalSheetController::intro() const {
    return OrloI18n::t(keyPrefix(m_mode) + QStringLiteral("_intro"), m_lang);
}

QVariantList OrloLegalSheetController::sectionsValue() const {
    QVariantList out;
    for (const OrloLegalSection &s : sections(m_mode, m_lang)) {
        // Upper-casing happens here alone; sections() returns the group title as translated.
        out.append(QVariantMap{{QStringLiteral("groupTitle"), s.groupTitle.toUpper()},
                               {QStringLiteral("title"), s.title},
                               {QStringLiteral("detail"), s.detail},
                               {QStringLiteral("subtitle"), s.subtitle}});
    }
    return out;
}
