#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

#include <optional>

#include "store/OrloAppStore.h"
#include "ui/kit/OrloStoreViewController.h"

// Decisions of the composer's attachment menu, reply-quote banner and staged-attachments strip:
// the menu's items, the banner's author and line, which strip sections show in which order, and
// the texts of the progress rows and cards. The taps give their haptic here and go to the store;
// the menu and the staged images' edit go back to the view, which hands them to its owner.
class OrloComposerExtrasController : public OrloStoreViewController {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantList menuItems READ menuItems NOTIFY langChanged)
    Q_PROPERTY(bool quoteVisible READ quoteVisible NOTIFY derivedChanged)
    Q_PROPERTY(QString quoteAuthor READ quoteAuthor NOTIFY derivedChanged)
    Q_PROPERTY(QString quoteText READ quoteText NOTIFY derivedChanged)
    Q_PROPERTY(bool stripVisible READ stripVisible NOTIFY derivedChanged)
    Q_PROPERTY(QStringList stripSections READ stripSections NOTIFY derivedChanged)
    Q_PROPERTY(bool videoProgressIndeterminate READ videoProgressIndeterminate NOTIFY derivedChanged)
    Q_PROPERTY(double videoProgressValue READ videoProgressValue NOTIFY derivedChanged)
    Q_PROPERTY(QString videoProgressLabel READ videoProgressLabel NOTIFY derivedChanged)
    Q_PROPERTY(double fileProgressValue READ fileProgressValue NOTIFY derivedChanged)
    Q_PROPERTY(QString fileProgressLabel READ fileProgressLabel NOTIFY derivedChanged)
    Q_PROPERTY(QString cancelUploadText READ cancelUploadText NOTIFY langChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY derivedChanged)
    Q_PROPERTY(QString fileMeta READ fileMeta NOTIFY derivedChanged)
    Q_PROPERTY(QString videoName READ videoName NOTIFY derivedChanged)
    Q_PROPERTY(QString videoMeta READ videoMeta NOTIFY derivedChanged)
    Q_PROPERTY(QString videoThumbnail READ videoThumbnail NOTIFY derivedChanged)
    Q_PROPERTY(QString imageHeader READ imageHeader NOTIFY derivedChanged)

public:
    static constexpr int kMaxImages = 10;

    // What the strip's sections depend on.
    struct StripInputs {
        bool isCompressingVideo = false;
        std::optional<double> videoUploadProgress;
        std::optional<double> fileUploadProgress;
        bool hasFile = false;
        bool hasVideo = false;
        int imageCount = 0;
    };

    explicit OrloComposerExtrasController(QObject *parent = nullptr);

    // ---- Rules ----
    // The four items, always, in order: {"titleKey", "symbol", "action"}; action is the view's
    // signal ("pickPhotoLibrary", "pickCamera", "pickVideo", "pickFile").
    static QVariantList menuItemsFor(const QString &lang);
    // "You" (translated) only for the role exactly "user"; anything else is the assistant, "Orlo".
    static QString quoteAuthorFor(const QString &role, const QString &lang);
    // The quoted text as one line: cleaned for display, its line breaks turned into blanks.
    static QString quoteLineFor(const QString &text);
    static bool stripVisibleFor(const StripInputs &in);
    // In order: "videoProgress", "fileProgress", "fileCard", "videoCard", "imageHeader", "imageTray".
    static QStringList stripSectionsFor(const StripInputs &in);
    // Progress as a whole percent, halves away from zero; a value that is not a number shows 0%.
    static QString percentText(double progress);
    // The bar's value: the fraction, or 0 when it is not a number.
    static double barValue(double progress);
    // "<badge> · <size>", the size as the upload texts give it.
    static QString metaLine(const QString &badgeKey, qint64 bytes, const QString &lang);
    // "<count>/10 <photos>".
    static QString imageHeaderFor(int count, const QString &lang);

    // ---- Fields ----

    // ---- Derived ----
    QVariantList menuItems() const { return menuItemsFor(m_lang); }
    bool quoteVisible() const;
    QString quoteAuthor() const;
    QString quoteText() const;
    StripInputs stripInputs() const;
    bool stripVisible() const { return stripVisibleFor(stripInputs()); }
    QStringList stripSections() const { return stripSectionsFor(stripInputs()); }
    bool videoProgressIndeterminate() const;
    double videoProgressValue() const;
    QString videoProgressLabel() const;
    double fileProgressValue() const;
    QString fileProgressLabel() const;
    QString cancelUploadText() const;
    QString fileName() const;
    QString fileMeta() const;
    QString videoName() const;
    QString videoMeta() const;
    QString videoThumbnail() const;
    QString imageHeader() const;

    // ---- Taps (each gives a light haptic first) ----
    // A menu item was chosen: the haptic only; the view emits the item's action.
    Q_INVOKABLE void menuItemChosen();
    Q_INVOKABLE void closeQuote();
    Q_INVOKABLE void cancelVideoUpload();
    Q_INVOKABLE void cancelFileUpload();
    Q_INVOKABLE void removeFile();
    Q_INVOKABLE void removeVideo();
    Q_INVOKABLE void removeImage(const QString &attachmentId);
    // A staged picture was tapped: the haptic only; the view asks its owner to edit it.
    Q_INVOKABLE void imageChosen();

signals:

protected:
    void followStore(OrloSignalWatch &watch, OrloAppStore &store) override;

private:
};
