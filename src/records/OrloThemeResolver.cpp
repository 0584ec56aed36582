/*
 * Picks the dark or light palette from the stored theme text, with the system scheme deciding when
 * the text names neither.
 */
#include "records/OrloThemeResolver.h"

#include <QGuiApplication>
#include <QPalette>

namespace OrloThemeResolver {

bool isDark(const QString &theme, OrloColorScheme colorScheme) {
    const QString t = theme.trimmed().toLower();
    if (t == QLatin1String("dark"))
        return true;
    if (t == QLatin1String("light"))
        return false;
    return colorScheme == OrloColorScheme::dark;
}

OrloPalette palette(const QString &theme, OrloColorScheme colorScheme) {
    return isDark(theme, colorScheme) ? OrloPalette::darkPalette() : OrloPalette::lightPalette();
}

OrloColorScheme systemColorScheme() {
    // Without a GUI application there is no palette to judge, so the answer is light.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return OrloColorScheme::light;
    const QPalette pal = QGuiApplication::palette();
    // A window darker than its text means a dark scheme; equal lightness counts as light.
    return pal.color(QPalette::Window).lightness() < pal.color(QPalette::WindowText).lightness()
               ? OrloColorScheme::dark
               : OrloColorScheme::light;
}

} // namespace OrloThemeResolver
