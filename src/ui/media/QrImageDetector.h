#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

// Reads QR codes out of pictures with ZXing (QR only, trying harder and turned). Pure, any thread.
namespace QrImageDetector {

// Photos are read at this size: enough for a code that fills a fair part of the picture.
inline constexpr double kPhotoMaxEdge = 1600;

// The text of every QR code in the picture, as encoded (blanks kept, empty ones too), in the
// reader's order. Transparent areas count as white.
QStringList readQrTexts(const QImage &image);

// The pairing codes of a still picture (a photo): turned upright and brought down to 1600 pixels
// on its longest side first, then read; each text trimmed, blank ones dropped, repeats kept.
QStringList detectQrStrings(const QImage &image);

// A photo file read with its orientation and then detectQrStrings(); nothing when the file is no
// picture this program can read.
std::optional<QStringList> detectQrStringsInFile(const QString &path);

} // namespace QrImageDetector
