#pragma once

#include "remote/OrloYuvConverter.h"

#include <QImage>
#include <QString>
#include <QVideoFrameFormat>

#include <vector>

class QVideoFrame;

// A camera's frame to a QImage on the processor alone.
//
// QVideoFrame::toImage() converts through an OpenGL context of its own wherever the platform offers
// OpenGL: on a machine without a GPU that loads llvmpipe and LLVM for every viewfinder, on exactly the
// machines where the window draws with the software renderer to avoid them. This maps the frame and
// converts the pixel formats a camera gives here: 32-bit RGB in any byte order, planar and semi-planar
// Y'CbCr 4:2:0 and 4:2:2 (8-bit, and 10- to 16-bit ones), packed YUYV, UYVY and AYUV, grey, and JPEG.
// Y'CbCr goes through OrloYuvConverter, with the frame's matrix and range. The picture comes upright
// (the frame's rotation, mirroring and scan-line direction applied). One conversion at a time per
// converter.
class OrloVideoFrameConverter {
public:
    // threads as for OrloYuvConverter (<= 0: the machine's cores, at most 4).
    explicit OrloVideoFrameConverter(int threads = 0);
    ~OrloVideoFrameConverter();
    OrloVideoFrameConverter(const OrloVideoFrameConverter &) = delete;
    OrloVideoFrameConverter &operator=(const OrloVideoFrameConverter &) = delete;

    static bool converts(QVideoFrameFormat::PixelFormat format);

    // Format_RGB32 (Format_ARGB32 or its premultiplied form where the frame carries alpha); a null image
    // when the format is not one of these, the frame cannot be mapped or its planes are too short
    // (*error says why).
    QImage toImage(const QVideoFrame &frame, QString *error = nullptr);

private:
    OrloYuvConverter m_yuv;
    // Planes unpacked from packed or swapped layouts, kept between frames.
    std::vector<uchar> m_scratch;
};
