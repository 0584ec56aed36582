#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPointer>
#include <QQuickImageProvider>
#include <QString>

class OrloAppStore;
class QQmlEngine;

// Shows the store's images to QML: "image://orlo/<id>" for fetched and uploaded images (the store's
// image cache), "image://orlo/staged/<uuid>" for images staged in the composer and
// "image://orlo/pending-video" for the staged video's thumbnail. Ids are percent-encoded; anything
// after a literal "?" (a revision to make QML reload) is ignored. QML may ask from its loader thread,
// so the provider keeps its own copy of the images, refreshed on the GUI thread when the store changes.
class OrloImageProvider : public QQuickImageProvider {
public:
    static constexpr const char *kProviderId = "orlo";

    explicit OrloImageProvider(OrloAppStore *store);
    ~OrloImageProvider() override;

    // Registers a provider for the store with the engine (which takes ownership) under kProviderId.
    static void install(QQmlEngine *engine, OrloAppStore *store);

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The key an id from QML names ("a%2Fb?3" -> "a/b").
    static QString keyFromRequestId(const QString &id);

private:
    void refresh();

    QPointer<OrloAppStore> m_store;
    QList<QMetaObject::Connection> m_connections; // cut when the engine deletes us before the store
    QMutex m_mutex;
    QHash<QString, QImage> m_images;
};
