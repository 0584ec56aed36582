/*
 * Turns script errors printed by the QML engine into test failures. install() puts guardHandler()
 * on top of the current message handler, which is remembered in g_next and still receives every
 * message.
 */
#include "QmlErrorGuard.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QTest>

#include <atomic>

namespace {

std::atomic<QtMessageHandler> g_next{nullptr};

const QRegularExpression &errorPattern() {
    // The engine prints "<url>:<line>[:<column>]: TypeError: ..." (or "<Unknown File>: ..."); a
    // message that merely mentions the words elsewhere is not one.
    static const QRegularExpression re(QStringLiteral("(^|: )(TypeError|ReferenceError): "));
    return re;
}

void guardHandler(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    // Passed on first, so the message is handled as usual even when it then fails the test.
    if (QtMessageHandler next = g_next.load())
        next(type, context, message);
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return;
    if (!QmlErrorGuard::isQmlError(message))
        return;
    const QByteArray text = QByteArrayLiteral("A view reported an error of its script: ") + message.toUtf8();
    QTest::qFail(text.constData(), context.file ? context.file : __FILE__,
                 context.file ? context.line : __LINE__);
}

} // namespace

void QmlErrorGuard::install() {
    const QtMessageHandler previous = qInstallMessageHandler(guardHandler);
    // On a repeated install the previous handler can be guardHandler itself; storing that would
    // make it call itself without end.
    if (previous != guardHandler)
        g_next.store(previous);
}

bool QmlErrorGuard::isQmlError(const QString &message) {
    return errorPattern().match(message).hasMatch();
}
