import QtQuick

// A weather symbol by its name, drawn in its own colours and sized like a glyph of the font size
// `size`; an empty or unknown name draws nothing but keeps the place.
Item {
    id: symbol
    property string name: ""
    property real size: 16
    implicitWidth: size
    implicitHeight: size

    Image {
        anchors.fill: parent
        source: symbol.name !== "" ? Qt.resolvedUrl("symbols/" + symbol.name + ".svg") : ""
        sourceSize.width: Math.max(1, Math.ceil(symbol.size))
        sourceSize.height: Math.max(1, Math.ceil(symbol.size))
        fillMode: Image.PreserveAspectFit
        smooth: true
    }
}
