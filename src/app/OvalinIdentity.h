#pragma once

#include <QCoreApplication>
#include <QString>

// The program's name, maker and version, on which its settings file depends. Set before any settings are
// read, by the window program and by the actions that run without it.
namespace OvalinIdentity {

inline void apply() {
    QCoreApplication::setApplicationName(QStringLiteral("Ovalin"));
    QCoreApplication::setOrganizationName(QStringLiteral("Ovalin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(OVALIN_VERSION));
}

} // namespace OvalinIdentity
