#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QVideoFrame;

// A camera's live picture drawn by the item itself, filling it (cropped, never letter-boxed). It stands
// in for VideoOutput where the window draws with the software renderer, which VideoOutput cannot draw
// into. A capture session sends its frames here through videoSink(), as it would to a VideoOutput.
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
    void showFrame(const QVideoFrame &frame);

    std::unique_ptr<QVideoSink> m_sink;
    QImage m_frame;
};
