/*
 * Builds the JSON objects sent for a recorded take, one for a single step of a challenge and one
 * for a whole enrolment. Both run the name through displayName and the WAV bytes through base64,
 * so callers hand over the raw text and the raw bytes.
 */
#include "store/voice/OrloPersonalVoiceBodies.h"

#include <QTextBoundaryFinder>

namespace OrloPersonalVoiceBodies {

namespace {

QString base64(const QByteArray &bytes) {
    return QString::fromLatin1(bytes.toBase64()); // standard alphabet, no line breaks
}

} // namespace

QString displayName(const QString &name) {
    const QString trimmed = name.trimmed();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    int count = 0;
    qsizetype end = 0;
    // Walks grapheme boundaries and keeps the last one reached, so an accented letter or a joined
    // emoji counts once and is not split. Fifty plain letters stop at end = 48; an empty name gets
    // -1 at once and stays empty.
    while (count < 48) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0 || next > trimmed.size()) {
            break;
        }
        if (next == 0) {
            continue;
        }
        end = next;
        ++count;
    }
    return trimmed.left(end);
}

QJsonObject enrollStep(const QString &challengeId, qint64 stepIndex, const QString &displayNameText,
                       const QByteArray &wavData, bool setAsDefault) {
    return QJsonObject{
        {QStringLiteral("challenge_id"), challengeId},
        {QStringLiteral("step_index"), stepIndex},
        {QStringLiteral("display_name"), displayName(displayNameText)},
        {QStringLiteral("set_as_default"), setAsDefault},
        {QStringLiteral("filename"), QStringLiteral("step_%1_ios.wav").arg(stepIndex)},
        {QStringLiteral("audio_b64"), base64(wavData)},
    };
}

QJsonObject enroll(const QString &challengeId, const QString &displayNameText, const QByteArray &wavData,
                   bool setAsDefault) {
    return QJsonObject{
        {QStringLiteral("challenge_id"), challengeId},
        {QStringLiteral("display_name"), displayName(displayNameText)},
        {QStringLiteral("set_as_default"), setAsDefault},
        {QStringLiteral("filename"), QStringLiteral("live_ios.wav")},
        {QStringLiteral("audio_b64"), base64(wavData)},
    };
}

} // namespace OrloPersonalVoiceBodies
