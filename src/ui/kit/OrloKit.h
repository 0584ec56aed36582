#pragma once

#include "records/OrloPalette.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

class QQmlEngine;
class QJSEngine;
class QQuickItem;

// What every view needs besides the store: translations, display cleaning and formatting, symbol
// glyphs, the palette of a theme, the font families and touch feedback. One instance per QML engine.
//
//   import Ovalin
//   Text { text: OrloKit.t("Session", root.lang); font.family: OrloKit.systemFamily }
//   Text { text: OrloKit.symbol("plus"); font.family: OrloKit.symbolFamily }
//   onClicked: { OrloKit.lightImpact(); ... }
class OrloKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString systemFamily READ systemFamily CONSTANT)
    Q_PROPERTY(QString roundedFamily READ roundedFamily CONSTANT)
    Q_PROPERTY(QString symbolFamily READ symbolFamily CONSTANT)
    Q_PROPERTY(QString cjkFamily READ cjkFamily CONSTANT)
    Q_PROPERTY(QString emojiFamily READ emojiFamily CONSTANT)
    // Every mouse button (Qt::AllButtons), for the areas of an overlay that take every press. Views
    // that are made at start read it from here: the first `Qt.<value>` a binding looks up makes the
    // engine build its table of every enum of the Qt namespace on the GUI thread (a few ms).
    Q_PROPERTY(int allMouseButtons READ allMouseButtons CONSTANT)

public:
    // Not default-constructible on purpose: the engine then makes the instance through create().
    explicit OrloKit(QObject *parent);
    static OrloKit *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    static QString systemFamily() { return QStringLiteral("Inter"); }
    static QString roundedFamily() { return QStringLiteral("Quicksand"); }
    static QString symbolFamily();
    static QString cjkFamily() { return QStringLiteral("Noto Sans CJK JP"); }
    static QString emojiFamily() { return QStringLiteral("Noto Color Emoji"); }
    static int allMouseButtons() { return int(Qt::AllButtons); }

    // Lets the text families fall back to the CJK and emoji fonts for characters they lack. Called
    // by the constructor; safe to call again.
    static void installFontFallbacks();

    // Translations: the key's text in lang (English, then the key, when missing); tf fills "{0}", "{1}"...
    Q_INVOKABLE static QString t(const QString &key, const QString &lang);
    Q_INVOKABLE static QString tf(const QString &key, const QString &lang, const QVariantList &values);
    // Texts written inline in the views with a Vietnamese twin: the twin when lang is exactly "vi".
    Q_INVOKABLE static QString inlineText(const QString &lang, const QString &english,
                                          const QString &vietnamese);

    Q_INVOKABLE static QString cleanForDisplay(const QString &text);
    Q_INVOKABLE static QString formatTimestamp(double secondsOrMillis);
    Q_INVOKABLE static QString formatByteSize(double bytes);

    // The glyph of a named symbol, drawn in symbolFamily; empty for an unknown name.
    Q_INVOKABLE static QString symbol(const QString &name);

    // The palette of a stored theme ("system", "light", "dark"); "system" follows the desktop.
    Q_INVOKABLE static OrloPalette paletteFor(const QString &theme);

    // Symbols are drawn this much larger than the size asked for, to match the phone's symbols.
    static constexpr double kSymbolScale = 1.2;

    // A font of one of the designs ("system", "rounded", "symbol", or a family name) at a size in
    // points of the views' layout (fractional sizes are kept) and a weight (Font.Medium, ...). The rounded
    // design's light and medium faces are families of their own and are picked by weight.
    Q_INVOKABLE static QFont font(const QString &design, double size, int weight = QFont::Normal);
    // The factor (between minScale and 1) by which a one-line text must shrink to fit into width;
    // below minScale the text stays at minScale and is elided.
    Q_INVOKABLE static double fitScale(const QString &text, const QFont &font, double width, double minScale);

    // A named glass surface (see OrloGlassPreset): shape, cornerRadius, tintOpacity, strokeWidth,
    // shadowRadius, shadowY, interactive; an empty object for an unknown name.
    Q_INVOKABLE static QVariantMap glassPreset(const QString &name);
    // The backdrop blur's mix of halved pictures for a radius (see OrloGlassLook::blurLevels):
    // {first: 1 or 2, weights: five numbers}.
    Q_INVOKABLE static QVariantMap blurLevels(double radius);

    // Touch feedback through the installed haptics.
    // Whether a key presses the focused control: Space, Return, Enter (and a remote's Select).
    Q_INVOKABLE static bool isPressKey(int key);
    // For a control's Keys handler: takes a key event that presses (accepts it, so it goes no further)
    // and tells whether to act on it now; a held key's auto-repeats are taken but act only once.
    Q_INVOKABLE static bool takePressKey(QObject *keyEvent);
    // Shows the keyboard's focus ring around a control while it has the active focus.
    Q_INVOKABLE static void focusRing(QQuickItem *item, bool focused);

    Q_INVOKABLE static void lightImpact();
    Q_INVOKABLE static void mediumImpact();
    Q_INVOKABLE static void softImpact();
    Q_INVOKABLE static void selectionChanged();
};
