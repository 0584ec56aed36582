/*
 * Draws QR codes as images for scanner tests. code() renders a single code, and frame() and
 * frameWith() place such codes on a grey picture.
 */
#include "QrTestImage.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/CharacterSet.h>
#include <ZXing/MultiFormatWriter.h>

#include <QPainter>
#include <QStringList>
#include <QTransform>

namespace QrTestImage {

QImage code(const QString &text, int moduleSize) {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    writer.setMargin(0).setEncoding(ZXing::CharacterSet::UTF8);
    // A size of 0 gives the smallest matrix, one cell per module, so the scaling is done below
    // with sharp edges. A code of 21 modules at 6 pixels each becomes (21 + 8) * 6 = 174 pixels
    // wide.
    const ZXing::BitMatrix matrix = writer.encode(text.toStdWString(), 0, 0);
    const int quiet = 4;
    const int modules = matrix.width() + 2 * quiet;
    QImage image(modules * moduleSize, modules * moduleSize, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < matrix.height(); ++y) {
        for (int x = 0; x < matrix.width(); ++x) {
            if (matrix.get(x, y))
                painter.fillRect((x + quiet) * moduleSize, (y + quiet) * moduleSize, moduleSize, moduleSize,
                                 Qt::black);
        }
    }
    return image;
}

QImage frame(const QString &text, QSize size, int degrees) {
    QImage qr = code(text, 4);
    if (degrees % 360 != 0)
        qr = qr.transformed(QTransform().rotate(degrees));
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&picture);
    // A code larger than the picture gets a negative offset and is cut at the edges.
    painter.drawImage((size.width() - qr.width()) / 2, (size.height() - qr.height()) / 2, qr);
    return picture;
}

QImage frameWith(const QStringList &texts, QSize size) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(QColor(0x80, 0x80, 0x80));
    QPainter painter(&picture);
    // An empty list must not divide by zero. Two texts on 1280 pixels get slots of 640, and a code
    // 116 pixels wide starts at x = 262 and x = 902.
    const int slot = size.width() / std::max<qsizetype>(1, texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        const QImage qr = code(texts.at(i), 4);
        painter.drawImage(i * slot + (slot - qr.width()) / 2, (size.height() - qr.height()) / 2, qr);
    }
    return picture;
}

} // namespace QrTestImage
