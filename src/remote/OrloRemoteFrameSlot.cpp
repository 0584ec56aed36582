/*
 * Keeps one picture behind a mutex; publishing and clearing advance the serial that reads mark as
 * seen, so a drawer can notice changes and skipped pictures can be counted.
 */
#include "remote/OrloRemoteFrameSlot.h"

void OrloRemoteFrameSlot::publish(OrloRemotePicture picture) {
    QMutexLocker lock(&m_mutex);
    // Publish twice, then read: the first picture was not asked for, so the count becomes 1.
    if (!m_picture.isNull() && m_seenSerial != m_serial) {
        ++m_replacedUnseen;
    }
    m_picture = std::move(picture);
    ++m_serial;
}

void OrloRemoteFrameSlot::clear() {
    QMutexLocker lock(&m_mutex);
    m_picture = OrloRemotePicture();
    ++m_serial;
}

OrloRemotePicture OrloRemoteFrameSlot::currentPicture(quint64 *serial) const {
    QMutexLocker lock(&m_mutex);
    m_seenSerial = m_serial;
    if (serial) {
        *serial = m_serial;
    }
    return m_picture;
}

QImage OrloRemoteFrameSlot::current(quint64 *serial) const {
    // The lock is already released when the conversion runs, so publish() need not wait for it.
    return currentPicture(serial).toImage();
}

quint64 OrloRemoteFrameSlot::serial() const {
    QMutexLocker lock(&m_mutex);
    return m_serial;
}

quint64 OrloRemoteFrameSlot::replacedUnseen() const {
    QMutexLocker lock(&m_mutex);
    return m_replacedUnseen;
}
