/*
 * Describes a theme as a plain value: stored colours plus getters that derive further ones from
 * isDark. The two static functions supply the finished palettes, and a default-constructed palette
 * is only a blank to fill in.
 */
#pragma once

#include <QColor>
#include <QList>
#include <QObject>

// The colour set of one theme. QML reads every colour as a property.
struct OrloPalette {
    // A gadget has properties but no change signals, so writing to a field does not by itself tell
    // QML bindings to update.
    Q_GADGET
    Q_PROPERTY(bool isDark MEMBER isDark)
    Q_PROPERTY(QColor bgPrimary MEMBER bgPrimary)
    Q_PROPERTY(QColor bgElevated MEMBER bgElevated)
    Q_PROPERTY(QColor bgCard MEMBER bgCard)
    Q_PROPERTY(QColor bgGlass MEMBER bgGlass)
    Q_PROPERTY(QColor textPrimary MEMBER textPrimary)
    Q_PROPERTY(QColor textSecondary MEMBER textSecondary)
    Q_PROPERTY(QColor textMuted MEMBER textMuted)
    Q_PROPERTY(QColor borderSubtle MEMBER borderSubtle)
    Q_PROPERTY(QColor accentBlue MEMBER accentBlue)
    Q_PROPERTY(QColor accentIndigo MEMBER accentIndigo)
    Q_PROPERTY(QColor accentCyan MEMBER accentCyan)
    Q_PROPERTY(QColor accentGreen MEMBER accentGreen)
    Q_PROPERTY(QColor accentAmber MEMBER accentAmber)
    Q_PROPERTY(QColor accentRed MEMBER accentRed)
    Q_PROPERTY(QColor userBubbleStart MEMBER userBubbleStart)
    Q_PROPERTY(QColor userBubbleEnd MEMBER userBubbleEnd)
    Q_PROPERTY(QColor assistantBubbleBg MEMBER assistantBubbleBg)
    Q_PROPERTY(QColor capsuleGlowA MEMBER capsuleGlowA)
    Q_PROPERTY(QColor capsuleGlowB MEMBER capsuleGlowB)
    Q_PROPERTY(QColor badgeBg MEMBER badgeBg)
    // Derived colours: chosen by isDark alone.
    Q_PROPERTY(QColor bgMid READ bgMid)
    Q_PROPERTY(QColor bgBot READ bgBot)
    Q_PROPERTY(QColor cardSoftBg READ cardSoftBg)
    Q_PROPERTY(QColor borderStrong READ borderStrong)
    Q_PROPERTY(QList<QColor> brandGradientColors READ brandGradientColors)
    Q_PROPERTY(QColor bubbleUserStroke READ bubbleUserStroke)
    Q_PROPERTY(QColor bubbleAssistantText READ bubbleAssistantText)
    Q_PROPERTY(QColor primaryCtaBg READ primaryCtaBg)
    Q_PROPERTY(QColor primaryCtaText READ primaryCtaText)
    Q_PROPERTY(QColor dangerSoftBg READ dangerSoftBg)
public:
    // The access label above is needed even in a struct, because Q_GADGET leaves the access
    // private. Flipping this flag alone switches the derived colours but leaves the stored ones,
    // which mixes two themes.
    bool isDark = false;
    QColor bgPrimary;
    QColor bgElevated;
    QColor bgCard;
    QColor bgGlass;
    QColor textPrimary;
    QColor textSecondary;
    QColor textMuted;
    // Black in the light palette and white in the dark one, each with a small second argument.
    QColor borderSubtle;
    QColor accentBlue;   // an orange
    QColor accentIndigo; // a brown
    QColor accentCyan;   // a grey-brown
    QColor accentGreen;
    QColor accentAmber;
    QColor accentRed;
    QColor userBubbleStart;
    QColor userBubbleEnd;
    QColor assistantBubbleBg;
    QColor capsuleGlowA;
    QColor capsuleGlowB;
    QColor badgeBg;

    // These are computed at each call and take no storage, so they cannot be set for a single
    // palette.
    QColor bgMid() const;
    QColor bgBot() const;
    QColor cardSoftBg() const;
    QColor borderStrong() const;
    QList<QColor> brandGradientColors() const;
    QColor bubbleUserStroke() const;
    QColor bubbleAssistantText() const;
    QColor primaryCtaBg() const;
    QColor primaryCtaText() const;
    QColor dangerSoftBg() const;

    // Both return a shared constant; take a copy to make a variant.
    static const OrloPalette &lightPalette();
    static const OrloPalette &darkPalette();

    // Compares the stored members only. That is enough, since equal isDark values give equal
    // derived colours.
    bool operator==(const OrloPalette &) const = default;
};
