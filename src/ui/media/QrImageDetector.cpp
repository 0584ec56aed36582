#include "ui/media/QrImageDetector.h"

#include "ui/media/OrloBitmapHelper.h"

#include <ZXing/DecodeHints.h>
#include <ZXing/ReadBarcode.h>

#include <QPainter>

namespace {

// One grey byte per pixel, as ZXing reads it; transparent pixels become white so that a code drawn
// on a transparent background keeps its contrast.
QImage toLuminance(const QImage &image) {
    if (!image.hasAlphaChannel())
        return image.convertToFormat(QImage::Format_Grayscale8);
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    painter.end();
    return flat.convertToFormat(QImage::Format_Grayscale8);
}

} // namespace

namespace QrImageDetector {

QStringList readQrTexts(const QImage &image) {
    QStringList texts;
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return texts;
    const QImage grey = toLuminance(image);
    if (grey.isNull())
        return texts;

    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::Results results;
    try {
        results = ZXing::ReadBarcodes(view, hints);
    } catch (...) {
        // The reader is not expected to throw; a picture it chokes on simply holds no code.
        return texts;
    }
    for (const ZXing::Result &result : results) {
        if (!result.isValid() || result.format() != ZXing::BarcodeFormat::QRCode)
            continue;
        const std::string text = result.text();
        texts.append(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    return texts;
}

QStringList detectQrStrings(const QImage &image) {
    QStringList texts;
    if (image.isNull())
        return texts;
    const QImage upright = OrloBitmapHelper::normalizedUpImage(image, kPhotoMaxEdge);
    for (const QString &text : readQrTexts(upright)) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty())
            texts.append(trimmed);
    }
    return texts;
}

std::optional<QStringList> detectQrStringsInFile(const QString &path) {
    const QImage image = OrloBitmapHelper::readImageFile(path);
    if (image.isNull())
        return std::nullopt;
    return detectQrStrings(image);
}

} // namespace QrImageDetector
