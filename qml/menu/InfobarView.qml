import QtQuick
import Qt5Compat.GraphicalEffects
import Oblanto.Components
import Oblanto.MenuModels

// The info bar: two rounded bars along the top and the bottom edge of the area it is given. The
// top one tells the serial number, the computer name, the volume, the sync figures, the
// resolution, the network and the address and a clock; the bottom one the download progress as a
// fill from the leading edge, the sync role, the playing names and the playback state. Nothing in
// it reacts to input.
Item {
    id: root
    required property InfobarViewModel model
    // What lies behind the bars: blurred into their material where the renderer has shaders; black
    // at 0.75 without them.
    property Item backdrop: null
    readonly property bool material: backdrop !== null && GraphicsInfo.api !== GraphicsInfo.Software
    readonly property real s1: Math.max(1, model.textSize)

    Binding {
        target: root.model
        property: "areaWidth"
        value: root.width
    }
    Binding {
        target: root.model
        property: "areaHeight"
        value: root.height
    }

    // The parts of both bars, sized by the bar's model; they read it through the root's id.
    // qmllint disable unqualified
    component BarBackground: Item {
        id: background
        anchors.fill: parent
        Rectangle {
            anchors.fill: parent
            visible: !root.material
            radius: root.model.cornerRadius
            color: Qt.rgba(0, 0, 0, 0.75)
        }
        Item {
            anchors.fill: parent
            visible: root.material
            layer.enabled: root.material
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: background.width
                    height: background.height
                    radius: root.model.cornerRadius
                }
            }
            Blur {
                anchors.fill: parent
                style: "dark"
                backdrop: root.material ? root.backdrop : null
                sourceRect: root.material ? background.mapToItem(root.backdrop, 0, 0, background.width, background.height)
                                          : Qt.rect(0, 0, 0, 0)
            }
        }
    }
    component Gap: Item {
        property real size: 0
        width: size
        height: 1
    }
    component BarText: PlainText {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: "white"
        font.pixelSize: root.s1
    }
    component BarGlyph: PlainText {
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        color: "white"
        font.family: "Tarvish"
        font.pixelSize: root.s1
    }
    // A disc with a gradient from white at its top trailing corner to gray at its bottom leading
    // one, and its glyph in the badges' gray.
    component Badge: Item {
        id: badge
        property string glyph
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        width: root.model.badgeSize
        height: root.model.badgeSize
        // The gradient runs along the square's diagonal; a disc turned by 45 degrees draws it with
        // a plain vertical gradient, over the part of the diagonal the disc covers.
        Rectangle {
            id: disc
            anchors.fill: parent
            rotation: 45
            radius: width / 2
            // How far the disc reaches along the diagonal each way from the middle, in parts of it.
            readonly property real reach: 0.5 / Math.SQRT2
            gradient: Gradient {
                GradientStop {
                    position: 0
                    color: Qt.tint("white", Qt.rgba(0.5, 0.5, 0.5, 0.5 - disc.reach))
                }
                GradientStop {
                    position: 1
                    color: Qt.tint("white", Qt.rgba(0.5, 0.5, 0.5, 0.5 + disc.reach))
                }
            }
        }
        PlainText {
            anchors.centerIn: parent
            visible: badge.glyph !== ""
            text: badge.glyph
            font.family: "Tarvish"
            font.pixelSize: root.s1
            color: "#606162"
        }
    }
    // A sync figure with its glyph: the glyph at the leading edge and the figure at the trailing one.
    component ValueBox: Item {
        id: box
        property string glyph
        property string figure
        property color glyphColour: "white"
        property color figureColour: "white"
        width: root.model.valueBoxWidth
        height: root.model.barHeight
        BarGlyph {
            anchors.left: parent.left
            text: box.glyph
            color: box.glyphColour
        }
        BarText {
            objectName: "figure"
            anchors.right: parent.right
            text: box.figure
            color: box.figureColour
        }
    }
    // qmllint enable unqualified

    readonly property color syncColour: model.syncMaster ? "gray" : "white"
    function qualityColour(name) {
        if (name === "green") return "#34c759"
        if (name === "orange") return "#ff9500"
        if (name === "red") return "#ff3b30"
        return root.syncColour
    }

    Item {
        id: topBar
        objectName: "infobarTop"
        x: root.model.margin
        y: root.model.margin
        width: root.model.barWidth
        height: root.model.barHeight

        BarBackground {}
        // The serial number and the name take what the items at the right leave.
        Item {
            width: Math.max(0, topBar.width - trailing.width)
            height: topBar.height
            clip: true
            Row {
                height: topBar.height
                Gap {
                    size: root.model.wideGap
                }
                BarText {
                    objectName: "infobarSerial"
                    text: root.model.serialNumber
                }
                BarText {
                    text: qsTr(" - ")
                }
                BarText {
                    objectName: "infobarComputerName"
                    text: root.model.computerName
                }
            }
        }
        Row {
            id: trailing
            anchors.right: parent.right
            height: topBar.height
            BarGlyph {
                objectName: "infobarVolume"
                text: " " + root.model.volumeGlyph
            }
            Gap {
                visible: root.model.showSync
                size: root.model.midGap
            }
            ValueBox {
                objectName: "infobarClockDifference"
                visible: root.model.showClockDifference
                glyph: root.model.clockGlyph
                figure: root.model.clockDifference
                glyphColour: root.syncColour
                figureColour: root.syncColour
            }
            Gap {
                visible: root.model.showClockDifference
                size: root.model.midGap
            }
            ValueBox {
                objectName: "infobarSlideDifference"
                visible: root.model.showSync
                glyph: root.model.slideGlyph
                figure: root.model.slideDifference
                figureColour: root.qualityColour(root.model.slideDifferenceColour)
            }
            Gap {
                visible: root.model.showVideoDifference
                size: root.model.midGap
            }
            ValueBox {
                objectName: "infobarVideoDifference"
                visible: root.model.showVideoDifference
                glyph: root.model.videoGlyph
                figure: root.model.videoDifference
                glyphColour: root.syncColour
                figureColour: root.qualityColour(root.model.videoDifferenceColour)
            }
            Gap {
                size: root.model.wideGap
            }
            BarGlyph {
                visible: root.model.showResolutionAndNetwork
                text: root.model.displayGlyph + " "
            }
            BarText {
                objectName: "infobarResolution"
                visible: root.model.showResolutionAndNetwork
                text: root.model.resolution
            }
            Gap {
                visible: root.model.showResolutionAndNetwork
                size: root.model.wideGap
            }
            BarGlyph {
                objectName: "infobarNetwork"
                visible: root.model.showResolutionAndNetwork
                text: root.model.networkGlyph
            }
            Gap {
                visible: root.model.showResolutionAndNetwork
                size: root.model.narrowGap
            }
            BarText {
                objectName: "infobarAddress"
                visible: root.model.showResolutionAndNetwork
                text: root.model.ipAddress
            }
            Gap {
                size: root.model.wideGap
            }
            BarText {
                objectName: "infobarClock"
                width: root.model.clockWidth
                horizontalAlignment: Text.AlignLeft
                text: root.model.clockText
            }
            Gap {
                size: root.model.narrowGap
            }
            Badge {
                objectName: "infobarClockBadge"
                glyph: root.model.clockGlyph
            }
            Gap {
                size: root.model.badgeGap
            }
        }
    }

    Item {
        id: bottomBar
        objectName: "infobarBottom"
        x: root.model.margin
        y: root.height - root.model.margin - root.model.barHeight
        width: root.model.barWidth
        height: root.model.barHeight

        BarBackground {}
        // The download progress grows from the leading edge, clipped to the bar's rounded end.
        Item {
            objectName: "infobarDownloadFill"
            visible: root.model.downloadFill > 0
            width: root.model.downloadFill * bottomBar.width
            height: bottomBar.height
            clip: true
            Rectangle {
                width: bottomBar.width
                height: bottomBar.height
                radius: root.model.cornerRadius
                color: Qt.rgba(1, 1, 1, 0.5)
            }
        }
        Row {
            id: bottomLeading
            height: bottomBar.height
            Gap {
                size: root.model.badgeGap
            }
            Badge {
                objectName: "infobarRoleBadge"
                visible: root.model.showSync
                glyph: root.model.roleGlyph
            }
        }
        // The names centred between the badges.
        Item {
            x: bottomLeading.width
            width: Math.max(0, bottomBar.width - bottomLeading.width - bottomTrailing.width)
            height: bottomBar.height
            clip: true
            PlainText {
                objectName: "infobarNames"
                anchors.centerIn: parent
                color: "white"
                font.pixelSize: root.s1
                text: root.model.namesLine
            }
        }
        Row {
            id: bottomTrailing
            anchors.right: parent.right
            height: bottomBar.height
            Badge {
                objectName: "infobarPlaybackBadge"
                PlaybackIcon {
                    objectName: "infobarPlaybackIcon"
                    anchors.centerIn: parent
                    playerState: root.model.playerState
                    glyph: root.model.playbackGlyph
                    pulses: root.model.playbackPulses
                    fontSize: root.s1
                }
            }
            Gap {
                size: root.model.badgeGap
            }
        }
    }
}
