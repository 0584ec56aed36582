#include "ui/media/CameraViewfinderView.h"

#include "platform/OrloVideoFrameConverter.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QThreadPool>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>
#include <utility>

namespace {
Q_LOGGING_CATEGORY(lcOvalinViewfinder, "ovalin.ui.viewfinder", QtWarningMsg)
}

// What the sink's thread, the worker and the item share.
struct CameraViewfinderView::Conversion {
    QMutex lock;
    QVideoFrame next; // the latest frame not yet taken by the worker
    bool running = false;
    bool stopped = false;
    // Used by the worker alone (one conversion at a time).
    OrloVideoFrameConverter converter{2};
};

CameraViewfinderView::CameraViewfinderView(QQuickItem *parent)
    : QQuickPaintedItem(parent), m_sink(std::make_unique<QVideoSink>()),
      m_conversion(std::make_shared<Conversion>()), m_worker(std::make_unique<QThreadPool>()) {
    setFillColor(Qt::black);
    setOpaquePainting(true);
    m_worker->setMaxThreadCount(1);
    m_worker->setObjectName(QStringLiteral("CameraViewfinderView"));
    // Direct: a frame is only handed on here, from whichever thread the capture delivers it on.
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, &CameraViewfinderView::takeFrame,
            Qt::DirectConnection);
}

CameraViewfinderView::~CameraViewfinderView() {
    const QMutexLocker locker(&m_conversion->lock);
    m_conversion->stopped = true;
    m_conversion->next = QVideoFrame();
}

QVideoSink *CameraViewfinderView::videoSink() const {
    return m_sink.get();
}

void CameraViewfinderView::takeFrame(const QVideoFrame &frame) {
    // An empty frame (the camera stopped) keeps the last picture rather than flashing black.
    if (!frame.isValid()) {
        return;
    }
    const QMutexLocker locker(&m_conversion->lock);
    if (m_conversion->stopped) {
        return;
    }
    m_conversion->next = frame;
    if (m_conversion->running) {
        return; // the running worker takes it next
    }
    m_conversion->running = true;
    // Under the lock: the destructor, which stops the worker, cannot come in between.
    m_worker->start([this, conversion = m_conversion] {
        for (;;) {
            QVideoFrame taken;
            {
                const QMutexLocker workerLocker(&conversion->lock);
                if (conversion->stopped || !conversion->next.isValid()) {
                    conversion->running = false;
                    return;
                }
                taken = std::exchange(conversion->next, QVideoFrame());
            }
            QString error;
            const QImage picture = conversion->converter.toImage(taken, &error);
            if (picture.isNull()) {
                qCDebug(lcOvalinViewfinder) << "frame not shown:" << error;
                continue;
            }
            // Queued to the item, which the pool outlives only while the item's destructor waits
            // for it: an event still on its way then goes with the item.
            QMetaObject::invokeMethod(
                this, [this, picture] { showPicture(picture); }, Qt::QueuedConnection);
        }
    });
}

void CameraViewfinderView::showPicture(const QImage &picture) {
    const bool had = hasPicture();
    m_frame = picture;
    if (!had) {
        emit hasPictureChanged();
    }
    update();
}

QRectF CameraViewfinderView::croppedFill(const QSizeF &target, const QSizeF &source) {
    if (target.isEmpty() || source.isEmpty()) {
        return {};
    }
    const double scale = std::max(target.width() / source.width(), target.height() / source.height());
    const QSizeF drawn = source * scale;
    return {(target.width() - drawn.width()) / 2, (target.height() - drawn.height()) / 2, drawn.width(),
            drawn.height()};
}

void CameraViewfinderView::paintCroppedFill(QPainter *painter, const QSizeF &target, const QImage &picture) {
    if (picture.isNull()) {
        return;
    }
    const QRectF rect = croppedFill(target, picture.size());
    if (rect.isEmpty()) {
        return;
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(rect, picture);
}

void CameraViewfinderView::paint(QPainter *painter) {
    paintCroppedFill(painter, size(), m_frame);
}
