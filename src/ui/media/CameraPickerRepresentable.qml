import QtQuick
import QtMultimedia
import Ovalin

// Takes one photo to attach. Without a camera, or with access refused, it shows
// CameraUnavailableViewController instead; the choice is made once, when the sheet opens.
Item {
    id: root

    property var palette
    property string lang: "en"
    readonly property alias coordinator: coordinator

    signal pickImage(var image)
    signal closeRequested()

    objectName: "cameraPickerRepresentable"
    implicitWidth: 390
    implicitHeight: 600

    CameraPickerCoordinator {
        id: coordinator
        onPickImage: image => root.pickImage(image)
        onFinished: root.closeRequested()
    }

    Loader {
        id: page
        anchors.fill: parent
        sourceComponent: coordinator.showsCamera ? cameraComponent : unavailableComponent
    }

    Component {
        id: unavailableComponent
        CameraUnavailableViewController {
            palette: root.palette
            isPermissionDenied: coordinator.isPermissionDenied
            onOpenSettings: coordinator.openSettings()
            onCloseRequested: root.closeRequested()
        }
    }

    Component {
        id: cameraComponent
        Rectangle {
            id: cameraPage
            // VideoOutput draws nothing under the software renderer; the viewfinder there paints the
            // frames itself.
            readonly property bool videoOutputDraws: GraphicsInfo.api !== GraphicsInfo.Software
            color: "black"
            CaptureSession {
                camera: Camera { active: true }
                imageCapture: ImageCapture {
                    id: capture
                    onImageCaptured: (requestId, preview) => coordinator.didCapture(preview)
                }
                videoOutput: cameraPage.videoOutputDraws ? viewfinder : paintedViewfinder
            }
            VideoOutput {
                id: viewfinder
                anchors.fill: parent
                visible: cameraPage.videoOutputDraws
                fillMode: VideoOutput.PreserveAspectCrop
            }
            CameraViewfinderView {
                id: paintedViewfinder
                objectName: "cameraPaintedViewfinder"
                anchors.fill: parent
                visible: !cameraPage.videoOutputDraws
            }
            Rectangle {
                objectName: "cameraShutter"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 28
                width: 70
                height: 70
                radius: 35
                color: "white"
                border.width: 4
                border.color: Qt.rgba(0, 0, 0, 0.3)
                OrloPressable {
                    name: OrloKit.t("Take Photo", root.lang)
                    enabled: capture.readyForCapture
                    onActivated: capture.capture()
                }
            }
            Text {
                objectName: "cameraCancel"
                anchors.left: parent.left
                anchors.bottom: parent.bottom
                anchors.margins: 28
                text: "Cancel"
                textFormat: Text.PlainText
                font: OrloKit.font("system", 17)
                color: "white"
                OrloPressable {
                    name: "Cancel"
                    onActivated: coordinator.cancel()
                }
            }
        }
    }
}
