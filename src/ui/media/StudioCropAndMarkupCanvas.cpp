/*
 * Paints the crop and markup editor and turns mouse or touch input into one stream of drag calls
 * to the controller. The picture, crop, annotations and active tool are read from the controller
 * on each paint; the item itself keeps only the drag's start, its last point and a cached scaled
 * picture. A press runs begin, moves run moveTo, and a release or a lost grab runs end, with
 * m_dragging gating the last two. The controller's changed signal schedules the repaint, so a drag
 * shows up on screen by way of the controller and not directly.
 */
#include "StudioCropAndMarkupCanvas.h"

#include "ImagePreviewCropSheetController.h"
#include "StudioGeometry.h"
#include "StudioMarkupPainter.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

StudioCropAndMarkupCanvas::StudioCropAndMarkupCanvas(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);
    // The margins around the picture are left unpainted, so the item has to stay transparent
    // there.
    setOpaquePainting(false);
    setAntialiasing(true);
}

// The pointer may be null, and the QPointer also turns null by itself when the controller is
// destroyed, which is why painting and dragging test it each time. The final update also runs for
// null, so the old picture disappears.
void StudioCropAndMarkupCanvas::setController(ImagePreviewCropSheetController *controller) {
    if (m_controller == controller) {
        return;
    }
    // Without this the previous controller would go on triggering repaints of a canvas that no
    // longer shows it.
    if (m_controller) {
        disconnect(m_controller, nullptr, this, nullptr);
    }
    m_controller = controller;
    if (m_controller) {
        connect(m_controller, &ImagePreviewCropSheetController::changed, this, [this] { update(); });
    }
    emit controllerChanged();
    update();
}

// Rescales only when the source's cache key or the requested size differs from the last call.
// Needs a controller that is set, and the returned reference is to the member, so a later call may
// change what it refers to.
const QImage &StudioCropAndMarkupCanvas::scaledPicture(QSize size) {
    const QImage &src = m_controller->normalizedSource();
    if (m_scaledKey != src.cacheKey() || m_scaled.size() != size) {
        // At equal size the assignment shares the pixel data and skips the scaling. The aspect
        // ratio can be ignored because the caller scaled both sides by one factor and only rounded
        // them.
        m_scaled =
            src.size() == size ? src : src.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaledKey = src.cacheKey();
    }
    return m_scaled;
}

