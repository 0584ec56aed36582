#pragma once

#include "platform/OrloAudioInput.h"
#include "platform/OrloAudioPlayer.h"
#include "platform/OrloTimerSource.h"
#include "records/PersonalVoiceChallenge.h"
#include "records/PersonalVoiceItem.h"
#include "records/PersonalVoiceStepResult.h"
#include "store/voice/PersonalVoiceLiveRecorder.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <memory>
#include <optional>

class OrloAppStore;

// State, derived values and actions of the personal-voice sheet: the voice list with its preview,
// select and delete actions, the consent screen and the enrolment of one voice take by take. The
// sheet's view only draws these values and forwards taps; step says which of its three screens shows.
// Every action starts synchronously (its markers are set before it returns) and finishes in a task on
// the GUI thread, whose answer is applied when it arrives, also after the user went Back (a challenge
// then still opens the recording screen); only a closed sheet drops them.
class OrloPersonalVoiceSheetController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrloAppStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)
    Q_PROPERTY(PersonalVoiceLiveRecorder *recorder READ recorder CONSTANT)

    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(bool isLoadingList READ isLoadingList NOTIFY changed)
    Q_PROPERTY(QString statusBannerError READ statusBannerError NOTIFY changed)
    Q_PROPERTY(bool hasStatusBannerError READ hasStatusBannerError NOTIFY changed)
    Q_PROPERTY(QString loadingPreviewKey READ loadingPreviewKey NOTIFY changed)
    Q_PROPERTY(QString selectingVoiceKey READ selectingVoiceKey NOTIFY changed)
    Q_PROPERTY(QString deletingVoiceId READ deletingVoiceId NOTIFY changed)
    Q_PROPERTY(QVariant pendingDeleteVoice READ pendingDeleteVoiceValue NOTIFY changed)
    Q_PROPERTY(bool showDeleteConfirm READ showDeleteConfirm NOTIFY changed)
    Q_PROPERTY(bool consentOwner READ consentOwner WRITE setConsentOwner NOTIFY changed)
    Q_PROPERTY(bool consentNoImpersonation READ consentNoImpersonation WRITE setConsentNoImpersonation NOTIFY
                   changed)
    Q_PROPERTY(
        bool consentResponsibility READ consentResponsibility WRITE setConsentResponsibility NOTIFY changed)
    Q_PROPERTY(QString enrollLang READ enrollLang WRITE setEnrollLang NOTIFY changed)
    Q_PROPERTY(QString displayNameDraft READ displayNameDraft WRITE setDisplayNameDraft NOTIFY changed)
    Q_PROPERTY(bool isRequestingChallenge READ isRequestingChallenge NOTIFY changed)
    Q_PROPERTY(bool micPermissionDenied READ micPermissionDenied NOTIFY changed)
    Q_PROPERTY(bool hasActiveChallenge READ hasActiveChallenge NOTIFY changed)
    Q_PROPERTY(int currentStepIndex READ currentStepIndex NOTIFY changed)
    Q_PROPERTY(int completedSteps READ completedSteps NOTIFY changed)
    Q_PROPERTY(int remainingCountdownSec READ remainingCountdownSec NOTIFY changed)
    Q_PROPERTY(bool isEnrolling READ isEnrolling NOTIFY changed)
    Q_PROPERTY(bool challengeRequiresReset READ challengeRequiresReset NOTIFY changed)
    Q_PROPERTY(QString stepSuccessBanner READ stepSuccessBanner NOTIFY changed)
    Q_PROPERTY(QString enrollErrorMsg READ enrollErrorMsg NOTIFY changed)
    Q_PROPERTY(bool hasEnrollError READ hasEnrollError NOTIFY changed)
    Q_PROPERTY(QString enrollHeardInfo READ enrollHeardInfo NOTIFY changed)

    Q_PROPERTY(bool allConsentsAccepted READ allConsentsAccepted NOTIFY changed)
    Q_PROPERTY(bool isChallengeExpired READ isChallengeExpired NOTIFY changed)
    Q_PROPERTY(int recordTotalSteps READ recordTotalSteps NOTIFY changed)
    Q_PROPERTY(bool recordIsConsentStep READ recordIsConsentStep NOTIFY changed)
    Q_PROPERTY(QString recordCodeDigits READ recordCodeDigits NOTIFY changed)
    Q_PROPERTY(bool hasRecordStep READ hasRecordStep NOTIFY changed)
    Q_PROPERTY(QString recordSentence READ recordSentence NOTIFY changed)
    Q_PROPERTY(double recordMinDurationSec READ recordMinDurationSec NOTIFY changed)
    Q_PROPERTY(QString recordBottomState READ recordBottomState NOTIFY changed)
    Q_PROPERTY(bool isRecordBlocked READ isRecordBlocked NOTIFY changed)
    Q_PROPERTY(bool showExpiredBadge READ showExpiredBadge NOTIFY changed)
    Q_PROPERTY(QString recordProgressTitle READ recordProgressTitle NOTIFY changed)
    Q_PROPERTY(QString recordChipText READ recordChipText NOTIFY changed)
    Q_PROPERTY(bool recordChipDone READ recordChipDone NOTIFY changed)
    Q_PROPERTY(QStringList recordCapsules READ recordCapsules NOTIFY changed)
    Q_PROPERTY(QStringList recordCodeTiles READ recordCodeTiles NOTIFY changed)
    Q_PROPERTY(QString recordSentenceLabel READ recordSentenceLabel NOTIFY changed)
    Q_PROPERTY(QString recordEnrollingTitle READ recordEnrollingTitle NOTIFY changed)
    Q_PROPERTY(QString recordButtonLabel READ recordButtonLabel NOTIFY changed)
    Q_PROPERTY(QString recordStopLabel READ recordStopLabel NOTIFY changed)
    // Follow the recorder's meter (20 times a second while a take runs), apart from the rest.
    Q_PROPERTY(QString recordStatus READ recordStatus NOTIFY liveChanged)
    Q_PROPERTY(QString recordStatusText READ recordStatusText NOTIFY liveChanged)
    Q_PROPERTY(QList<qreal> recordBarHeights READ recordBarHeights NOTIFY liveChanged)
    Q_PROPERTY(QString navTitle READ navTitle NOTIFY changed)
    Q_PROPERTY(QString deleteQuestionMessage READ deleteQuestionMessage NOTIFY changed)
    Q_PROPERTY(bool isPairingSealed READ isPairingSealed NOTIFY changed)
    Q_PROPERTY(QString listPrivacyNote READ listPrivacyNote NOTIFY changed)
    Q_PROPERTY(bool builtInVoiceActive READ builtInVoiceActive NOTIFY changed)
    Q_PROPERTY(QString activeVoiceName READ activeVoiceName NOTIFY changed)

