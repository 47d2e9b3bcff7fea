import QtQuick

// What lies behind the frame, blurred and tinted light or dark, like a frosted pane.
Item {
    id: root
    property string style: "light"
    property Item backdrop: null
    // The frame's place in the backdrop's coordinates.
    property rect sourceRect: Qt.rect(0, 0, width, height)
    // Drawn without blending what lies below, for a pane that nothing fades and whose backdrop
    // covers it: the pane is opaque then, and what it covers is not drawn at all.
    property bool opaque: false
    readonly property color veil: style === "dark" ? Qt.rgba(0, 0, 0, 0.5) : Qt.rgba(1, 1, 1, 0.3)
    // Over a film the pane is drawn again for every frame: what lies behind is taken at a quarter
    // of the size, blurred and veiled at an eighth in one pass, and stretched back to the frame.
    // A blur at full size took several passes over the whole frame for every frame.
    readonly property int takenWidth: Math.max(1, Math.ceil(width / 4))
    readonly property int takenHeight: Math.max(1, Math.ceil(height / 4))

    ShaderEffectSource {
        id: behind
        visible: false
        sourceItem: root.visible ? root.backdrop : null
        sourceRect: root.sourceRect
        textureSize.width: root.takenWidth
        textureSize.height: root.takenHeight
        smooth: true
    }
    ShaderEffect {
        id: frosted
        width: Math.max(1, Math.ceil(root.takenWidth / 2))
        height: Math.max(1, Math.ceil(root.takenHeight / 2))
        visible: false
        readonly property Item source: behind
        readonly property size texel: Qt.size(1 / root.takenWidth, 1 / root.takenHeight)
        readonly property vector4d veil: Qt.vector4d(root.veil.r, root.veil.g, root.veil.b, root.veil.a)
        fragmentShader: "qrc:/Oblanto/Components/shaders/frosted.frag.qsb"
    }
    ShaderEffectSource {
        id: frostedLayer
        visible: false
        sourceItem: root.backdrop !== null && root.visible ? frosted : null
        smooth: true
    }
    ShaderEffect {
        anchors.fill: parent
        visible: root.backdrop !== null
        blending: !root.opaque
        readonly property Item source: frostedLayer
    }
    Rectangle {
        anchors.fill: parent
        visible: root.backdrop === null
        color: root.veil
    }
}
