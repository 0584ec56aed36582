#include "store/conversation/OrloImageProvider.h"

#include "store/conversation/OrloAttachmentStaging.h"
#include "store/OrloAppStore.h"

#include <QMutexLocker>
#include <QQmlEngine>
#include <QThread>
#include <QUrl>

OrloImageProvider::OrloImageProvider(OrloAppStore *store)
    : QQuickImageProvider(QQuickImageProvider::Image), m_store(store) {
    if (store) {
        m_connections << QObject::connect(store, &OrloAppStore::imageCacheChanged, store, [this] {
            refresh();
        }) << QObject::connect(store, &OrloAppStore::pendingAttachmentsChanged, store, [this] {
            refresh();
        }) << QObject::connect(store, &OrloAppStore::pendingVideoChanged, store, [this] { refresh(); });
    }
    refresh();
}

OrloImageProvider::~OrloImageProvider() {
    for (const QMetaObject::Connection &c : std::as_const(m_connections)) {
        QObject::disconnect(c);
    }
}

void OrloImageProvider::install(QQmlEngine *engine, OrloAppStore *store) {
    if (engine && !engine->imageProvider(QString::fromLatin1(kProviderId))) {
        engine->addImageProvider(QString::fromLatin1(kProviderId), new OrloImageProvider(store));
    }
}

QString OrloImageProvider::keyFromRequestId(const QString &id) {
    const qsizetype q = id.indexOf(u'?');
    const QString raw = q >= 0 ? id.left(q) : id;
    return QUrl::fromPercentEncoding(raw.toUtf8());
}

void OrloImageProvider::refresh() {
    if (!m_store) {
        return;
    }
    // QImage is shared implicitly: the copy costs a reference per image, not the pixels.
    QHash<QString, QImage> next = m_store->imageCache();
    for (const PendingImageAttachment &a : m_store->pendingAttachments()) {
        next.insert(QStringLiteral("staged/") + OrloAttachmentStaging::uuidText(a.id), a.image);
    }
    if (m_store->pendingVideo() && m_store->pendingVideo()->thumbnail) {
        next.insert(QStringLiteral("pending-video"), *m_store->pendingVideo()->thumbnail);
    }
    QMutexLocker lock(&m_mutex);
    m_images.swap(next);
}

QImage OrloImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
    QImage image;
    {
        QMutexLocker lock(&m_mutex);
        image = m_images.value(keyFromRequestId(id));
    }
    // QML hears of a new image before our own copy is refreshed (bindings run ahead of connections);
    // asked on the store's thread, the store itself is there to look at.
    if (image.isNull() && m_store && QThread::currentThread() == m_store->thread()) {
        refresh();
        QMutexLocker lock(&m_mutex);
        image = m_images.value(keyFromRequestId(id));
    }
    if (size) {
        *size = image.size();
    }
    if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty()) {
        // Just large enough to cover the box asked for: the views show pictures cropped to fill their
        // tile. Never enlarged.
        const QSize cover = image.size().scaled(requestedSize, Qt::KeepAspectRatioByExpanding);
        if (cover.width() < image.width() && cover.height() < image.height()) {
            return image.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
    }
    return image;
}