void StudioCropAndMarkupCanvas::paint(QPainter *painter) {
    using namespace StudioGeometry;
    if (!m_controller || !m_controller->hasImage()) {
        return;
    }
    const QSizeF canvas(width(), height());
    const QSizeF dims = m_controller->rotatedImageDimensions();
    const QRectF imgRect = fittedImageRect(canvas, dims);
    // Written as a negated test so that a NaN side also returns here, as does the empty rectangle
    // of a canvas too small to fit anything.
    if (!(imgRect.width() > 1 && imgRect.height() > 1)) {
        return;
    }
    const QImage &source = m_controller->normalizedSource();
    // This is the size before turning, so at 90 degrees its sides are swapped against imgRect: a
    // 400 x 200 source shown at scale 1 has an imgRect of 200 x 400 but is drawn as 400 x 200
    // under the rotated painter.
    const QSizeF drawn = drawnSize(QSizeF(source.size()), canvas, dims);
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);

    // 1. The picture, turned about the centre of its fitted rectangle.
    {
        // The cache is sized in device pixels while the target rectangle stays in item units. At a
        // ratio of 2, a 300 x 200 picture is scaled to 600 x 400 and drawn into 300 x 200, which
        // keeps it sharp. An item without a window uses 1.
        const double dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        const QSize pixels(std::max(1, int(std::round(drawn.width() * dpr))),
                           std::max(1, int(std::round(drawn.height() * dpr))));
        painter->save();
        // The origin must move to the centre before the rotation; the target rectangle is
        // symmetric about the origin and so turns in place.
        painter->translate(imgRect.center());
        painter->rotate(m_controller->rotationDeg());
        painter->drawImage(QRectF(-drawn.width() / 2, -drawn.height() / 2, drawn.width(), drawn.height()),
                           scaledPicture(pixels));
        painter->restore();
    }

    // 2. Annotations, clipped to the picture.
    const QList<StudioMarkupItem> &items = m_controller->markupItems();
    const bool drawingNow = m_controller->isDrawingMarkup() && !m_controller->activeStrokePoints().isEmpty();
    if (!items.isEmpty() || drawingNow) {
        painter->save();
        // Thick strokes near the border would otherwise spill into the margins. The restore below
        // lifts the clip again, which the dimming needs to reach the margins.
        painter->setClipRect(imgRect);
        StudioMarkupPainter::Style style;
        style.width = std::max(canvasStrokeWidth(imgRect), 1.5);
        style.dotOutlineColor = StudioMarkupPainter::outlineColor();
        style.minShapeSize = 1;
        // Mapping happens on each paint, so annotations follow the picture when the canvas is
        // resized.
        const auto mapped = [&imgRect](const QList<QPointF> &points) {
            QList<QPointF> out;
            out.reserve(points.size());
            for (const QPointF &p : points) {
                out.append(unitToCanvas(p, imgRect));
            }
            return out;
        };
        for (const StudioMarkupItem &item : items) {
            StudioMarkupPainter::drawItem(*painter, item.tool, mapped(item.points), item.uiColor, style);
        }
        // The unfinished stroke uses the same mapping and style as the finished items and comes
        // last, so it lies on top of them.
        if (drawingNow) {
            StudioMarkupPainter::drawItem(*painter, m_controller->activeTool(),
                                          mapped(m_controller->activeStrokePoints()),
                                          m_controller->currentColor(), style);
        }
        painter->restore();
    }

    // 3. Dim outside the crop, margins included.
    const QRectF c = cropScreenRect(m_controller->normCrop(), imgRect);
    const double cw = canvas.width();
    const double ch = canvas.height();
    const QColor dim(0, 0, 0, int(std::round(0.67 * 255)));
    // With smoothing on, strips meeting at a fractional coordinate would each cover that pixel row
    // partly and leave a visible seam.
    painter->setRenderHint(QPainter::Antialiasing, false);
    if (c.top() > 0) {
        painter->fillRect(QRectF(0, 0, cw, c.top()), dim);
    }
    if (c.bottom() < ch) {
        painter->fillRect(QRectF(0, c.bottom(), cw, ch - c.bottom()), dim);
    }
    if (c.left() > 0) {
        painter->fillRect(QRectF(0, c.top(), c.left(), c.height()), dim);
    }
    if (c.right() < cw) {
        painter->fillRect(QRectF(c.right(), c.top(), cw - c.right(), c.height()), dim);
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);

    // 4. Annotation tools: a faint outline of the crop.
    if (m_controller->activeTool() != StudioMarkupTool::crop) {
        QColor faint(243, 236, 231);
        faint.setAlphaF(0.32f);
        painter->setPen(QPen(faint, 1));
        painter->drawRect(c);
        return;
    }

    // 5. Crop tool: thirds grid, frame, corner brackets and edge ticks.
    if (c.width() > 32 && c.height() > 32) {
        QPainterPath grid;
        for (int i = 1; i <= 2; ++i) {
            const double gx = c.left() + i * c.width() / 3;
            const double gy = c.top() + i * c.height() / 3;
            grid.moveTo(gx, c.top());
            grid.lineTo(gx, c.bottom());
            grid.moveTo(c.left(), gy);
            grid.lineTo(c.right(), gy);
        }
        QColor gridColor(Qt::white);
        // The grid is stronger while a handle is held and faint at rest.
        gridColor.setAlphaF(m_controller->activeDragHandle() != CropDragHandle::none ? 0.27f : 0.12f);
        painter->setPen(QPen(gridColor, 0.8));
        painter->drawPath(grid);
    }
    painter->setPen(QPen(QColor(243, 239, 239), 1.2));
    painter->drawRect(c);

    // Two arms take at most 64 percent of the shorter side, so they don't meet. A side of 40 gives
    // arms of 12.8; from 50 upwards they stay at 16.
    const double arm = std::min(std::min(c.width(), c.height()) * 0.32, 16.0);
    QPainterPath marks;
    // Both arms form one continuous line through the corner, so the pen's round join applies
    // there.
    const auto bracket = [&marks](QPointF a, QPointF corner, QPointF b) {
        marks.moveTo(a);
        marks.lineTo(corner);
        marks.lineTo(b);
    };
    bracket({c.left(), c.top() + arm}, c.topLeft(), {c.left() + arm, c.top()});
    bracket({c.right() - arm, c.top()}, c.topRight(), {c.right(), c.top() + arm});
    bracket({c.left(), c.bottom() - arm}, c.bottomLeft(), {c.left() + arm, c.bottom()});
    bracket({c.right() - arm, c.bottom()}, c.bottomRight(), {c.right(), c.bottom() - arm});
    // At a width of 68 the two arms use 32 and the tick 14, which leaves a gap of 11 on either
    // side of the tick.
    if (c.width() > 68) {
        marks.moveTo(c.center().x() - 7, c.top());
        marks.lineTo(c.center().x() + 7, c.top());
        marks.moveTo(c.center().x() - 7, c.bottom());
        marks.lineTo(c.center().x() + 7, c.bottom());
    }
    if (c.height() > 68) {
        marks.moveTo(c.left(), c.center().y() - 7);
        marks.lineTo(c.left(), c.center().y() + 7);
        marks.moveTo(c.right(), c.center().y() - 7);
        marks.lineTo(c.right(), c.center().y() + 7);
    }
    QPen markPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    markPen.setMiterLimit(10);
    painter->setPen(markPen);
    painter->drawPath(marks);
}

