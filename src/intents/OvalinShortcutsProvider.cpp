#include "intents/OvalinShortcutsProvider.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr qint64 kMaxEntryBytes = 1 << 20;

const QByteArray kMainGroup = QByteArrayLiteral("Desktop Entry");
const QByteArray kActionGroupPrefix = QByteArrayLiteral("Desktop Action ");

// "[Name]" -> "Name"; nothing for any other line.
std::optional<QByteArray> groupName(const QByteArray &line) {
    const QByteArray t = line.trimmed();
    if (t.size() < 2 || !t.startsWith('[') || !t.endsWith(']')) {
        return std::nullopt;
    }
    return t.mid(1, t.size() - 2);
}

// The key of a "Key=Value" line (blanks around "=" are allowed); empty for comments and other lines.
QByteArray keyOf(const QByteArray &line) {
    if (line.trimmed().startsWith('#')) {
        return {};
    }
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? QByteArray() : line.left(eq).trimmed();
}

QByteArray valueOf(const QByteArray &line) {
    return line.mid(line.indexOf('=') + 1).trimmed();
}

bool isBlank(const QByteArray &line) {
    return line.trimmed().isEmpty();
}

// One group of the entry: its header line (none for the lines before the first group) and its lines.
struct Group {
    std::optional<QByteArray> name;
    QList<QByteArray> lines;
};

// Values to hold in one group, in the order missing ones are added.
using Wanted = QList<QPair<QByteArray, QByteArray>>;

// Sets the wanted keys in the group: an existing line is rewritten only when its value differs; a
// missing key is added after the group's last non-blank line. Keys in addOnlyIfPresent are not added.
void apply(Group &group, const Wanted &wanted, const QList<QByteArray> &addOnlyIfPresent = {}) {
    QList<QByteArray> seen;
    for (QByteArray &line : group.lines) {
        const QByteArray key = keyOf(line);
        for (const auto &[wantedKey, value] : wanted) {
            if (key == wantedKey) {
                seen.append(key);
                if (valueOf(line) != value) {
                    line = key + '=' + value;
                }
            }
        }
    }
    qsizetype at = group.lines.size();
    while (at > 0 && isBlank(group.lines.at(at - 1))) {
        --at;
    }
    for (const auto &[wantedKey, value] : wanted) {
        if (!seen.contains(wantedKey) && !addOnlyIfPresent.contains(wantedKey)) {
            group.lines.insert(at++, wantedKey + '=' + value);
        }
    }
}

} // namespace

const QList<OvalinShortcutsProvider::AppShortcut> &OvalinShortcutsProvider::appShortcuts() {
    static const QList<AppShortcut> shortcuts = {
        {QStringLiteral("AskOvalinIntent"),
         {QStringLiteral("Ask "), QStringLiteral("Talk to "), QStringLiteral("Send command to ")},
         QStringLiteral("Ask Ovalin"),
         QStringLiteral("sparkles"),
         QStringLiteral("Ask"),
         {QStringLiteral("ask"), QStringLiteral("--dialog")}},
        {QStringLiteral("WakePcSiriIntent"),
         {QStringLiteral("Wake PC with "), QStringLiteral("Wake computer using ")},
         QStringLiteral("Wake PC"),
         QStringLiteral("desktopcomputer"),
         QStringLiteral("Wake"),
         {QStringLiteral("wake"), QStringLiteral("--dialog")}},
        {QStringLiteral("OpenOvalinVoiceIntent"),
         {QStringLiteral("Open ")},
         QStringLiteral("Open Ovalin"),
         QStringLiteral("waveform.circle"),
         QStringLiteral("OpenVoice"),
         {QStringLiteral("open-voice")}},
    };
    return shortcuts;
}

QString OvalinShortcutsProvider::spokenPhrase(const QString &phrase) {
    return phrase + QLatin1String(kApplicationName);
}

QByteArray OvalinShortcutsProvider::execProgram(const QString &programPath) {
    // Inside double quotes the entry format wants \ " ` $ escaped with a backslash; the value as a whole
    // then follows the string rules, which double every backslash; a literal % is written %%.
    QByteArray q = programPath.toUtf8();
    q.replace('\\', "\\\\");
    q.replace('"', "\\\"");
    q.replace('`', "\\`");
    q.replace('$', "\\$");
    q = '"' + q + '"';
    q.replace('\\', "\\\\");
    q.replace('%', "%%");
    return q;
}

QByteArray OvalinShortcutsProvider::stringValue(const QString &text) {
    QByteArray s = text.toUtf8();
    s.replace('\\', "\\\\");
    return s;
}

