import QtQuick
import Qt5Compat.GraphicalEffects
import Oblanto.Components
import Oblanto.MediaModels
import Oblanto.MenuModels

// The strip of buttons along the top of a web page: back to the page before, the page's picture
// and its address to the selected peer screen, and close when the content allows it. Once it is
// wide enough its boxes carry their words beside the glyphs.
Item {
    id: bar
    property WebViewModel model: null
    property string back: "\uE116"
    property string screenshot: "\uE514"
    property string url: "\uE610"
    // Kept with the others; no button shows it.
    property string mirror: "\uE161"
    property string close: "\uE226"
    // The selected peer screen (an object with its ip), or null while none is selected.
    property var selectedScreen: null

    readonly property var metrics: MenuLayout.webMenuBar(width, height)
    readonly property bool handsOver: !selectedScreen || selectedScreen.ip !== ""
    readonly property color ink: "#828282"

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(1, 1, 1, 0.5)
    }
    TranslucentBackground {
        anchors.fill: parent
    }

    // A white rounded box with its soft shadow, its label and its tap.
    component BarButton: Item {
        id: button
        property string glyph
        property string word: ""
        property var metrics
        property real boxWidth: metrics.boxWidth
        property color ink
        signal tapped()
        width: boxWidth
        height: parent ? parent.height : 0
        // Behind the box; a renderer without shader effects shows the box alone.
        DropShadow {
            anchors.fill: box
            source: box
            radius: button.metrics.shadowRadius
            samples: 9
            color: Qt.rgba(0, 0, 0, 0.2)
        }
        Rectangle {
            id: box
            anchors.centerIn: parent
            width: button.boxWidth
            height: button.metrics.boxHeight
            radius: button.metrics.cornerRadius
            color: Qt.rgba(1, 1, 1, 0.9)
        }
        TouchableButtonstyle {
            anchors.centerIn: box
            pressed: tap.pressed
            Row {
                spacing: button.metrics.fontSize * 0.4
                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    text: button.glyph
                    font.family: "Tarvish"
                    font.pixelSize: Math.max(1, button.metrics.fontSize)
                    font.weight: Font.Medium
                    color: button.ink
                }
                PlainText {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: button.word !== "" && button.metrics.wide
                    text: button.word
                    font.pixelSize: Math.max(1, button.metrics.fontSize)
                    font.weight: Font.Medium
                    color: button.ink
                }
            }
        }
        MouseArea {
            id: tap
            anchors.fill: box
            onClicked: button.tapped()
        }
    }

    Row {
        id: leading
        x: bar.metrics.rowPadding
        height: bar.height
        spacing: bar.height * 0.2
        BarButton {
            objectName: "webMenuBack"
            metrics: bar.metrics
            ink: bar.ink
            glyph: bar.back
            word: qsTr("BACK")
            onTapped: if (bar.model) bar.model.goBack()
        }
        BarButton {
            objectName: "webMenuScreenshot"
            visible: bar.handsOver
            metrics: bar.metrics
            ink: bar.ink
            glyph: bar.screenshot
            word: qsTr("SCREENSHOT")
            onTapped: if (bar.model) bar.model.flingoScreenshot()
        }
        BarButton {
            objectName: "webMenuUrl"
            visible: bar.handsOver
            metrics: bar.metrics
            ink: bar.ink
            glyph: bar.url
            word: qsTr("Flingo URL")
            onTapped: if (bar.model) bar.model.flingoURL()
        }
    }

    BarButton {
        objectName: "webMenuClose"
        visible: bar.model !== null && bar.model.closable
        x: bar.width - bar.metrics.rowPadding - width
        height: bar.height
        metrics: bar.metrics
        ink: bar.ink
        boxWidth: bar.metrics.boxHeight
        glyph: bar.close
        onTapped: bar.model.close()
    }
}
