#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The stream size asked of the PC. Identified by its raw value; 0 x 0 asks for the PC's own size.
class OrloRemoteResPreset {
    Q_GADGET
    Q_PROPERTY(QString rawValue READ rawValue)
    Q_PROPERTY(int maxW READ maxW)
    Q_PROPERTY(int maxH READ maxH)
public:
    enum Case { p480, p720, p1080, k2, k4, native };
    Q_ENUM(Case)

    constexpr OrloRemoteResPreset(Case value = p1080) : m_case(value) {}

    Case value() const { return m_case; }
    QString rawValue() const;
    int maxW() const;
    int maxH() const;
    // The chip text: the raw value, except "Native" (Vietnamese "Gốc") for the native size.
    Q_INVOKABLE QString displayLabel(const QString &lang) const;

    // Every case in the order the settings show them.
    static QList<OrloRemoteResPreset> allCases();
    // Exact raw value only; anything else is no preset.
    static std::optional<OrloRemoteResPreset> fromRawValue(const QString &raw);

    bool operator==(const OrloRemoteResPreset &) const = default;

private:
    Case m_case;
};

Q_DECLARE_METATYPE(OrloRemoteResPreset)
