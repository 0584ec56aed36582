#pragma once

#include <QImage>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

#include <functional>
#include <optional>

// Decides, once when the camera sheet opens, between the camera and the unavailable page, and turns
// a shot into an upright image of at most 2048 px. Desktops ask no permission for cameras, so access
// is refused only when a test says so.
class CameraPickerCoordinator : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showsCamera READ showsCamera CONSTANT)
    Q_PROPERTY(bool isPermissionDenied READ isPermissionDenied CONSTANT)

public:
    static constexpr double kMaxEdge = 2048;

    struct Availability {
        bool cameraAvailable = false;
        bool accessRefused = false; // denied or restricted
    };

    explicit CameraPickerCoordinator(QObject *parent = nullptr);

    bool showsCamera() const { return m_availability.cameraAvailable && !m_availability.accessRefused; }
    // The unavailable page's "denied" text: a camera exists but may not be used.
    bool isPermissionDenied() const { return m_availability.cameraAvailable; }

    // The camera's still (any orientation or size); delivered once, then the sheet closes.
    Q_INVOKABLE void didCapture(const QImage &image);
    Q_INVOKABLE void cancel();
    // The app's page in the system settings; desktops have none, so this does nothing.
    Q_INVOKABLE void openSettings();

    // What this machine has: a default video input, and no permission system.
    static Availability systemAvailability();
    // Tests replace the probe; nullopt restores the system's.
    static void setAvailabilityForTests(std::optional<Availability> availability);

signals:
    void pickImage(const QVariant &image);
    void finished();

private:
    Availability m_availability;
    bool m_done = false;
};
