#pragma once

#include "records/OrloPalette.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include "store/OrloAppStore.h"
#include "ui/kit/OrloStoreViewController.h"
class OrloVoiceController;

// Decisions of the composer capsule: which face shows, which action buttons stand beside it and how
// each looks, what the voice face says, and what every tap does to the store. The capsule view draws
// what this says and forwards its taps here. Holds the capsule's own state (typing asked for, the
// input's height) and the draft it was given; everything else is read from the store at once.
class OrloCapsuleController : public OrloStoreViewController {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString draftText READ draftText WRITE setDraftText NOTIFY draftTextChanged)
    Q_PROPERTY(bool isTypingMode READ isTypingMode WRITE setIsTypingMode NOTIFY isTypingModeChanged)
    Q_PROPERTY(double composerHeight READ composerHeight WRITE setComposerHeight NOTIFY composerHeightChanged)

    // Derived; all change together with derivedChanged.
    Q_PROPERTY(bool effectiveTypingMode READ effectiveTypingMode NOTIFY derivedChanged)
    Q_PROPERTY(bool hasSendableContent READ hasSendableContent NOTIFY derivedChanged)
    Q_PROPERTY(double cornerRadius READ cornerRadius NOTIFY derivedChanged)
    Q_PROPERTY(QString voiceFace READ voiceFaceName NOTIFY derivedChanged)
    Q_PROPERTY(QString voiceLine READ voiceLine NOTIFY derivedChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY derivedChanged)
    Q_PROPERTY(QStringList trailingButtons READ trailingButtons NOTIFY derivedChanged)
    Q_PROPERTY(QColor recordingColor READ recordingColor NOTIFY derivedChanged)
    Q_PROPERTY(bool autoCorrect READ autoCorrect NOTIFY derivedChanged)
    Q_PROPERTY(QList<qreal> inputLevels READ inputLevels NOTIFY inputLevelsChanged)
    Q_PROPERTY(QList<qreal> composerWeights READ composerWeights CONSTANT)
    Q_PROPERTY(QList<qreal> spokenReplyLevels READ spokenReplyLevels CONSTANT)

public:
    // What the capsule's decisions read, as one plain value (for the table tests).
    struct Inputs {
        bool isTypingMode = false;
        QString draftText;
        bool hasImages = false;
        bool hasVideo = false;
        bool hasFile = false;
        bool hasQuote = false;
        bool serverBusy = false;
        QString serverState;
        QString statusText;
        QString chatTargetMode;
        bool isRecording = false;
        bool isPlayingTts = false;
        QString liveTranscript;
    };
    enum class VoiceFace { Recording, Speaking, Working, Idle };
    enum class VoiceTap { StopPlayback, OpenTyping };
    // One action button as drawn: the symbol name, its font, colours and frames. A transparent
    // background means none; backgroundSize is the circle's diameter.
    struct ButtonStyle {
        QString symbol;
        double fontSize = 0;
        int fontWeight = 0; // QFont::Weight
        QColor symbolColor;
        double frame = 0;
        QColor background;
        double backgroundSize = 0;
        bool operator==(const ButtonStyle &) const = default;
    };

    static constexpr double kTypingRadius = 24;
    static constexpr double kVoiceRadius = 26;
    static constexpr double kInitialComposerHeight = 34;

    explicit OrloCapsuleController(QObject *parent = nullptr);

    // ---- Rules ----
    static bool effectiveTypingMode(const Inputs &in);
    static bool hasSendableContent(const Inputs &in);
    static double cornerRadius(bool typing);
    // "speaking" either from the phone's own playback or from the PC's state word, in any case.
    static bool isSpeaking(const Inputs &in);
    static bool isWorking(const Inputs &in);
    static VoiceFace voiceFace(const Inputs &in);
    static QString voiceFaceName(VoiceFace face);
    // The translation key of the placeholder (and of the idle voice line).
    static QString placeholderKey(const QString &chatTargetMode);
    static QString voiceLine(const Inputs &in, const QString &lang);
    // The buttons beside the centre, left to right: "typingMic", "typingStop", "close", "send",
    // "voiceStop", "silence", "voiceMic".
    static QStringList trailingButtons(const Inputs &in);
    static VoiceTap voiceFaceTap(const Inputs &in);
    static QColor recordingColor(const OrloPalette &palette);
    static ButtonStyle buttonStyle(const QString &button, bool isRecording, const OrloPalette &palette);
    // What a screen reader reads for a trailing button's symbol, in the language.
    static QString buttonName(const QString &button, const QString &lang);
    static const QList<qreal> &composerWeights();
    static const QList<qreal> &spokenReplyLevels();

    // ---- Fields ----
    QString draftText() const { return m_draftText; }
    void setDraftText(const QString &text);
    bool isTypingMode() const { return m_isTypingMode; }
    void setIsTypingMode(bool value);
    double composerHeight() const { return m_composerHeight; }
    void setComposerHeight(double value);

    // ---- Derived, from the store as it is now ----
    Inputs inputs() const;
    bool effectiveTypingMode() const { return effectiveTypingMode(inputs()); }
    bool hasSendableContent() const { return hasSendableContent(inputs()); }
    double cornerRadius() const { return cornerRadius(effectiveTypingMode()); }
    QString voiceFaceName() const { return voiceFaceName(voiceFace(inputs())); }
    QString voiceLine() const { return voiceLine(inputs(), m_lang); }
    QString placeholder() const;
    QStringList trailingButtons() const { return trailingButtons(inputs()); }
    QColor recordingColor() const { return recordingColor(m_palette); }
    bool autoCorrect() const;
    QList<qreal> inputLevels() const;
    Q_INVOKABLE QVariantMap buttonStyle(const QString &button) const;
    Q_INVOKABLE QString buttonName(const QString &button) const { return buttonName(button, m_lang); }

    // ---- Taps ----
    // The voice face itself: silences a reply being spoken, else opens the typing face.
    Q_INVOKABLE void voiceFaceTapped();
    // The typing and voice microphones: the store's toggle with the stored continuous setting.
    Q_INVOKABLE void microphoneTapped();
    // A completed long press on the voice microphone: the toggle with continuous listening.
    Q_INVOKABLE void microphoneLongPressed();
    Q_INVOKABLE void stopTapped();
    Q_INVOKABLE void silenceTapped();
    // Leaves the typing face (it stays while text, staged items or a quote keep it open) and asks
    // the view to put the keyboard away.
    Q_INVOKABLE void closeTapped();
    // Send button and Return. With nothing to send nothing happens. The draft and the height are
    // cleared only when the store took the send: a refused send (no PC paired) keeps what was typed,
    // the face and the staged items, and the store shows why. True when the store took it.
    Q_INVOKABLE bool sendCurrentDraft();

signals:
    void draftTextChanged();
    void isTypingModeChanged();
    void composerHeightChanged();
    void inputLevelsChanged();
    void keyboardDismissRequested();

protected:
    void followStore(OrloSignalWatch &watch, OrloAppStore &store) override;
    void storeReplaced() override;

private:
    OrloVoiceController *voice() const;

    QString m_draftText;
    bool m_isTypingMode = false;
    double m_composerHeight = kInitialComposerHeight;
};
