import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// The component's QR code stretched over its frame; nothing when the text cannot be encoded.
QRCodeImage {
    objectName: "qrCode"
    anchors.fill: parent
}
