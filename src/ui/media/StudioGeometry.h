#pragma once

#include "CropDragHandle.h"
#include "StudioCropRatio.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The studio's geometry. Crop and annotation points live in unit coordinates of the turned picture
// ((0, 0) top-left, (1, 1) bottom-right), so they survive a new canvas size; the canvas maps them
// through the fitted image rectangle. Pure functions, shared by the canvas, the drags and the tests.
namespace StudioGeometry {

// Margins kept free around the fitted picture.
inline constexpr double kVerticalMargin = 28;
inline constexpr double kHorizontalMargin = 40;
inline constexpr double kMarkupStartMargin = 10;
inline constexpr double kPenSampleDistance = 2.2;
inline constexpr double kPenEndDistance = 1.5;
inline constexpr double kShapeMinimum = 4;
inline constexpr double kCornerHitRadius = 28;
inline constexpr double kEdgeHitBand = 22;
inline constexpr double kMinCropPoints = 36;
inline constexpr double kSmallestStoredSide = 0.04;

// Pixel size of the turned picture: (h, w) at 90 and 270 degrees, else (w, h), each at least 1.
QSizeF rotatedImageDimensions(QSizeF sourceSize, int rotationDeg);

// The picture fitted into the canvas with the margins, centred; empty when the canvas is not larger
// than 1 x 1 point.
QRectF fittedImageRect(QSizeF canvas, QSizeF rotatedDims);
// The unturned picture's size at the fit scale (it is drawn turned about the centre of the fit).
QSizeF drawnSize(QSizeF sourceSize, QSizeF canvas, QSizeF rotatedDims);

QPointF unitToCanvas(QPointF unit, const QRectF &imgRect);
QRectF cropScreenRect(const QRectF &normCrop, const QRectF &imgRect);
// A canvas point to unit coordinates, pulled onto the picture's border when outside.
QPointF screenToNormPoint(QPointF p, const QRectF &r);

// The largest rectangle of the ratio inside the crop, centred on it (free leaves it as it is).
QRectF aspectFit(const QRectF &normCrop, StudioCropRatio ratio, QSizeF rotatedDims);

// A quarter turn clockwise: (x, y) -> (1 - y, x), clamped onto the picture.
QPointF rotatePointClockwise(QPointF p);
QRectF rotateCropClockwise(const QRectF &normCrop);

// The handle a crop drag starting at s takes: corners first, then left/right, then top/bottom, then
// pan inside the crop; none when the start is away from all of them.
CropDragHandle chooseHandle(QPointF s, const QRectF &cropOnScreen);

// The crop after dragging `handle` by `translation` (canvas points, total since the start) from
// `startCrop`, with the minimum sides and the ratio lock.
QRectF dragCrop(CropDragHandle handle, const QRectF &startCrop, QSizeF translation, const QRectF &imgRect,
                StudioCropRatio ratio, QSizeF rotatedDims);

// Stroke width basis of annotations on screen.
double canvasStrokeWidth(const QRectF &imgRect);

} // namespace StudioGeometry
