/*
 * Names three network states and lets them serve as QHash keys.
 */
#pragma once

#include <QHashFunctions>
#include <QtGlobal>

// The phone's network path.
enum class OrloConnectionKind { wifi, cellular, offline };

inline size_t qHash(OrloConnectionKind k, size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(k), seed);
}