// Reports the drag at once with start and current point equal, so the controller learns the start
// before any movement. Setting m_last here gives a drag that is cancelled before its first move a
// valid end point.
void StudioCropAndMarkupCanvas::begin(QPointF p) {
    m_dragging = true;
    m_start = p;
    m_last = p;
    if (m_controller) {
        m_controller->canvasDragChanged(m_start, p, QSizeF(width(), height()));
    }
}

void StudioCropAndMarkupCanvas::moveTo(QPointF p) {
    if (!m_dragging) {
        return;
    }
    m_last = p;
    if (m_controller) {
        m_controller->canvasDragChanged(m_start, p, QSizeF(width(), height()));
    }
}

// The flag is cleared before the controller is called, so a release followed by an ungrab ends the
// drag once; the second call returns early.
void StudioCropAndMarkupCanvas::end(QPointF p) {
    if (!m_dragging) {
        return;
    }
    m_dragging = false;
    if (m_controller) {
        m_controller->canvasDragEnded(m_start, p, QSizeF(width(), height()));
    }
}

void StudioCropAndMarkupCanvas::mousePressEvent(QMouseEvent *event) {
    // Accepting the press makes this item the mouse grabber, which brings it the following moves
    // and the release.
    begin(event->position());
    event->accept();
}

void StudioCropAndMarkupCanvas::mouseMoveEvent(QMouseEvent *event) {
    moveTo(event->position());
    event->accept();
}

void StudioCropAndMarkupCanvas::mouseReleaseEvent(QMouseEvent *event) {
    end(event->position());
    event->accept();
}

// This event carries no position, so the drag ends at the last reported point. After a normal
// release it does nothing.
void StudioCropAndMarkupCanvas::mouseUngrabEvent() {
    end(m_last);
}

void StudioCropAndMarkupCanvas::touchEvent(QTouchEvent *event) {
    if (event->points().isEmpty()) {
        return;
    }
    // Only the first listed point drives the drag; the positions of further fingers are not read.
    const QEventPoint &point = event->points().first();
    switch (event->type()) {
    case QEvent::TouchBegin:
        begin(point.position());
        break;
    case QEvent::TouchUpdate:
        moveTo(point.position());
        break;
    case QEvent::TouchEnd:
        end(point.position());
        break;
    case QEvent::TouchCancel:
        end(m_last);
        break;
    default:
        break;
    }
    event->accept();
}
