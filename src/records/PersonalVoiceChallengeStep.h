#pragma once

#include <QObject>
#include <QString>

// One sentence of an enrolment challenge. Identity: stepIndex.
struct PersonalVoiceChallengeStep {
    Q_GADGET
    Q_PROPERTY(qint64 stepIndex MEMBER stepIndex)
    Q_PROPERTY(QString kind MEMBER kind)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(QString otpDigits MEMBER otpDigits)
    Q_PROPERTY(double maxDurationSec MEMBER maxDurationSec)
    Q_PROPERTY(bool isConsentOtp READ isConsentOtp)
public:
    qint64 stepIndex = 0;
    QString kind; // "natural" or "consent_otp"
    QString text;
    QString otpDigits;
    double maxDurationSec = 0;

    // The consent step: kind "consent_otp", or any step that carries one-time digits.
    bool isConsentOtp() const { return kind == QLatin1String("consent_otp") || !otpDigits.isEmpty(); }

    bool operator==(const PersonalVoiceChallengeStep &) const = default;
};
