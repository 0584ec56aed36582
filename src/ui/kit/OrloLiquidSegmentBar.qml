import QtQuick
import Ovalin

// A row of equal segments, one of them highlighted by the droplet. The bar keeps no selection: it shows
// the option whose id is selectedId and reports a tap on another one through select (onSelect); the
// droplet slides when the caller passes the new id back from that handler.
//
//   OrloLiquidSegmentBar {
//       options: [{id: "light", title: OrloKit.t("Light", lang)}, {id: "dark", title: ...}]
//       selectedId: store.prefs.uiTheme; palette: root.palette
//       onSelect: id => store.prefs.uiTheme = id
//   }
Item {
    id: root

    // Fields, in order: options ({id, title} objects or OrloLiquidSegmentOption records), the
    // selected id, the palette, and whether the highlight and the selected label use the primary
    // button colours.
    property var options: []
    property string selectedId: ""
    property var palette: OrloKit.paletteFor("light")
    property bool accentTinted: false

    signal select(string id)

    readonly property int count: selection.items.length
    readonly property real segmentWidth: OrloSelectorStyle.segmentWidth(width, count)

    implicitWidth: 320
    implicitHeight: Math.ceil(metrics.height) + 16 + 2 * OrloSelectorStyle.rowPadding

    OrloLiquidSelection {
        id: selection
        objectName: "selection"
        options: root.options
        selectedId: root.selectedId
        onSelect: id => root.select(id)
    }

    FontMetrics {
        id: metrics
        font: OrloKit.font("rounded", 12.2, Font.Bold)
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        antialiasing: true
        color: OrloSelectorStyle.segmentTrackFill(root.palette)
        border.width: 0.6
        border.color: root.palette.borderSubtle
    }

    OrloSpringValue {
        id: dropletX
        to: OrloSelectorStyle.segmentX(root.width, root.count, Math.max(0, selection.selectedIndex))
        animated: selection.animateChanges
        response: 0.34
        dampingFraction: 0.78
    }

    OrloLiquidDropletLens {
        objectName: "liquidDroplet"
        visible: selection.selectedIndex >= 0
        x: dropletX.value
        y: OrloSelectorStyle.rowPadding
        width: root.segmentWidth
        height: root.height - 2 * OrloSelectorStyle.rowPadding
        palette: root.palette
        accentTinted: root.accentTinted
    }

    Repeater {
        model: selection.items
        delegate: Item {
            id: segment
            required property var modelData
            required property int index
            readonly property bool selected: index === selection.selectedIndex

            objectName: "segment_" + modelData.id
            x: OrloSelectorStyle.segmentX(root.width, root.count, index)
            y: OrloSelectorStyle.rowPadding
            width: root.segmentWidth
            height: root.height - 2 * OrloSelectorStyle.rowPadding

            Text {
                id: label
                objectName: "segmentTitle_" + segment.modelData.id
                readonly property int weight: segment.selected ? Font.Bold : Font.Medium
                // Long titles shrink down to 78 % before they are cut.
                readonly property real fit: OrloKit.fitScale(text, OrloKit.font("rounded", 12.2, weight), width, 0.78)
                anchors.centerIn: parent
                width: Math.max(0, parent.width - 12)
                horizontalAlignment: Text.AlignHCenter
                text: segment.modelData.title
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                font: OrloKit.font("rounded", 12.2 * fit, weight)
                color: OrloSelectorStyle.segmentLabelColor(root.palette, segment.selected, root.accentTinted)
            }

            OrloPressable {
                name: segment.modelData.title
                role: Accessible.RadioButton
                checkable: true
                checked: segment.selected
                onActivated: selection.tap(segment.modelData.id)
            }
        }
    }
}
