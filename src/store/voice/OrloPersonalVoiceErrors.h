#pragma once

#include "records/PersonalVoiceState.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// The one sentence the personal-voice screens show for a failed request, written in English and
// Vietnamese (Vietnamese when the language begins with "vi"). The PC's own wording is used only for
// codes the table does not know.
namespace OrloPersonalVoiceErrors {

QString message(const QString &code, const std::optional<QJsonObject> &resp, const QString &lang,
                const PersonalVoiceState &state);

} // namespace OrloPersonalVoiceErrors
