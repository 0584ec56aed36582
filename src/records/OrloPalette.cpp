/*
 * Builds the light and the dark palette and works out the colours that are not stored in them.
 * Each palette is filled once, on first request, and then shared as a constant. The getters below
 * choose between two fixed values by isDark and do not read the stored colours. Several of them
 * repeat a stored value, so a change in makeLight() or makeDark() may need the same change there.
 */
#include "records/OrloPalette.h"

#include "records/OrloColor.h"

namespace {

// Each colour field has to be set here and in makeDark(), since a QColor left unset is invalid.
OrloPalette makeLight() {
    OrloPalette p;
    p.isDark = false;
    p.bgPrimary = orloColorFromHex(0xF2F2F7);
    p.bgElevated = orloColorFromHex(0xE8E8EE);
    p.bgCard = orloColorFromHex(0xFFFFFF);
    // The same base value as bgCard, here and in the dark palette, so the two should change
    // together.
    p.bgGlass = orloColorFromHex(0xFFFFFF, 0.88);
    p.textPrimary = orloColorFromHex(0x111114);
    p.textSecondary = orloColorFromHex(0x3A3A40);
    p.textMuted = orloColorFromHex(0x6E6E73);
    p.borderSubtle = orloColorFromHex(0x000000, 0.08);
    p.accentBlue = orloColorFromHex(0xC97028);
    p.accentIndigo = orloColorFromHex(0x7A5C48);
    p.accentCyan = orloColorFromHex(0x5E5550);
    p.accentGreen = orloColorFromHex(0x248A3D);
    p.accentAmber = orloColorFromHex(0xD97726);
    p.accentRed = orloColorFromHex(0xC9344E);
    p.userBubbleStart = orloColorFromHex(0xEBEAE8);
    p.userBubbleEnd = orloColorFromHex(0xE4E2E0);
    p.assistantBubbleBg = orloColorFromHex(0xFFFFFF);
    p.capsuleGlowA = orloColorFromHex(0xE89B5B);
    p.capsuleGlowB = orloColorFromHex(0xD46A84);
    p.badgeBg = orloColorFromHex(0xEBEBF0);
    return p;
}

OrloPalette makeDark() {
    OrloPalette p;
    p.isDark = true;
    p.bgPrimary = orloColorFromHex(0x000000);
    p.bgElevated = orloColorFromHex(0x1C1C1E);
    p.bgCard = orloColorFromHex(0x141416);
    p.bgGlass = orloColorFromHex(0x141416, 0.84);
    p.textPrimary = orloColorFromHex(0xFAF5F2);
    p.textSecondary = orloColorFromHex(0xD6D2D0);
    p.textMuted = orloColorFromHex(0x8E8B8E);
    p.borderSubtle = orloColorFromHex(0xFFFFFF, 0.09);
    p.accentBlue = orloColorFromHex(0xE89B5B);
    p.accentIndigo = orloColorFromHex(0xD4A88C);
    p.accentCyan = orloColorFromHex(0xC8B8AF);
    p.accentGreen = orloColorFromHex(0x34C759);
    p.accentAmber = orloColorFromHex(0xFDBA74);
    p.accentRed = orloColorFromHex(0xE57384);
    p.userBubbleStart = orloColorFromHex(0x1E1C1E);
    p.userBubbleEnd = orloColorFromHex(0x181618);
    p.assistantBubbleBg = orloColorFromHex(0x141416);
    p.capsuleGlowA = orloColorFromHex(0xFDBA74);
    p.capsuleGlowB = orloColorFromHex(0xEE97B0);
    p.badgeBg = orloColorFromHex(0x1E1E22);
    return p;
}

} // namespace

// In the dark theme bgPrimary, bgMid and bgBot grow lighter: 000000, 050507, 0A0A0D. In the light
// theme the first two are equal and bgBot is slightly darker.
QColor OrloPalette::bgMid() const {
    return isDark ? orloColorFromHex(0x050507) : orloColorFromHex(0xF2F2F7);
}
QColor OrloPalette::bgBot() const {
    return isDark ? orloColorFromHex(0x0A0A0D) : orloColorFromHex(0xECECF2);
}
QColor OrloPalette::cardSoftBg() const {
    return isDark ? orloColorFromHex(0x1A1A1D) : orloColorFromHex(0xEFEFF4);
}
// The dark value repeats the dark accentBlue with 0.28; the light one is a plain grey.
QColor OrloPalette::borderStrong() const {
    return isDark ? orloColorFromHex(0xE89B5B, 0.28) : orloColorFromHex(0xD1D1D6);
}
// Both lists hold three colours and end in an orange, but the light theme starts near black and
// the dark one near white, so the start contrasts with the background.
QList<QColor> OrloPalette::brandGradientColors() const {
    if (isDark)
        return {orloColorFromHex(0xFAF5F2), orloColorFromHex(0xF5DFC9), orloColorFromHex(0xFDBA74)};
    return {orloColorFromHex(0x0C090B), orloColorFromHex(0x3D2A1F), orloColorFromHex(0xB86224)};
}
QColor OrloPalette::bubbleUserStroke() const {
    return isDark ? orloColorFromHex(0xFFFFFF, 0.10) : orloColorFromHex(0x000000, 0.07);
}
QColor OrloPalette::bubbleAssistantText() const {
    return isDark ? orloColorFromHex(0xEFECE9) : orloColorFromHex(0x111114);
}
// Goes with primaryCtaText(): near-black under white in the light theme, orange under near-black
// in the dark one. Changing one alone can cost legibility.
QColor OrloPalette::primaryCtaBg() const {
    return isDark ? orloColorFromHex(0xE89B5B) : orloColorFromHex(0x111114);
}
QColor OrloPalette::primaryCtaText() const {
    return isDark ? orloColorFromHex(0x0C090B) : orloColorFromHex(0xFFFFFF);
}
// Repeats each theme's accentRed with a low second argument, so a new accentRed has to be entered
// here too.
QColor OrloPalette::dangerSoftBg() const {
    return isDark ? orloColorFromHex(0xE57384, 0.14) : orloColorFromHex(0xC9344E, 0.10);
}

// The static local is initialised once, even with several threads calling, and the reference stays
// valid until the program ends.
const OrloPalette &OrloPalette::lightPalette() {
    static const OrloPalette p = makeLight();
    return p;
}

const OrloPalette &OrloPalette::darkPalette() {
    static const OrloPalette p = makeDark();
    return p;
}
