#pragma once

#include "records/OrloPalette.h"

#include <QString>

// The system's colour scheme (Qt 6.4 has no API of its own for it).
enum class OrloColorScheme { light, dark };

// Turns the stored theme text and the system scheme into a palette.
namespace OrloThemeResolver {

// "dark" -> true, "light" -> false (trimmed, any case); anything else follows the system scheme.
bool isDark(const QString &theme, OrloColorScheme colorScheme);
OrloPalette palette(const QString &theme, OrloColorScheme colorScheme);

// The scheme of the running application, judged from the lightness of its window colour.
OrloColorScheme systemColorScheme();

} // namespace OrloThemeResolver
