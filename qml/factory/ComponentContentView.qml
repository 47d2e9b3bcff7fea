import QtQuick
import Qt5Compat.GraphicalEffects
import Oblanto.ComponentModels
import Oblanto.Input
import Oblanto.MediaModels
import Oblanto.WidgetModels
import Oblanto.Components
import Oblanto.Media
import Oblanto.Widgets
import Oblanto.ProgrammaticModels
import Oblanto.Programmatic
import Oblanto.Menu
import Oblanto.MenuModels
import Oblanto.Ads
import Oblanto.AdModels

// Places one component by its position (fractions of the slide), fades it in and out, and draws
// the effects of its content element: background, border, corner radius, rotation about the
// centre, mirroring (the effect's and the remote command's), drop and inner shadow, blur, crop, a
// translucent backdrop and the hero picture. Effect lengths are design pixels, scaled with the
// slide. The component's own opacity ("alphablending") is the model's `opacity`.
Item {
    id: view
    required property ComponentViewModel componentModel
    property real slideWidth: 0
    property real slideHeight: 0
    // What lies behind the components, for the "translucent" effect to blur.
    property Item backdrop: null
    // Set when the slide is replaced: the component leaves with its slide, as it is drawn now.
    property bool frozen: false
    // Held by a component that prepares its first picture; the slide enters when none is.
    property EntryGate entryGate: null
    // Built ahead with its slide, which waits unseen for its change (see PlayerTimeline): a view
    // that only draws is drawn there whole, so that its pictures reach the graphics memory and its
    // texts their glyphs before the change rather than in its first frames. It is not on screen.
    property bool staged: false
    readonly property bool drawnAhead: staged && live && view.drawsOnly(componentModel.componentKind)
    // The model goes away with its slide, possibly before this view does.
    readonly property bool live: componentModel !== null
    readonly property real unit: slideWidth / Math.max(1, fx.designWidth)

    x: live ? componentModel.x * slideWidth : 0
    y: live ? componentModel.y * slideHeight : 0
    // A thrown draggable component glides to where the flick carries it.
    Behavior on x { enabled: touch.draggable.throwing; NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
    Behavior on y { enabled: touch.draggable.throwing; NumberAnimation { duration: 500; easing.type: Easing.OutCubic } }
    // Where the component lies on the slide, for what touch and clicks land on (zoomed about its
    // centre, shifted by a running drag).
    readonly property real shownZoom: live ? componentModel.zoom : 1
    readonly property rect shape: Qt.rect(x + width * (1 - shownZoom) / 2 + touch.draggable.offsetX,
                                          y + height * (1 - shownZoom) / 2 + touch.draggable.offsetY,
                                          width * shownZoom, height * shownZoom)
    onShapeChanged: if (live) componentModel.handOver.setCurrentShape(shape.x, shape.y, shape.width, shape.height)
    z: live ? componentModel.z : 0
    width: live ? componentModel.width * slideWidth : 0
    height: live ? componentModel.height * slideHeight : 0
    // Set by the fade when the model shows or hides the component (fadeTo).
    property real shownOpacity: 0
    opacity: drawnAhead ? 1 : shownOpacity
    visible: opacity > 0
    // On screen, for the viewer: not while its slide waits to come on.
    readonly property bool seen: visible && !staged
    onLiveChanged: if (!live) { fade.stop(); shownOpacity = 0 }
    NumberAnimation {
        id: fade
        target: view
        property: "shownOpacity"
    }
    function drawsOnly(kind) {
        return kind === "image" || kind === "text" || kind === "htmltext" || kind === "qrcode" || kind === "line"
               || kind === "clock" || kind === "video"
    }
    // The fade's length is read when the change comes: the model changes it with its visibility.
    // A component that moves in shows at once and one that moves out goes when its motion ends:
    // a fade would only blur the motion.
    function fadeTo(shown) {
        fade.stop()
        const to = shown ? 1 : 0
        if (!shown && motion(leaveKind)) return
        const ms = motion(shown ? enterKind : leaveKind) ? 0 : view.componentModel.fadeDuration * 1000
        if (ms > 0 && view.shownOpacity !== to) {
            fade.from = view.shownOpacity
            fade.to = to
            fade.duration = ms
            fade.start()
        } else {
            view.shownOpacity = to
        }
    }

    ComponentEffects {
        id: fx
        component: view.componentModel
    }
    // On screen while shown; its leaving writes the proof-of-play row.
    ComponentAppearance {
        id: appearance
        component: view.componentModel
    }
    onSeenChanged: seen ? appearance.appeared() : appearance.disappeared()

    // Coming and going: besides the fade, a move from or to the slide's edge, a zoom or a flip
    // about the centre, or a wipe, by the element's in- and out-transition.
    readonly property transitionLook inT: fx.transitionIn
    readonly property transitionLook outT: fx.transitionOut
    readonly property string enterKind: inT.motion
    readonly property string leaveKind: outT.motion
    property real enterProgress: 1
    property real leaveProgress: 0
    readonly property point inEdge: inT.edge
    readonly property point outEdge: outT.edge
    // A component with sound fades it in as its in-transition starts.
    function fadeInSound() {
        const sound = view.componentModel as VolumeViewModel
        if (sound) sound.fadeInOnAppear(sound.fadeDuration)
    }
    function motion(kind) {
        return kind === "move" || kind === "zoom" || kind === "flip" || kind === "flingo" || kind === "wipe"
    }
    function follow() {
        if (!view.live || view.frozen) return
        if (view.componentModel.visible) {
            view.fadeInSound()
            leaveMotion.stop()
            view.leaveProgress = 0
            if (view.motion(view.enterKind)) {
                view.enterProgress = 0
                enterMotion.restart()
            }
        } else {
            enterMotion.stop()
            view.enterProgress = 1
            if (view.motion(view.leaveKind)) leaveMotion.restart()
        }
        view.fadeTo(view.componentModel.visible)
    }
    Connections {
        target: view.componentModel
        // A slide that is replaced stops its components before its view hears of the change:
        // a hide is followed once the turn is over, when a leaving slide has frozen this view.
        function onVisibleChanged() {
            if (view.componentModel.visible) {
                view.follow()
            } else {
                // Qt 6.4's qmllint takes Qt.callLater for a property that may not be a method.
                // qmllint disable
                Qt.callLater(view.follow)
                // qmllint enable
            }
        }
    }
    NumberAnimation {
        id: enterMotion
        target: view
        property: "enterProgress"
        from: 0
        to: 1
        duration: view.inT.duration * 1000
        easing.type: view.inT.easing
    }
    NumberAnimation {
        id: leaveMotion
        target: view
        property: "leaveProgress"
        from: 0
        to: 1
        duration: view.outT.duration * 1000
        easing.type: view.outT.easing
        onFinished: if (view.live && !view.componentModel.visible && !view.frozen) view.shownOpacity = 0
    }
    Component.onCompleted: {
        shownOpacity = live && componentModel.visible ? 1 : 0
        if (!seen) return
        appearance.appeared()
        fadeInSound()
    }

    transform: [
        Scale {
            origin.x: view.width / 2
            origin.y: view.height / 2
            xScale: fx.mirrorX ? -1 : 1
            yScale: fx.mirrorY ? -1 : 1
        },
        // Touch: the zoom and turn of the placement.
        Scale {
            origin.x: view.width / 2
            origin.y: view.height / 2
            xScale: view.shownZoom
            yScale: view.shownZoom
        },
        Rotation {
            origin.x: view.width / 2
            origin.y: view.height / 2
            angle: view.live ? view.componentModel.rotation * 180 / Math.PI : 0
        },
        // The mirror of the remote "mirror" command (0 is not mirrored), on top of the effect's,
        // turned over in the default animation. Its factors turn the layer about an axis, as the
        // remote's tile turns: x about the horizontal axis (upside down), y about the vertical one
        // (left to right). So a handle dragged across the opposite edge flips the layer the way it
        // crossed, and an arrow's head lies where its stroke ended.
        Scale {
            origin.x: view.width / 2
            origin.y: view.height / 2
            xScale: view.live && view.componentModel.mirrorY !== 0 ? -1 : 1
            yScale: view.live && view.componentModel.mirrorX !== 0 ? -1 : 1
            Behavior on xScale { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
            Behavior on yScale { NumberAnimation { duration: 350; easing.type: Easing.InOutQuad } }
        },
        Rotation {
            origin.x: view.width / 2
            origin.y: view.height / 2
            axis { x: 1; y: 0; z: 0 }
            angle: fx.rotationX
        },
        Rotation {
            origin.x: view.width / 2
            origin.y: view.height / 2
            axis { x: 0; y: 1; z: 0 }
            angle: fx.rotationY
        },
        Rotation {
            origin.x: view.width / 2
            origin.y: view.height / 2
            angle: fx.rotationZ
        },
        Scale {
            origin.x: view.width / 2
            origin.y: view.height / 2
            readonly property real entering: view.enterKind === "zoom" || view.enterKind === "flingo"
                                             ? Math.max(0.01, view.enterProgress) : 1
            readonly property real leaving: view.leaveKind === "zoom" || view.leaveKind === "flingo"
                                            ? Math.max(0.01, 1 - view.leaveProgress) : 1
            xScale: entering * leaving
            yScale: entering * leaving
        },
        Rotation {
            origin.x: view.width / 2
            origin.y: view.height / 2
            axis { x: 0; y: 1; z: 0 }
            angle: (view.enterKind === "flip" ? -90 * (1 - view.enterProgress) : 0)
                   + (view.leaveKind === "flip" ? 90 * view.leaveProgress : 0)
        },
        Translate {
            x: ((view.enterKind === "move" ? (1 - view.enterProgress) * view.inEdge.x : 0)
                + (view.leaveKind === "move" ? view.leaveProgress * view.outEdge.x : 0)) * view.slideWidth
            y: ((view.enterKind === "move" ? (1 - view.enterProgress) * view.inEdge.y : 0)
                + (view.leaveKind === "move" ? view.leaveProgress * view.outEdge.y : 0)) * view.slideHeight
        },
        // The offset of a running drag.
        Translate {
            x: touch.draggable.offsetX
            y: touch.draggable.offsetY
        }
    ]

    // A wipe reveals the component from the left and hides it towards the right.
    WipeClip {
        entering: view.enterKind === "wipe"
        leaving: view.leaveKind === "wipe"
        enterProgress: view.enterProgress
        leaveProgress: view.leaveProgress
        fullWidth: view.width
        height: view.height

        // Made only for a component with a shadow: a shadow's blur, made first, asks the graphics
        // driver for its limits in a context of its own, which no slide without one should wait for.
        Loader {
            anchors.fill: blurHost
            active: fx.hasShadow
            z: -1
            // qmllint disable unqualified
            sourceComponent: DropShadow {
                source: blurHost
                transparentBorder: true
                color: fx.shadowColor !== "" ? fx.shadowColor : "black"
                radius: fx.shadowBlur * view.unit
                samples: Math.min(64, 1 + 2 * Math.ceil(radius))
                horizontalOffset: fx.shadowOffsetX * view.unit
                verticalOffset: fx.shadowOffsetY * view.unit
            }
            // qmllint enable unqualified
        }

        // "translucent": a light blur of the slide behind the component's frame, made only for a
        // component that has it: a blur made for every component, shown or not, was built with
        // each of them, on the way to each slide's first frame.
        Loader {
            anchors.fill: parent
            active: fx.translucent && view.backdrop !== null
            // qmllint disable unqualified
            sourceComponent: Item {
                ShaderEffectSource {
                    id: behind
                    anchors.fill: parent
                    visible: false
                    sourceItem: view.backdrop
                    sourceRect: Qt.rect(view.x, view.y, view.width, view.height)
                }
                FastBlur {
                    anchors.fill: parent
                    source: behind
                    radius: 32
                }
                Rectangle {
                    anchors.fill: parent
                    color: "white"
                    opacity: 0.3
                }
            }
            // qmllint enable unqualified
        }

        // "hero": the slide's hero picture, blurred and lightened, behind the component.
        SlideBackgroundPicture {
            anchors.fill: parent
            source: fx.heroImage
            style: "herolight"
        }

        // With "crop", only the crop rectangle of the content shows, at the component's corner.
        Item {
            id: blurHost
            width: fx.hasCrop ? fx.cropWidth * view.unit : parent.width
            height: fx.hasCrop ? fx.cropHeight * view.unit : parent.height
            clip: fx.hasCrop
            // The component's own opacity, animated when the model asks for it (drag reset).
            opacity: view.live ? view.componentModel.opacity : 1
            Behavior on opacity {
                enabled: view.live && view.componentModel.opacityDuration > 0
                NumberAnimation { duration: view.live ? view.componentModel.opacityDuration * 1000 : 0 }
            }
            layer.enabled: fx.blur > 0
            // The layer effects and the kind views are components of their own. Qt 6.4's qmllint
            // sees no ids across that boundary unless the file is "pragma ComponentBehavior:
            // Bound", and a Loader of 6.4 cannot make a bound component.
            // qmllint disable unqualified
            layer.effect: FastBlur { radius: fx.blur * view.unit }
            // qmllint enable unqualified

            Item {
                id: body
                objectName: "componentBody"
                x: fx.hasCrop ? -fx.cropX * view.unit : 0
                y: fx.hasCrop ? -fx.cropY * view.unit : 0
                width: fx.hasCrop ? fx.renderWidth * view.unit : parent.width
                height: fx.hasCrop ? fx.renderHeight * view.unit : parent.height
                layer.enabled: fx.cornerRadius > 0
                // qmllint disable unqualified
                layer.effect: OpacityMask {
                    maskSource: Rectangle {
                        width: body.width
                        height: body.height
                        radius: fx.cornerRadius * view.unit
                    }
                }
                // qmllint enable unqualified

                Rectangle {
                    anchors.fill: parent
                    visible: fx.backgroundColor !== ""
                    color: fx.backgroundColor !== "" ? fx.backgroundColor : "transparent"
                }

                Loader {
                    id: kindView
                    objectName: "kindView"
                    anchors.fill: parent
                    readonly property string address: view.live ? view.kindAddress() : ""
                    property string loadedAddress: ""
                    onAddressChanged: view.loadKind()
                    Component.onCompleted: view.loadKind()
                }

                Rectangle {
                    anchors.fill: parent
                    visible: fx.borderWidth > 0
                    color: "transparent"
                    radius: fx.cornerRadius * view.unit
                    border.width: fx.borderWidth * view.unit
                    border.color: fx.borderColor !== "" ? fx.borderColor : "black"
                }
            }

            // Made only for a component with one, as the drop shadow.
            Loader {
                anchors.fill: body
                active: fx.hasInnerShadow
                // qmllint disable unqualified
                sourceComponent: InnerShadow {
                    source: body
                    color: fx.innerShadowColor !== "" ? fx.innerShadowColor : "black"
                    radius: fx.innerShadowBlur * view.unit
                    samples: Math.min(64, 1 + 2 * Math.ceil(radius))
                    horizontalOffset: fx.innerShadowOffsetX * view.unit
                    verticalOffset: fx.innerShadowOffsetY * view.unit
                }
                // qmllint enable unqualified
            }
        }
    }

    // As a container: what another player handed to the component fills it, fading in over 1 s
    // on the ease-out curve (0, 0, 0.58, 1) and out over 0.2 s at an even pace.
    Item {
        id: container
        objectName: "flingoContainer"
        anchors.fill: parent
        readonly property ComponentViewModel handed: view.live ? view.componentModel.handOver.flingoViewModel : null
        opacity: 0
        visible: opacity > 0
        onHandedChanged: {
            containerFade.stop()
            if (handed !== null) {
                handedView.setSource("ComponentContentView.qml", {
                    "componentModel": handed, "slideWidth": Qt.binding(() => container.width),
                    "slideHeight": Qt.binding(() => container.height)
                })
                containerFade.to = 1
                containerFade.duration = 1000
                containerFade.easing.type = Easing.BezierSpline
                containerFade.easing.bezierCurve = [0, 0, 0.58, 1, 1, 1]
            } else {
                containerFade.to = 0
                containerFade.duration = 200
                containerFade.easing.type = Easing.Linear
            }
            containerFade.start()
        }
        NumberAnimation {
            id: containerFade
            target: container
            property: "opacity"
            onFinished: if (container.handed === null) handedView.source = ""
        }
        Loader {
            id: handedView
            anchors.fill: parent
        }
    }

    // Any tap on the component restarts the touch timeout, beside whatever else takes it: a handler
    // of the component's own item sees a press after the items and handlers over it, and only
    // watches (its passive grab leaves the press to them). One on an item of its own over the
    // content would leave the press marked taken once it had it, and the items under it, such as
    // the cards of a menu, would never get it.
    TapHandler {
        objectName: "touchTimeoutTap"
        onTapped: if (view.live) view.componentModel.tapped()
    }

    // Dragging, pinching and tapping a draggable component; the element's listener gestures.
    DraggableHandlers {
        id: touch
        anchors.fill: parent
        component: view.componentModel
        areaWidth: view.slideWidth
        areaHeight: view.slideHeight
    }
    ListenerGestureSet {
        anchors.fill: parent
        componentModel: view.componentModel
        shown: view.seen
    }

    // The view of the component's kind, by its file: a kind's view and what it imports (video
    // and sound the multimedia libraries, a page the web engine) load when the first component of
    // that kind is made, not with this view, so that a slide pays for the kinds it shows.
    function kindAddress() {
        const m = view.componentModel
        const kind = m.componentKind
        const file = kind === "image" ? "Media/image/ImageComponentView"
                   : kind === "text" ? "Widgets/text/TextComponentView"
                   : kind === "htmltext" ? "Widgets/text/HtmlTextComponentView"
                   : kind === "video" ? "Media/video/VideoComponentView"
                   : kind === "stream" ? "Media/stream/StreamComponentView"
                   : kind === "audio" ? "Media/audio/AudioComponentView"
                   : (m as AudioFolderViewModel) !== null ? "Media/audio/AudioFolderComponentView"
                   : (m as AudioStreamViewModel) !== null ? "Media/audio/AudioStreamComponentView"
                   : kind === "clock" ? "Widgets/clock/ClockWidgetComponentView"
                   : kind === "ticker" ? "Widgets/ticker/TickerComponentView"
                   : kind === "weather" ? "Widgets/weather/WeatherWidgetComponentView"
                   : (m as CalendarWidgetViewModel) !== null ? "Widgets/calendar/CalendarWidgetComponentView"
                   : kind === "qrcode" ? "Widgets/qr/QRCodeComponentView"
                   : kind === "line" ? "Widgets/line/LineComponentView"
                   : kind === "document" ? "Media/pdf/PDFComponentView"
                   : kind === "slider" ? "Media/slider/SliderComponentView"
                   : kind === "website" ? "Media/web/WebsiteComponentView"
                   : kind === "dynamic" ? "Media/dynamic/DynamicComponentView"
                   : kind === "camera" ? "Media/camera/CameraComponentView"
                   : kind === "playlist" ? "Media/playlist/PlaylistComponentView"
                   : kind === "vast" ? "Programmatic/VastComponentView"
                   : kind === "admanager" ? "Ads/AdManagerComponentView"
                   : kind === "viooh" ? "Programmatic/VioohComponentView"
                   : kind === "iconview" ? "Menu/IconViewComponentView"
                   : kind === "menubar" ? "Menu/MenuBarComponentView"
                   : kind === "listview" ? "Menu/ListViewComponentView"
                   : kind === "keyboard" ? "Widgets/keyboard/KeyboardComponentView"
                   : kind === "screenscanner" ? "Widgets/scanner/ScreenScannerComponentView" : ""
        return file !== "" ? "qrc:/Oblanto/" + file + ".qml" : ""
    }
    // What each kind's view takes beside its model, bound as the view's own properties.
    function loadKind() {
        const address = kindView.address
        if (address === kindView.loadedAddress) return
        kindView.loadedAddress = address
        if (address === "") {
            kindView.source = ""
            return
        }
        const kind = view.componentModel.componentKind
        const properties = {"model": Qt.binding(() => view.componentModel)}
        if (kind === "video") {
            properties.gate = Qt.binding(() => view.entryGate)
            properties.staged = view.staged
        }
        if (address.indexOf("/audio/") >= 0) {
            properties.backdrop = Qt.binding(() => view.backdrop)
            properties.backdropRect = Qt.binding(() => Qt.rect(view.x, view.y, view.width, view.height))
        }
        if (kind === "iconview" || kind === "listview") properties.backdrop = Qt.binding(() => view.backdrop)
        if (kind === "screenscanner") properties.shown = Qt.binding(() => view.seen)
        kindView.setSource(address, properties)
    }
}
