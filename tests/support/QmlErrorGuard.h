#pragma once

#include <QString>

// A TypeError or ReferenceError in a view is a fault even when nothing on screen shows it (a tap whose
// handler calls what QML cannot reach does nothing but print a line). Once installed, every such
// report fails the test function that is running, also when it comes later from a timer, a reply or
// a binding, and also during initTestCase and cleanupTestCase.
//
// ViewDriver installs it; a test that makes a QML engine of its own calls install() in initTestCase.
// It must be installed after the test run has started (from a test function, never from main()),
// since the test library puts its own message handler in place when the run starts; installing it
// again is harmless and puts it back on top.
namespace QmlErrorGuard {

void install();
// Whether a message is such a report ("file.qml:94: TypeError: ...", "<Unknown File>: ReferenceError:
// ...").
bool isQmlError(const QString &message);

} // namespace QmlErrorGuard
