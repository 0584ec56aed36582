#pragma once

#include "platform/OrloCameraAccess.h"
#include "records/OrloQrPayload.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class OrloAppStore;
class OrloTimerSource;

// State and decisions of the QR scanner sheet: which camera card shows, the torch, the inline banner
// with its throttle, the photo import and the accepted pairing. The view draws these values and
// forwards taps; the camera component reports its codes to handleScannedString().
class QrScannerSheetController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(OrloAppStore *store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(QString lang READ lang WRITE setLang NOTIFY langChanged)
    // Called (no arguments) 0.25 s after the sheet closed itself for manual entry; it outlives the sheet.
    Q_PROPERTY(QJSValue openManualCallback READ openManualCallback WRITE setOpenManualCallback NOTIFY
                   openManualCallbackChanged)
    Q_PROPERTY(QString cameraCard READ cameraCard NOTIFY changed)
    Q_PROPERTY(bool hasCameraDevice READ hasCameraDevice NOTIFY changed)
    Q_PROPERTY(bool torchEnabled READ torchEnabled WRITE setTorchEnabled NOTIFY changed)
    Q_PROPERTY(bool torchSupported READ torchSupported NOTIFY changed)
    Q_PROPERTY(bool showPhotoPicker READ showPhotoPicker WRITE setShowPhotoPicker NOTIFY changed)
    Q_PROPERTY(bool isDecodingPhoto READ isDecodingPhoto NOTIFY changed)
    Q_PROPERTY(QString statusBanner READ statusBanner NOTIFY changed)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY changed)
    Q_PROPERTY(bool scanHandled READ scanHandled NOTIFY changed)

public:
    using AuthStatus = OrloCameraAccess::Status;
    // Reads the code texts of a picked photo, nothing when the file is no picture; runs off the GUI
    // thread.
    using PhotoDecoder = std::function<std::optional<QStringList>(const QUrl &file)>;

    static constexpr double kInvalidBannerInterval = 2.0;
    static constexpr double kManualEntryDelay = 0.25;
    static constexpr const char *kDefaultPcName = "Ovalin-PC";

    explicit QrScannerSheetController(QObject *parent = nullptr);
    ~QrScannerSheetController() override;

    // Tests give their own clock, camera permission and photo reader; the defaults are the views'
    // timer source, the installed camera access and the QR reader.
    void setTimerSource(std::shared_ptr<OrloTimerSource> timers);
    void setCameraAccess(std::shared_ptr<OrloCameraAccess> access);
    void setPhotoDecoder(PhotoDecoder decoder);
    void setOnOpenManual(std::function<void()> callback) { m_onOpenManual = std::move(callback); }

    OrloAppStore *store() const { return m_store; }
    void setStore(OrloAppStore *store);
    QString lang() const { return m_lang; }
    void setLang(const QString &lang);
    QJSValue openManualCallback() const { return m_openManualCallback; }
    void setOpenManualCallback(const QJSValue &callback);

    // "noCamera", "live", "waiting" or "refused".
    QString cameraCard() const;
    static QString cameraCardFor(bool hasCameraDevice, AuthStatus status);
    bool hasCameraDevice() const { return m_hasCameraDevice; }
    AuthStatus authStatus() const { return m_authStatus; }
    bool torchEnabled() const { return m_torchEnabled; }
    void setTorchEnabled(bool on);
    bool torchSupported() const { return m_torchSupported; }
    bool showPhotoPicker() const { return m_showPhotoPicker; }
    void setShowPhotoPicker(bool show);
    bool isDecodingPhoto() const { return m_isDecodingPhoto; }
    QString statusBanner() const;
    bool statusIsError() const { return m_statusIsError; }
    bool scanHandled() const { return m_scanHandled; }

    // The sheet came on screen: camera state read again; access asked for once when undecided.
    Q_INVOKABLE void appear();
    // The sheet went away, however it closed: torch out, replace mark cleared. Runs once.
    Q_INVOKABLE void disappear();
    // A code from the camera.
    Q_INVOKABLE void handleScannedString(const QString &text);
    // The camera component's report on its torch.
    Q_INVOKABLE void reportTorchAvailability(bool hasTorch);
    Q_INVOKABLE void toggleTorch();
    Q_INVOKABLE void tapImportPhoto();
    // The photo picker's answer: an empty URL (cancelled, unreadable) changes nothing.
    Q_INVOKABLE void photoPicked(const QUrl &file);
    Q_INVOKABLE void openManualEntry();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void close();

    // The banner key for a refused code: the reason when the code carried a bad key, else "qr_invalid".
    static QString invalidBannerKey(OrloQrRefusal refusal);

signals:
    void storeChanged();
    void langChanged();
    void openManualCallbackChanged();
    void changed();
    // The sheet closes itself.
    void closeRequested();

private:
    // The first pairing among a photo's code texts, else why none was taken.
    struct PhotoVerdict {
        std::optional<OrloQrPayload> payload;
        OrloQrRefusal refusal = OrloQrRefusal::NotPairing;
    };
    static PhotoVerdict verdictFor(const QStringList &texts);
    // Saves the pairing, reconnects and announces it; needs no sheet.
    static void storePairing(const QPointer<OrloAppStore> &store, const OrloQrPayload &payload);
    void refreshCameraStatusAndRequestIfNeeded();
    void acceptPayload(const OrloQrPayload &payload);
    void postInvalidBanner(OrloQrRefusal refusal);
    void applyPhotoTexts(const std::optional<QStringList> &texts);
    void callOpenManual();

    QPointer<OrloAppStore> m_store;
    QString m_lang = QStringLiteral("en");
    QJSValue m_openManualCallback;
    std::function<void()> m_onOpenManual;
    std::shared_ptr<OrloTimerSource> m_timers;
    std::shared_ptr<OrloCameraAccess> m_access;
    PhotoDecoder m_photoDecoder;

    AuthStatus m_authStatus = AuthStatus::NotDetermined;
    bool m_hasCameraDevice = false;
    bool m_torchEnabled = false;
    bool m_torchSupported = false;
    bool m_showPhotoPicker = false;
    bool m_isDecodingPhoto = false;
    QString m_statusKey;      // translated on reading, so a language change follows
    QString m_keyBeforePhoto; // the banner to put back when a picked file was no picture
    bool m_statusIsError = false;
    double m_lastInvalidToastAt = -1e300;
    bool m_scanHandled = false;
    bool m_appeared = false;
    bool m_gone = false; // disappeared: the camera is not listened to any more
    int m_photoGeneration = 0;
};
