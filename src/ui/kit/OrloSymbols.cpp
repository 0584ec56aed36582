/*
 * Translates symbol names into single characters of an icon font by way of one constant table.
 * glyph() and materialName() share a hash over that table, built at the first lookup, and differ
 * in the field they read from the row they find; names() walks the table itself. A new row in the
 * table is therefore enough to make a symbol known to all three. A view needs the text from
 * glyph() together with the font from family().
 */
#include "ui/kit/OrloSymbols.h"

#include <QHash>

namespace {

// Holds nothing but pointers to string literals and a number, so the table can be constexpr and
// its rows last as long as the program, which the hash of row addresses relies on.
struct Entry {
    const char *name;     // the symbol name the views use
    // materialName() returns this text, while glyph() does not look at it: a wrong word here would
    // leave the drawn icon unchanged.
    const char *material; // the icon's name in Material Icons, for whoever reads this table
    // One UTF-16 unit, which limits the table to code points up to 0xFFFF; a higher one would need
    // a surrogate pair and another way to build the string in glyph().
    char16_t codepoint;   // its code point in the font
};

// Icons without an exact twin take the nearest one in the same role: the font has no outline or
// crossed-out pin, so every pin is the push pin and the views tell the states apart by colour.
constexpr Entry kTable[] = {
    // header bar
    {"line.3.horizontal", "menu", 0xe5d2},
    {"display", "monitor", 0xef5b},
    {"wifi", "wifi", 0xe63e},
    {"antenna.radiowaves.left.and.right", "cell_tower", 0xebba},
    {"exclamationmark.triangle", "warning_amber", 0xf083},
    {"arrow.triangle.2.circlepath", "sync", 0xe627},
    {"qrcode.viewfinder", "qr_code_scanner", 0xf206},
    {"arrow.clockwise", "refresh", 0xe5d5},
    {"link", "link", 0xe157},
    // composer
    {"plus", "add", 0xe145},
    {"mic.fill", "mic", 0xe029},
    {"stop.fill", "stop", 0xe047},
    {"arrow.up", "arrow_upward", 0xe5d8},
    {"xmark", "close", 0xe5cd},
    {"xmark.circle.fill", "cancel", 0xe5c9},
    {"keyboard", "keyboard", 0xe312},
    {"speaker.slash.fill", "volume_off", 0xe04f},
    {"photo.on.rectangle.angled", "photo_library", 0xe413},
    {"camera.fill", "photo_camera", 0xe412},
    {"video.fill", "videocam", 0xe04b},
    {"doc.fill", "description", 0xe873},
    {"pencil", "edit", 0xe3c9},
    // drawer
    {"pin", "push_pin", 0xf10d},
    {"pin.fill", "push_pin", 0xf10d},
    {"pin.slash", "push_pin", 0xf10d},
    {"star", "star_border", 0xe83a},
    {"star.fill", "star", 0xe838},
    {"star.slash", "star_outline", 0xf06f},
    {"archivebox", "archive", 0xe149},
    {"trash", "delete", 0xe872},
    {"chevron.right", "chevron_right", 0xe5cc},
    {"gearshape.fill", "settings", 0xe8b8},
    {"bubble.left.and.bubble.right", "forum", 0xe0bf},
    {"clock", "schedule", 0xe8b5},
    {"folder", "folder_open", 0xe2c8},
    {"folder.fill", "folder", 0xe2c7},
    {"tray", "inbox", 0xe156},
    {"desktopcomputer", "desktop_windows", 0xe30c},
    {"plus.circle.fill", "add_circle", 0xe147},
    {"checkmark", "check", 0xe5ca},
    // chat screen
    {"chevron.down", "expand_more", 0xe5cf},
    {"arrowshape.turn.up.left", "reply", 0xe15e},
    {"arrowshape.turn.up.left.fill", "reply", 0xe15e},
    {"speaker.wave.2", "volume_up", 0xe050},
    {"speaker.wave.2.fill", "volume_up", 0xe050},
    {"stop.circle.fill", "stop_circle", 0xef71},
    {"doc.on.doc", "content_copy", 0xe14d},
    {"square.and.arrow.up", "ios_share", 0xe6b8},
    {"square.and.arrow.down", "save_alt", 0xe171},
    {"arrow.up.forward.app", "open_in_new", 0xe89e},
    {"arrow.down.circle.fill", "arrow_circle_down", 0xf181},
    {"arrow.up.right", "north_east", 0xf1e1},
    {"music.note", "music_note", 0xe405},
    {"bolt", "bolt", 0xea0b},
    {"ladybug", "bug_report", 0xe868},
    {"sparkles", "auto_awesome", 0xe65f},
    {"slider.horizontal.3", "tune", 0xe429},
    {"waveform", "graphic_eq", 0xe1b8},
    // remote desktop
    {"keyboard.chevron.compact.down", "keyboard_hide", 0xe31a},
    {"computermouse.fill", "mouse", 0xe323},
    {"hand.tap.fill", "touch_app", 0xe913},
    {"command", "keyboard_command_key", 0xeae7},
    {"eye.fill", "visibility", 0xe8f4},
    {"eye.slash.fill", "visibility_off", 0xe8f5},
    {"display.2", "important_devices", 0xe912},
    {"arrow.up.left.and.arrow.down.right", "open_in_full", 0xf1ce},
    {"chevron.up", "expand_less", 0xe5ce},
    {"display.trianglebadge.exclamationmark", "desktop_access_disabled", 0xe99d},
    {"checkmark.circle.fill", "check_circle", 0xe86c},
    // settings sheet: hub, account, connection and security cards, shared rows
    {"person.crop.circle.fill", "account_circle", 0xe853},
    {"person.crop.circle.badge.checkmark", "how_to_reg", 0xe174},
    {"person.fill", "person", 0xe7fd},
    {"rectangle.on.rectangle.angled", "screen_share", 0xe0e2},
    {"link.badge.plus", "link_off", 0xe16f},
    {"lock.shield.fill", "security", 0xe32a},
    {"lock.fill", "lock", 0xe897},
    {"lock.open.fill", "lock_open", 0xe898},
    {"chevron.left", "chevron_left", 0xe5cb},
    {"eye", "visibility", 0xe8f4},
    {"eye.slash", "visibility_off", 0xe8f5},
    // settings cards, devices and feedback sheets
    {"envelope", "mail_outline", 0xe0e1},
    {"wand.and.stars", "auto_fix_high", 0xe663},
    {"person.wave.2.fill", "record_voice_over", 0xe91f},
    {"paintbrush", "brush", 0xe3ae},
    {"cpu", "memory", 0xe322},
    {"bubble.left.and.exclamationmark.bubble.right", "question_answer", 0xe8af},
    {"circle", "radio_button_unchecked", 0xe836},
    // pairing sheets
    {"camera.metering.unknown", "no_photography", 0xf1a8},
    {"flashlight.on.fill", "flashlight_on", 0xf00b},
    {"flashlight.off.fill", "flashlight_off", 0xf00a},
    {"exclamationmark.triangle.fill", "warning", 0xe002},
    {"waveform.path.ecg", "monitor_heart", 0xeaa2},
    // personal voice
    {"play.circle.fill", "play_circle_filled", 0xe038},
    {"text.quote", "format_quote", 0xe244},
    // image studio and camera picker
    {"crop", "crop", 0xe3be},
    {"scribble", "gesture", 0xe155},
    {"rectangle", "crop_square", 0xe3c6},
    {"rotate.right", "rotate_right", 0xe41a},
    {"arrow.uturn.backward", "undo", 0xe166},
};

const QHash<QString, const Entry *> &index() {
    // Filled on the first call and constant afterwards. C++ lets one thread run this
    // initialisation while others wait for it, so no lock is needed here.
    static const QHash<QString, const Entry *> byName = [] {
        QHash<QString, const Entry *> h;
        // The row must be taken by reference: with a copy, the hash would keep the address of a
        // loop variable that is gone. If a name stood in the table twice, insert() would keep the
        // later row, while names() would list both.
        for (const Entry &e : kTable)
            h.insert(QString::fromLatin1(e.name), &e);
        return h;
    }();
    return byName;
}

} // namespace

namespace OrloSymbols {

// The table's code points lie in Unicode's private use area, so text drawn in another family would
// show unrelated signs or none.
QString family() {
    return QStringLiteral("Material Icons");
}

// "mic.fill" finds the row with 0xe029 and gives a string of that one character. Blanks around the
// name are ignored, but case counts, so "Mic.fill" gives an empty string.
QString glyph(const QString &name) {
    // For a missing key value() returns a null pointer and adds nothing to the hash; the test
    // below turns that null into an empty string.
    const Entry *e = index().value(name.trimmed());
    return e ? QString(QChar(e->codepoint)) : QString();
}

// Different symbols can share an answer: "pin", "pin.fill" and "pin.slash" all give "push_pin", so
// the result cannot be turned back into the symbol name.
QString materialName(const QString &name) {
    const Entry *e = index().value(name.trimmed());
    return e ? QString::fromLatin1(e->material) : QString();
}

// Reads the table rather than the hash, because a QHash has no defined order.
QStringList names() {
    QStringList out;
    for (const Entry &e : kTable)
        out.append(QString::fromLatin1(e.name));
    return out;
}

} // namespace OrloSymbols
