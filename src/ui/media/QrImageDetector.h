#pragma once

#include <QImage>
#include <QStringList>

// Reads QR codes out of pictures with ZXing (QR only, trying harder and turned). Pure, any thread.
namespace QrImageDetector {

// The text of every QR code in the picture, as encoded (blanks kept, empty ones too), in the
// reader's order. Transparent areas count as white.
QStringList readQrTexts(const QImage &image);

} // namespace QrImageDetector
