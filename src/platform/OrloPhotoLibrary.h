#pragma once

#include <QImage>
#include <QString>

#include <memory>

// Where "save to photos" puts a picture. The desktop form writes a new JPEG into the user's Pictures
// folder; tests install a fake. Both calls may run on any thread (the studio calls them from its
// render worker) and may block.
class OrloPhotoLibrary {
public:
    enum class AuthorizationStatus { notDetermined, restricted, denied, authorized, limited };

    virtual ~OrloPhotoLibrary() = default;

    // Asks for read-and-write access; the answer of a phone's prompt, or whether the folder is usable.
    virtual AuthorizationStatus requestAuthorization() = 0;
    // Adds the picture as a new item; false when it could not be stored (nothing half-written stays).
    virtual bool addImage(const QImage &image) = 0;

    static std::shared_ptr<OrloPhotoLibrary> current();
    // nullptr restores the Pictures folder. GUI thread only.
    static void setCurrent(std::shared_ptr<OrloPhotoLibrary> library);
};

// The desktop form: "ovalin_edit_" + UUID + ".jpg" in the Pictures folder.
class OrloPicturesFolderLibrary final : public OrloPhotoLibrary {
public:
    // An empty folder means the user's Pictures folder (created when missing).
    explicit OrloPicturesFolderLibrary(QString folder = {});

    AuthorizationStatus requestAuthorization() override;
    bool addImage(const QImage &image) override;

    QString folder() const;
    static QString picturesFolder();
    static constexpr const char *kFilePrefix = "ovalin_edit_";

private:
    QString m_folder;
};
