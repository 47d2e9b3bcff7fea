import QtQuick
import QtWebEngine
import QtWebChannel
import Qt5Compat.GraphicalEffects
import Oblanto.ComponentModels
import Oblanto.MediaModels

// One page of a web component, or its pop-up: the engine's view with the player's settings, its
// signals handed to the component's delegate (which decides), and, while a pop-up is open, that
// pop-up's two close buttons. Made by the component's model, never by a view.
TouchWebView {
    id: root
    required property WebViewDelegate delegate
    required property WebEngineProfile profile
    view: web

    // Runs a script in the page; the answer comes back through scriptAnswered.
    function evaluate(script, token) {
        web.runJavaScript(script, function (result) { root.scriptAnswered(token, result) })
    }

    WebChannel {
        id: channel
        Component.onCompleted: channel.registerObjects({ "oblanto": root.bridge })
    }

    WebEngineView {
        id: web
        anchors.fill: parent
        profile: root.profile
        backgroundColor: "transparent"
        webChannel: channel
        settings.javascriptCanOpenWindows: true
        settings.playbackRequiresUserGesture: false
        settings.localContentCanAccessFileUrls: false
        settings.localContentCanAccessRemoteUrls: false

        onNavigationRequested: function (request) {
            const redirect = request.navigationType === WebEngineNavigationRequest.RedirectNavigation
            if (!root.delegate || !root.delegate.allowNavigation(root, request.url, request.isMainFrame, redirect))
                request.reject()
        }
        onLoadingChanged: function (info) {
            if (root.delegate)
                root.delegate.loadingChanged(root, info.status, info.errorCode, info.errorDomain, info.errorString, info.url)
        }
        onNewWindowRequested: function (request) {
            const child = root.delegate ? root.delegate.popupFor(root, request.requestedUrl) : null
            if (child && child.view) request.openIn(child.view)
        }
        onWindowCloseRequested: if (root.delegate) root.delegate.pageClosed(root)
        onAuthenticationDialogRequested: function (request) {
            request.accepted = true
            const proxy = request.type === AuthenticationDialogRequest.AuthenticationTypeProxy
            const credentials = root.delegate ? root.delegate.credentialsFor(request.url, proxy) : []
            if (credentials.length === 2) request.dialogAccept(credentials[0], credentials[1])
            else request.dialogReject()
        }
        // Dialogs are answered at once and never shown; leaving a page is always allowed.
        onJavaScriptDialogRequested: function (request) {
            request.accepted = true
            if (request.type === JavaScriptDialogRequest.DialogTypeBeforeUnload) request.dialogAccept()
            else request.dialogReject()
            if (root.delegate) root.delegate.javaScriptDialogAnswered(root, request.message)
        }
        onFileDialogRequested: function (request) {
            request.accepted = true
            request.dialogReject()
        }
        onColorDialogRequested: function (request) {
            request.accepted = true
            request.dialogReject()
        }
        onContextMenuRequested: function (request) { request.accepted = true }
        onCertificateError: function (error) {
            error.rejectCertificate()
            if (root.delegate) root.delegate.certificateRejected(error.url, error.description)
        }
        onFeaturePermissionRequested: function (securityOrigin, feature) {
            web.grantFeaturePermission(securityOrigin, feature, false)
        }
        onRenderProcessTerminated: if (root.delegate) root.delegate.renderProcessTerminated(root)
        onPdfPrintingFinished: function (filePath, success) {
            if (root.delegate) root.delegate.pdfPrinted(filePath, success)
        }
    }

    // The frame of a page shown as a pop-up.
    Rectangle {
        anchors.fill: parent
        z: 4
        visible: root.isPopup
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.8)
    }

    component CloseButton: Item {
        id: button
        required property rect place
        signal clicked()
        x: place.x
        y: place.y
        width: place.width
        height: place.height
        z: 3
        Text {
            id: glyph
            anchors.centerIn: parent
            text: "\uE225"
            font.family: "Tarvish"
            font.pixelSize: button.height * 0.65
            color: "white"
            visible: false
        }
        DropShadow {
            anchors.fill: glyph
            source: glyph
            radius: 5
            samples: 11
            horizontalOffset: 5
            verticalOffset: 5
            color: "black"
        }
        MouseArea {
            anchors.fill: parent
            onClicked: button.clicked()
        }
    }
    CloseButton {
        objectName: "popupCloseTop"
        visible: root.popupOpen
        place: root.topCloseButton
        onClicked: root.closeChildView()
    }
    CloseButton {
        objectName: "popupCloseBottom"
        visible: root.popupOpen
        place: root.bottomCloseButton
        onClicked: root.closeChildView()
    }
}
