#pragma once

#include "records/OrloLegalMode.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

// One card of the legal sheet: its group label (shown upper-cased), heading, body and closing line.
struct OrloLegalSection {
    QString groupTitle;
    QString title;
    QString detail;
    QString subtitle;

    bool operator==(const OrloLegalSection &) const = default;
};

// The legal sheet's texts for one mode, all read from the translation table: the title, the intro
// and three sections. No legal wording lives in the program.
class OrloLegalSheetController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY changed)
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString intro READ intro NOTIFY changed)
    // {groupTitle (upper-cased), title, detail, subtitle} for each of the three sections.
    Q_PROPERTY(QVariantList sections READ sectionsValue NOTIFY changed)

public:
    explicit OrloLegalSheetController(QObject *parent = nullptr);

    // "legal_terms", "legal_privacy" or "legal_licenses".
    static QString keyPrefix(OrloLegalMode mode);
    // Sections 1 to 3: prefix + "_s" + n + "_group" / "_title" / "_detail" / "_sub", looked up in lang.
    static QList<OrloLegalSection> sections(OrloLegalMode mode, const QString &lang);

    QString mode() const { return OrloLegalModes::rawValue(m_mode); }
    // An unknown mode name shows the terms.
    void setMode(const QString &mode);
    QString lang() const { return m_lang; }
    void setLang(const QString &lang);
    QString title() const;
    QString intro() const;
    QVariantList sectionsValue() const;

signals:
    void changed();

private:
    OrloLegalMode m_mode = OrloLegalMode::terms;
    QString m_lang = QStringLiteral("en");
};
