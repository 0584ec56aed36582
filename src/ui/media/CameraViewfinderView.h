#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <QVideoSink>

#include <memory>

class QThreadPool;
class QVideoFrame;

// A camera's live picture drawn by the item itself, filling it (cropped, never letter-boxed). It stands
// in for VideoOutput where the window draws with the software renderer, which VideoOutput cannot draw
// into. A capture session sends its frames here through videoSink(), as it would to a VideoOutput.
//
// Frames are converted on the processor (OrloVideoFrameConverter: QVideoFrame::toImage() would load
// OpenGL, which the software renderer is there to avoid), on a worker of the item's own; a frame that
// arrives while one is being converted replaces any other still waiting, so a slow machine shows fewer
// frames rather than later ones.
class CameraViewfinderView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasPicture READ hasPicture NOTIFY hasPictureChanged)

public:
    explicit CameraViewfinderView(QQuickItem *parent = nullptr);
    ~CameraViewfinderView() override;

    // What a capture session asks its video output for.
    Q_INVOKABLE QVideoSink *videoSink() const;

    bool hasPicture() const { return !m_frame.isNull(); }

    void paint(QPainter *painter) override;

    // Where a picture of `source` size lands to fill `target`, centred, the overflow cropped.
    static QRectF croppedFill(const QSizeF &target, const QSizeF &source);
    // Draws `picture` filling `target` that way; nothing for a null picture or an empty target.
    static void paintCroppedFill(QPainter *painter, const QSizeF &target, const QImage &picture);

signals:
    void hasPictureChanged();

private:
    struct Conversion;

    void takeFrame(const QVideoFrame &frame);
    void showPicture(const QImage &picture);

    std::unique_ptr<QVideoSink> m_sink;
    QImage m_frame;
    std::shared_ptr<Conversion> m_conversion;
    // Last: destroyed first, waiting for a conversion still running.
    std::unique_ptr<QThreadPool> m_worker;
};
