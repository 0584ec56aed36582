#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The bodies of the two requests that carry a recorded take. The name is trimmed and cut to 48
// user-perceived characters; the WAV bytes go in as standard base64 without line breaks.
namespace OrloPersonalVoiceBodies {

// "/enroll-step": one take of a challenge.
QJsonObject enrollStep(const QString &challengeId, qint64 stepIndex, const QString &displayName,
                       const QByteArray &wavData, bool setAsDefault);
// "/enroll": a one-take enrolment.
QJsonObject enroll(const QString &challengeId, const QString &displayName, const QByteArray &wavData,
                   bool setAsDefault);
// Trimmed, then at most 48 user-perceived characters.
QString displayName(const QString &name);

} // namespace OrloPersonalVoiceBodies
