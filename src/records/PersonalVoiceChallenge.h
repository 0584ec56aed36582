/*
 * Holds one enrolment challenge as a plain value, readable through gadget properties, with a
 * lookup that copes with steps numbered differently from their position.
 */
#pragma once

#include "records/PersonalVoiceChallengeStep.h"

#include <optional>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

// A server-issued enrolment challenge.
struct PersonalVoiceChallenge {
    Q_GADGET
    Q_PROPERTY(QString challengeId MEMBER challengeId)
    Q_PROPERTY(QString lang MEMBER lang)
    Q_PROPERTY(qint64 totalSteps MEMBER totalSteps)
    Q_PROPERTY(QList<PersonalVoiceChallengeStep> steps MEMBER steps)
    Q_PROPERTY(QString otpDigits MEMBER otpDigits)
    Q_PROPERTY(QString otpSpaced MEMBER otpSpaced)
    Q_PROPERTY(QString consentLine MEMBER consentLine)
    Q_PROPERTY(QString sentence MEMBER sentence)
    Q_PROPERTY(QString promptText MEMBER promptText)
    Q_PROPERTY(qint64 expiresInSec MEMBER expiresInSec)
    Q_PROPERTY(double stepMinDurationSec MEMBER stepMinDurationSec)
    Q_PROPERTY(double stepMaxDurationSec MEMBER stepMaxDurationSec)
    Q_PROPERTY(double minDurationSec MEMBER minDurationSec)
    Q_PROPERTY(double maxDurationSec MEMBER maxDurationSec)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
public:
    QString challengeId;
    QString lang;
    // Stored apart from the list and not tied to its length; step() goes by steps.size() alone.
    qint64 totalSteps = 0;
    // The order matters, because step() falls back to the position in this list.
    QList<PersonalVoiceChallengeStep> steps;
    QString otpDigits;
    QString otpSpaced;
    QString consentLine;
    QString sentence;
    QString promptText;
    qint64 expiresInSec = 0;
    double stepMinDurationSec = 0;
    double stepMaxDurationSec = 0;
    double minDurationSec = 0;
    double maxDurationSec = 0;
    // Invalid until set. It takes part in equality, so the same challenge received at two
    // different times compares unequal.
    QDateTime createdAt; // when the phone received it

    // The step numbered n by the PC; else, for 1 <= n <= steps.size(), the n-th step by position.
    std::optional<PersonalVoiceChallengeStep> step(qint64 n) const;

    // Compares the steps too, element by element and in order.
    bool operator==(const PersonalVoiceChallenge &) const = default;
};
