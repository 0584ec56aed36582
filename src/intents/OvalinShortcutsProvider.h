#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The program's ready-made shortcuts: the actions that work without any set-up, with their phrases, short
// titles and symbols. On this desktop they are the command-line actions of `ovalin` and the actions of its
// desktop entry; at each window start the user's installed entry is brought up to date with them.
class OvalinShortcutsProvider {
public:
    struct AppShortcut {
        QString intent;          // the action's type name
        QStringList phrases;     // each followed by the program's name ("Ask " -> "Ask Ovalin")
        QString shortTitle;      // a translation key; also the desktop action's name
        QString systemImageName; // the symbol shown with it
        QString desktopActionId; // the group "[Desktop Action <id>]"
        QStringList arguments;   // what the desktop action runs after the program's path
        bool operator==(const AppShortcut &) const = default;
    };

    enum class UpdateResult {
        NoEntry, // the user has no installed entry: none is created
        Current, // it already runs this program with these actions: nothing written
        Updated, // rewritten in one step
        Failed,  // unreadable, unwritable, or a path the entry format cannot hold
    };

    static constexpr const char *kApplicationName = "Ovalin";
    static constexpr const char *kEntryFileName = "ovalin.desktop";

    // Ask, wake, open: in the order they are offered.
    static const QList<AppShortcut> &appShortcuts();
    static QString shortcutTileColor() { return QStringLiteral("navy"); }
    // "Ask " -> "Ask Ovalin".
    static QString spokenPhrase(const QString &phrase);

    // Run once when the window program starts: the user's installed entry (if there is one) is made to
    // run this very program, with the actions above.
    static UpdateResult updateAppShortcutParameters();

    // The pieces, for tests and the updater.
    static QString userDesktopEntryPath();
    // The program the entry runs: `ovalin` beside this program when there is one, else this program.
    static QString programPath();
    static UpdateResult updateDesktopEntry(const QString &entryPath, const QString &programPath);
    // The entry with its Exec and TryExec values, its action list and the action groups brought up to
    // date; every other line is kept as it is. Empty when the path cannot be written into an entry.
    static QByteArray updatedDesktopEntry(const QByteArray &entry, const QString &programPath);
    // The program's path as the first word of an Exec value (always quoted, then string-escaped, with
    // "%" doubled).
    static QByteArray execProgram(const QString &programPath);
    // The program's path as a plain string value (TryExec).
    static QByteArray stringValue(const QString &text);
};
