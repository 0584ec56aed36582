#pragma once

#include "OrloPhotoPickerMode.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

// Turns what the user picked into app data: still images redrawn upright with their longest side at
// most 2048 px, in picking order, and at most one video, copied into the temporary folder where only
// the user may read it. Loads run off the GUI thread; the results arrive once per pick, images first,
// on the GUI thread. A pick in which nothing loaded delivers nothing.
class PhotoPickerCoordinator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString mode READ modeName WRITE setModeName NOTIFY modeChanged)
    Q_PROPERTY(int selectionLimit READ selectionLimit NOTIFY modeChanged)
    Q_PROPERTY(QStringList nameFilters READ nameFilters NOTIFY modeChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

public:
    static constexpr double kMaxEdge = 2048;
    static constexpr const char *kVideoPrefix = "ovalin_video_";

    explicit PhotoPickerCoordinator(QObject *parent = nullptr);
    ~PhotoPickerCoordinator() override;

    OrloPhotoPickerMode mode() const { return m_mode; }
    void setMode(OrloPhotoPickerMode mode);
    QString modeName() const { return OrloPhotoPickerModes::name(m_mode); }
    void setModeName(const QString &name);
    int selectionLimit() const { return OrloPhotoPickerModes::selectionLimit(m_mode); }
    QStringList nameFilters() const;
    bool isLoading() const { return m_pending > 0; }

    // The user's pick, in picking order (empty when cancelled). Items beyond the mode's limit are not
    // taken. Returns false when nothing is loaded (cancel, or nothing usable).
    Q_INVOKABLE bool didFinishPicking(const QList<QUrl> &urls);

    // Lets the pick in progress outlive the picker's view, so that the view can close at once, as a
    // picker does: the coordinator then belongs to the engine, still delivers through its signals (to
    // whatever was connected to them) and goes away once the pick is delivered. Nothing in progress:
    // false, and nothing changes.
    Q_INVOKABLE bool outliveView();

    // The temporary copy's name: "ovalin_video_" + upper-case UUID + "." + the extension when it is 1 to
    // 8 letters or digits, else "mov".
    static QString videoCopyName(const QString &sourcePath);
    static bool isMovie(const QString &path);

signals:
    void modeChanged();
    void isLoadingChanged();
    // The picked images (QImage values), at most once per pick.
    void pickImages(const QVariantList &images);
    // The picked video's temporary copy, which the receiver owns; after the images.
    void pickVideo(const QUrl &url);
    // Every load of the pick has finished and what loaded was delivered.
    void pickFinished();

private:
    struct Pick;
    void deliver(const std::shared_ptr<Pick> &pick);

    OrloPhotoPickerMode m_mode = OrloPhotoPickerMode::images;
    int m_pending = 0;
    bool m_outlivesView = false;
};
