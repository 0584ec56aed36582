#pragma once

#include "StudioMarkupItem.h"

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

// Image routines of the media screens. A QImage has no orientation of its own, so the orientation a
// reader found (EXIF) travels with the image as a tag that normalizedUpImage() applies; the image's
// device pixel ratio is its scale (pixels per point). Every routine is pure and may run on any thread.
namespace OrloBitmapHelper {

// Decodes image bytes or a file without turning them, keeping the reader's transformation with the
// image. A null image when the data does not decode.
QImage readImage(const QByteArray &bytes);
QImage readImageFile(const QString &path);

// The orientation carried by an image (none for an image that was not read through the above).
QImageIOHandler::Transformations transformationOf(const QImage &image);
// A copy of the image carrying the given orientation (shares the pixels).
QImage withTransformation(const QImage &image, QImageIOHandler::Transformations transformation);

// Size in points as shown: pixel size over the scale, width and height swapped by a quarter turn.
QSizeF displaySize(const QImage &image);

// Upright, at scale 1, with the longest side at most maxEdge points (rounded halves away from zero, at
// least 1 px). An image that is already upright, at scale 1 and small enough, or has no area, comes
// back unchanged (the same cacheKey()).
QImage normalizedUpImage(const QImage &image, double maxEdge);

// The studio's result: the source turned clockwise by rotationDeg (multiples of 90), cropped to
// normCrop (unit coordinates of the turned picture; each side kept at least 0.04), bounded to maxEdge
// pixels and overlaid with the markup. Opaque: transparent areas come out white. Nothing when the
// source has no area.
std::optional<QImage> renderCroppedAndAnnotatedImage(const QImage &src, int rotationDeg,
                                                     const QRectF &normCrop,
                                                     const QList<StudioMarkupItem> &markupItems,
                                                     double maxEdge);

// Pieces of the render, shared with its tests.
struct CropBounds {
    double x = 0;
    double y = 0;
    double cw = 1;
    double ch = 1;
};
CropBounds clampedCrop(const QRectF &normCrop);
int normalizedRotation(int rotationDeg);                                  // into 0 ... 359
double exportStrokeWidth(double outW, double outH, double cw, double ch); // 3 ... 14 px

} // namespace OrloBitmapHelper