public:
    enum Step { List = 0, Consent = 1, Record = 2 };
    Q_ENUM(Step)

    explicit OrloPersonalVoiceSheetController(QObject *parent = nullptr);
    // With the audio and the clock given (tests); null parts take the defaults below.
    OrloPersonalVoiceSheetController(std::shared_ptr<OrloAudioInput> input,
                                     std::shared_ptr<OrloAudioPlayerFactory> players,
                                     std::shared_ptr<OrloTimerSource> timers, QObject *parent = nullptr);
    ~OrloPersonalVoiceSheetController() override;

    // What sheets made from QML record from and play through: the microphone and the default output
    // unless a test installed its own (nullptr restores them). GUI thread only.
    static void setAudioForViews(std::shared_ptr<OrloAudioInput> input,
                                 std::shared_ptr<OrloAudioPlayerFactory> players);

    // ---- Rules ----
    static bool isVietnamese(const QString &lang);
    // The first 48 user-perceived characters; shorter texts unchanged.
    static QString limitDisplayName(const QString &text);
    // Step limit (else the challenge's) less 0.1 s, kept within 2.5...7.9 s.
    static double takeMaxDuration(const std::optional<PersonalVoiceChallengeStep> &step,
                                  const PersonalVoiceChallenge &challenge);
    static double takeMinDuration(const PersonalVoiceChallenge &challenge);
    static bool isVoiceActive(const PersonalVoiceItem &voice, const QString &activeKey);
    static QString heardInfo(const QString &heardDigits, const QString &transcript, const QString &lang);
    // A user text of the sheet, English or Vietnamese.
    static QString text(const char *key, const QString &lang);

    // ---- Fields ----
    OrloAppStore *store() const { return m_store; }
    void setStore(OrloAppStore *store);
    QString lang() const { return m_lang; }
    void setLang(const QString &lang);
    PersonalVoiceLiveRecorder *recorder() const { return m_recorder; }

    int step() const { return m_step; }
    bool isLoadingList() const { return m_isLoadingList; }
    QString statusBannerError() const { return m_statusBannerError.value_or(QString()); }
    bool hasStatusBannerError() const { return m_statusBannerError.has_value(); }
    QString loadingPreviewKey() const { return m_loadingPreviewKey.value_or(QString()); }
    QString selectingVoiceKey() const { return m_selectingVoiceKey.value_or(QString()); }
    QString deletingVoiceId() const { return m_deletingVoiceId.value_or(QString()); }
    const std::optional<PersonalVoiceItem> &pendingDeleteVoice() const { return m_pendingDeleteVoice; }
    QVariant pendingDeleteVoiceValue() const;
    bool showDeleteConfirm() const { return m_showDeleteConfirm; }
    bool consentOwner() const { return m_consentOwner; }
    void setConsentOwner(bool on);
    bool consentNoImpersonation() const { return m_consentNoImpersonation; }
    void setConsentNoImpersonation(bool on);
    bool consentResponsibility() const { return m_consentResponsibility; }
    void setConsentResponsibility(bool on);
    QString enrollLang() const { return m_enrollLang; }
    void setEnrollLang(const QString &code);
    QString displayNameDraft() const { return m_displayNameDraft; }
    void setDisplayNameDraft(const QString &text);
    bool isRequestingChallenge() const { return m_isRequestingChallenge; }
    bool micPermissionDenied() const { return m_micPermissionDenied; }
    bool hasActiveChallenge() const { return m_activeChallenge.has_value(); }
    const std::optional<PersonalVoiceChallenge> &activeChallenge() const { return m_activeChallenge; }
    int currentStepIndex() const { return static_cast<int>(m_currentStepIndex); }
    int completedSteps() const { return static_cast<int>(m_completedSteps); }
    int remainingCountdownSec() const { return static_cast<int>(m_remainingCountdownSec); }
    bool isEnrolling() const { return m_isEnrolling; }
    bool challengeRequiresReset() const { return m_challengeRequiresReset; }
    QString stepSuccessBanner() const { return m_stepSuccessBanner.value_or(QString()); }
    QString enrollErrorMsg() const { return m_enrollErrorMsg.value_or(QString()); }
    bool hasEnrollError() const { return m_enrollErrorMsg.has_value(); }
    QString enrollHeardInfo() const { return m_enrollHeardInfo.value_or(QString()); }

    // ---- Derived ----
    bool allConsentsAccepted() const;
    bool isChallengeExpired() const;
    std::optional<PersonalVoiceChallengeStep> activeStepSpec() const;
    int recordTotalSteps() const;
    bool recordIsConsentStep() const;
    QString recordCodeDigits() const;
    bool hasRecordStep() const { return activeStepSpec().has_value(); }
    QString recordSentence() const;
    double recordMinDurationSec() const;
    // "enrolling", else "recording", else "blocked" (expired or refused for good), else "record".
    QString recordBottomState() const;
    bool isRecordBlocked() const { return isChallengeExpired() || m_challengeRequiresReset; }
    bool showExpiredBadge() const { return m_remainingCountdownSec < 1; }
    QString recordProgressTitle() const;
    QString recordChipText() const;
    bool recordChipDone() const;
    // One of "done", "recording", "current", "pending" per capsule of the progress row.
    QStringList recordCapsules() const;
    QStringList recordCodeTiles() const;
    QString recordSentenceLabel() const;
    QString recordEnrollingTitle() const;
    QString recordButtonLabel() const;
    QString recordStopLabel() const;
    // "ready", "recording" (below the minimum length) or "pastMinimum", and its line.
    QString recordStatus() const;
    QString recordStatusText() const;
    QList<qreal> recordBarHeights() const;
    // The navigation bar's title of the screen shown.
    QString navTitle() const;
    // The delete question's message about pendingDeleteVoice (empty without one).
    QString deleteQuestionMessage() const;
    // Paired with an end-to-end key: only then are the list's words about sealed transfer true.
    bool isPairingSealed() const;
    QString listPrivacyNote() const;
    bool builtInVoiceActive() const;
    // The active personal voice's name, else the built-in voice's ("Default Orlo").
    QString activeVoiceName() const;
    Q_INVOKABLE bool isVoiceKeyActive(const QString &voiceKey, const QString &voiceId) const;

    // ---- Actions ----
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    Q_INVOKABLE void close();
    Q_INVOKABLE void goBack();
    Q_INVOKABLE void startCreate();
    Q_INVOKABLE void refreshVoiceList();
    Q_INVOKABLE void performSelectVoice(const QString &voiceKey);
    Q_INVOKABLE void togglePreview(const QString &voiceKey, const QString &voiceLang);
    Q_INVOKABLE void askDelete(const QString &voiceId);
    Q_INVOKABLE void cancelDelete();
    Q_INVOKABLE void confirmDelete();
    void performDeleteVoice(const PersonalVoiceItem &voice);
    Q_INVOKABLE void requestChallengeAndEnterRecordStep();
    Q_INVOKABLE void refreshChallengePrompt();
    Q_INVOKABLE void beginLiveRecording();
    Q_INVOKABLE void stopAndSubmitRecording();
    // The built-in row's preview language: "vi" or "en" after the UI language.
    Q_INVOKABLE QString builtInPreviewLang() const;
    // A voice row's badges: "Studio 5x" from five fused takes on (else empty), the enrolling device
    // upper-cased, and the date part of the creation time.
    Q_INVOKABLE static QString studioBadgeText(qint64 takesFused);
    Q_INVOKABLE static QString deviceBadgeText(const QString &enrolledFromDevice);
    Q_INVOKABLE static QString createdDateText(const QString &createdAtUtc);
    // The consent screen's microphone warning: opens this program's page of the system settings
    // where the platform has one; a desktop has none, so nothing happens there.
    Q_INVOKABLE void openAppSettings();

