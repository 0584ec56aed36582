#pragma once

#include <QByteArray>
#include <QJsonObject>

// Compact JSON text (UTF-8) of an object, the same JSON as QJsonDocument::toJson(Compact) writes
// (member order aside, which JSON leaves free), without copying every string through a QString: long
// texts are written at close to memory speed. Used where whole request bodies are sealed.
namespace OrloJsonWriter {

QByteArray compact(const QJsonObject &object);

} // namespace OrloJsonWriter
