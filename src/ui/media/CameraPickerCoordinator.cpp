/*
 * Settles at construction whether a camera can be used, then reports one outcome: didCapture() and
 * cancel() share m_done, so the first call emits finished() and later ones do nothing.
 */
#include "CameraPickerCoordinator.h"

#include "OrloBitmapHelper.h"

#include <QCameraDevice>
#include <QMediaDevices>

namespace {
std::optional<CameraPickerCoordinator::Availability> &testAvailability() {
    static std::optional<CameraPickerCoordinator::Availability> value;
    return value;
}
} // namespace

// The argument of value_or() is evaluated first, so the system is asked even when a test has set
// an override.
CameraPickerCoordinator::CameraPickerCoordinator(QObject *parent)
    : QObject(parent), m_availability(testAvailability().value_or(systemAvailability())) {}

CameraPickerCoordinator::Availability CameraPickerCoordinator::systemAvailability() {
    Availability a;
    a.cameraAvailable = !QMediaDevices::defaultVideoInput().isNull();
    return a;
}

void CameraPickerCoordinator::setAvailabilityForTests(std::optional<Availability> availability) {
    testAvailability() = availability;
}

void CameraPickerCoordinator::didCapture(const QImage &image) {
    if (m_done) {
        return;
    }
    // Set before the signals, so a slot that calls back into cancel() returns at once.
    m_done = true;
    if (!image.isNull()) {
        emit pickImage(QVariant::fromValue(OrloBitmapHelper::normalizedUpImage(image, kMaxEdge)));
    }
    emit finished();
}

void CameraPickerCoordinator::cancel() {
    if (m_done) {
        return;
    }
    m_done = true;
    emit finished();
}

void CameraPickerCoordinator::openSettings() {}