signals:
    void storeChanged();
    void langChanged();
    void changed();
    void liveChanged();
    // The sheet asks to be dismissed (close button).
    void dismissRequested();

private:
    void init(std::shared_ptr<OrloAudioInput> input, std::shared_ptr<OrloAudioPlayerFactory> players,
              std::shared_ptr<OrloTimerSource> timers);
    void applyChallenge(const PersonalVoiceChallenge &challenge);
    void applyStepResult(const PersonalVoiceStepResult &result);
    void setStep(Step step);
    void updateCountdown();
    void scheduleCountdown();
    void clearEnrollMessages();
    void toast(const QString &message);

    QCoro::Task<> runChallengeRequest(bool enterRecord, quint64 presentation);
    QCoro::Task<> runReload();
    QCoro::Task<> runSelect(QString voiceKey);
    QCoro::Task<> runPreview(QString voiceKey, QString voiceLang, quint64 serial);
    QCoro::Task<> runDelete(PersonalVoiceItem voice);
    QCoro::Task<> runEnrollStep(PersonalVoiceChallenge challenge, qint64 stepIndex, QByteArray wav);

    QPointer<OrloAppStore> m_store;
    QString m_lang = QStringLiteral("en");
    PersonalVoiceLiveRecorder *m_recorder = nullptr;
    std::shared_ptr<OrloTimerSource> m_timers;
    std::unique_ptr<OrloTimerHandle> m_countdownTimer;

    Step m_step = List;
    bool m_isLoadingList = false;
    std::optional<QString> m_statusBannerError;
    std::optional<QString> m_loadingPreviewKey;
    std::optional<QString> m_selectingVoiceKey;
    std::optional<QString> m_deletingVoiceId;
    std::optional<PersonalVoiceItem> m_pendingDeleteVoice;
    bool m_showDeleteConfirm = false;
    bool m_consentOwner = false;
    bool m_consentNoImpersonation = false;
    bool m_consentResponsibility = false;
    QString m_enrollLang = QStringLiteral("vi");
    QString m_displayNameDraft;
    bool m_isRequestingChallenge = false;
    bool m_micPermissionDenied = false;
    std::optional<PersonalVoiceChallenge> m_activeChallenge;
    double m_challengeReceivedAt = 0;
    qint64 m_currentStepIndex = 1;
    qint64 m_completedSteps = 0;
    std::optional<PersonalVoiceChallengeStep> m_currentStepOverride;
    qint64 m_remainingCountdownSec = 360;
    bool m_isEnrolling = false;
    bool m_challengeRequiresReset = false;
    std::optional<QString> m_stepSuccessBanner;
    std::optional<QString> m_enrollErrorMsg;
    std::optional<QString> m_enrollHeardInfo;

    // A preview answer counts only while it is the newest; nothing counts once the sheet has gone
    // (a presentation ends with disappear()).
    quint64 m_presentation = 0;
    quint64 m_previewSerial = 0;
    bool m_gone = false;
};