QByteArray OvalinShortcutsProvider::updatedDesktopEntry(const QByteArray &entry, const QString &programPath) {
    if (programPath.isEmpty()) {
        return {};
    }
    for (const QChar c : programPath) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return {}; // a line break or control character cannot live in an entry's value
        }
    }
    const QByteArray exec = execProgram(programPath);

    QList<QByteArray> lines = entry.split('\n');
    if (entry.endsWith('\n')) {
        lines.removeLast();
    }
    QList<Group> groups{Group{}};
    for (const QByteArray &line : std::as_const(lines)) {
        if (const auto name = groupName(line)) {
            groups.append(Group{name, {}});
        } else {
            groups.last().lines.append(line);
        }
    }

    QList<QByteArray> ids;
    for (const AppShortcut &s : appShortcuts()) {
        ids.append(s.desktopActionId.toUtf8());
    }

    bool hasMain = false;
    QList<QByteArray> presentActions;
    for (Group &group : groups) {
        if (!group.name) {
            continue;
        }
        if (*group.name == kMainGroup) {
            hasMain = true;
            // Our actions first, then any the user listed besides them.
            QByteArray actions;
            QList<QByteArray> listed = ids;
            for (const QByteArray &line : std::as_const(group.lines)) {
                if (keyOf(line) == "Actions") {
                    for (const QByteArray &id : valueOf(line).split(';')) {
                        const QByteArray trimmed = id.trimmed();
                        if (!trimmed.isEmpty() && !listed.contains(trimmed)) {
                            listed.append(trimmed);
                        }
                    }
                }
            }
            for (const QByteArray &id : std::as_const(listed)) {
                actions += id + ';';
            }
            apply(group,
                  {{"Exec", exec + " %u"}, {"TryExec", stringValue(programPath)}, {"Actions", actions}},
                  {"TryExec"});
            continue;
        }
        for (const AppShortcut &s : appShortcuts()) {
            if (*group.name == kActionGroupPrefix + s.desktopActionId.toUtf8()) {
                presentActions.append(s.desktopActionId.toUtf8());
                apply(group, {{"Name", s.shortTitle.toUtf8()},
                              {"Exec", exec + ' ' + s.arguments.join(QLatin1Char(' ')).toUtf8()}});
            }
        }
    }
    if (!hasMain) {
        return {}; // not a desktop entry we understand: leave it alone
    }

    QList<QByteArray> out;
    for (const Group &group : std::as_const(groups)) {
        if (group.name) {
            out.append('[' + *group.name + ']');
        }
        out += group.lines;
    }
    for (const AppShortcut &s : appShortcuts()) {
        if (presentActions.contains(s.desktopActionId.toUtf8())) {
            continue;
        }
        if (!out.isEmpty() && !isBlank(out.last())) {
            out.append(QByteArray());
        }
        out.append('[' + kActionGroupPrefix + s.desktopActionId.toUtf8() + ']');
        out.append("Name=" + s.shortTitle.toUtf8());
        out.append("Exec=" + exec + ' ' + s.arguments.join(QLatin1Char(' ')).toUtf8());
    }
    return out.join('\n') + '\n';
}

QString OvalinShortcutsProvider::userDesktopEntryPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/applications/") + QLatin1String(kEntryFileName);
}

OvalinShortcutsProvider::UpdateResult
OvalinShortcutsProvider::updateDesktopEntry(const QString &entryPath, const QString &programPath) {
    const QFileInfo info(entryPath);
    if (!info.exists()) {
        return UpdateResult::NoEntry;
    }
    if (!info.isFile() || info.size() > kMaxEntryBytes) {
        return UpdateResult::Failed;
    }
    QFile in(entryPath);
    if (!in.open(QIODevice::ReadOnly)) {
        return UpdateResult::Failed;
    }
    const QByteArray current = in.read(kMaxEntryBytes + 1);
    in.close();
    const QByteArray updated = updatedDesktopEntry(current, programPath);
    if (updated.isEmpty()) {
        return UpdateResult::Failed;
    }
    if (updated == current) {
        return UpdateResult::Current;
    }
    // Written beside it and renamed over it, so a launcher never reads half an entry.
    QSaveFile out(entryPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(updated) != updated.size() || !out.commit()) {
        return UpdateResult::Failed;
    }
    return UpdateResult::Updated;
}

QString OvalinShortcutsProvider::programPath() {
    // The window program runs as ovalin-window, started by the ovalin beside it: the entry runs that one.
    const QString front = QCoreApplication::applicationDirPath() + QStringLiteral("/ovalin");
    const QFileInfo info(front);
    return info.isFile() && info.isExecutable() ? front : QCoreApplication::applicationFilePath();
}

OvalinShortcutsProvider::UpdateResult OvalinShortcutsProvider::updateAppShortcutParameters() {
    return updateDesktopEntry(userDesktopEntryPath(), programPath());
}
