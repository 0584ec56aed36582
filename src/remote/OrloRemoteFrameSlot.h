#pragma once

#include "remote/OrloRemotePicture.h"

#include <QImage>
#include <QMutex>

// The newest decoded picture, handed from the video thread to whoever draws it. A new picture
// replaces one that was not drawn yet; clear() removes the shown picture.
class OrloRemoteFrameSlot {
public:
    void publish(OrloRemotePicture picture);
    void clear();
    // The current picture and its serial (which changes with every publish and clear).
    OrloRemotePicture currentPicture(quint64 *serial = nullptr) const;
    // The current picture as RGB (converted on the CPU when it came as planes).
    QImage current(quint64 *serial = nullptr) const;
    quint64 serial() const;
    // Pictures published and replaced before anyone asked for them (for the benchmark).
    quint64 replacedUnseen() const;

private:
    mutable QMutex m_mutex;
    OrloRemotePicture m_picture;
    quint64 m_serial = 0;
    mutable quint64 m_seenSerial = 0;
    quint64 m_replacedUnseen = 0;
};
