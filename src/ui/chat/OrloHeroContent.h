#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

// What the empty conversation offers: texts by pairing and chat mode, and three ready-made requests
// per language and mode. The prompts are sent as written, never translated at run time.
namespace OrloHeroContent {

struct Suggestion {
    QString icon;   // symbol name
    QString prompt; // the request text

    bool operator==(const Suggestion &) const = default;
};

// chatTargetMode trimmed and lower-cased equal to "ide".
bool isIdeMode(const QString &chatTargetMode);

// The list for a UI language code (vi, fr, de, ja, ko, zh, else en) and mode.
QList<Suggestion> suggestions(const QString &lang, bool ideMode);

// The same for QML: a list of {icon, prompt} maps.
QVariantList suggestionsForQml(const QString &lang, bool ideMode);

// English keys of the headline and subtitle (looked up by the caller).
QString headlineKey(bool paired, bool ideMode);
QString subtitleKey(bool paired, bool ideMode);

// What the hero's orb shows: the halo state and intensity, the symbol and its palette colour, the label.
struct OrbState {
    QString haloState; // "listening", "thinking", "speaking", "idle_ide" or "idle"
    double intensity = 0;
    QString icon;      // symbol name
    QString iconColor; // palette colour name
    QString label;     // "Agent" or "Orlo", not translated

    bool operator==(const OrbState &) const = default;
};
OrbState orbState(bool paired, bool ideMode, bool recording, bool serverBusy, bool playingTts,
                  const QList<float> &inputLevels);

} // namespace OrloHeroContent
