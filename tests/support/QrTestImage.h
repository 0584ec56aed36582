#pragma once

// QR codes drawn with ZXing's writer, for tests that feed the scanner (camera frames and photos).

#include <QImage>
#include <QString>

namespace QrTestImage {

// The code of text, moduleSize pixels per module, with a quiet zone of four modules, black on white.
QImage code(const QString &text, int moduleSize = 6);
// A camera-like picture: a grey background of size with the code drawn at its centre, turned by
// degrees (0, 90, 180, 270).
QImage frame(const QString &text, QSize size = QSize(640, 480), int degrees = 0);
// Several codes side by side on one picture, left to right.
QImage frameWith(const QStringList &texts, QSize size = QSize(1280, 480));

} // namespace QrTestImage
