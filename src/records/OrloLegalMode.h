/*
 * Converts the kinds of legal text to strings and back, with rawValue() as the single place that
 * spells them.
 */
#pragma once

#include <array>
#include <optional>
#include <QString>

// The kind of legal text the legal sheet shows; its id is its raw value.
enum class OrloLegalMode { terms, privacy, licenses };

namespace OrloLegalModes {

// fromRawValue() searches this list alone, so a kind left out of it cannot be read back.
inline constexpr std::array<OrloLegalMode, 3> allCases{OrloLegalMode::terms, OrloLegalMode::privacy,
                                                       OrloLegalMode::licenses};

inline QString rawValue(OrloLegalMode m) {
    switch (m) {
    case OrloLegalMode::privacy:
        return QStringLiteral("privacy");
    case OrloLegalMode::licenses:
        return QStringLiteral("licenses");
    case OrloLegalMode::terms:
        break;
    }
    return QStringLiteral("terms");
}

inline QString id(OrloLegalMode m) {
    return rawValue(m);
}

// The match is exact, case included: "privacy" is found, "Privacy" gives nullopt.
inline std::optional<OrloLegalMode> fromRawValue(const QString &raw) {
    for (OrloLegalMode m : allCases) {
        if (rawValue(m) == raw)
            return m;
    }
    return std::nullopt;
}

} // namespace OrloLegalModes
