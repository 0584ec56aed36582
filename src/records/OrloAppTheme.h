#pragma once

#include <array>
#include <optional>
#include <QString>

// The appearance choice, stored as its raw value in OrloPrefs::uiTheme.
enum class OrloAppTheme { system, light, dark };

namespace OrloAppThemes {

inline constexpr std::array<OrloAppTheme, 3> allCases{OrloAppTheme::system, OrloAppTheme::light,
                                                      OrloAppTheme::dark};

inline QString rawValue(OrloAppTheme t) {
    switch (t) {
    case OrloAppTheme::light:
        return QStringLiteral("light");
    case OrloAppTheme::dark:
        return QStringLiteral("dark");
    case OrloAppTheme::system:
        break;
    }
    return QStringLiteral("system");
}

// Exact, case-sensitive match of a raw value.
inline std::optional<OrloAppTheme> fromRawValue(const QString &raw) {
    for (OrloAppTheme t : allCases) {
        if (rawValue(t) == raw)
            return t;
    }
    return std::nullopt;
}

} // namespace OrloAppThemes
