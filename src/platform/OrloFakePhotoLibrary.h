/*
 * Simulates a photo library whose answers are preset through setters, under one mutex so that a
 * test can read results while another thread adds pictures. The status and the accept switch are
 * independent: addImage() does not look at the status.
 */
#pragma once

#include "platform/OrloPhotoLibrary.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>

// A photo library for tests: answers with a set status and keeps what was added.
class OrloFakePhotoLibrary final : public OrloPhotoLibrary {
public:
    AuthorizationStatus requestAuthorization() override {
        QMutexLocker lock(&m_mutex);
        // Counted whatever the status is, so refused requests show up too.
        ++m_requests;
        return m_status;
    }
    bool addImage(const QImage &image) override {
        QMutexLocker lock(&m_mutex);
        if (!m_accepts) {
            return false;
        }
        m_images.append(image);
        return true;
    }

    void setStatus(AuthorizationStatus status) {
        QMutexLocker lock(&m_mutex);
        m_status = status;
    }
    void setAccepts(bool accepts) {
        QMutexLocker lock(&m_mutex);
        m_accepts = accepts;
    }
    QList<QImage> images() const {
        QMutexLocker lock(&m_mutex);
        // A copy made under the lock; pictures added later do not appear in it.
        return m_images;
    }
    int requests() const {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }

private:
    mutable QMutex m_mutex;
    AuthorizationStatus m_status = AuthorizationStatus::authorized;
    bool m_accepts = true;
    QList<QImage> m_images;
    int m_requests = 0;
};
