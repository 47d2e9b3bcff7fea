import QtQuick
import Oblanto.ComponentModels
import Oblanto.WidgetModels

// Steps through the ticker's items while it is shown (the container's timer moves the index) and
// changes cards with the content's animation; with the news style the date and time lie over the
// card. Moving cards never show outside the component.
Item {
    id: ticker
    required property TickerViewModel model
    // The model may go with its slide before this view does.
    readonly property TickerContainer container: model ? model.container : null
    // The container stepped for this view, told when the view goes.
    property TickerContainer cycled: null
    property TickerCard shown: null
    anchors.fill: parent
    clip: true

    function showCard(animated) {
        if (!ticker.model) return
        const change = ticker.model.cardChange
        const old = ticker.shown
        const card = cardComponent.createObject(cards, {
            "model": ticker.model,
            "entry": ticker.container.item(ticker.container.index),
            "change": change
        }) as TickerCard
        ticker.shown = card
        if (old) old.leave(animated)
        if (card) card.enter(animated)
    }

    Item {
        id: cards
        objectName: "tickerCards"
        anchors.fill: parent
    }

    Component {
        id: cardComponent
        TickerCard {}
    }

    Connections {
        target: ticker.container
        function onIndexChanged() { ticker.showCard(true) }
        function onFeedItemsChanged() { ticker.showCard(false) }
    }

    Loader {
        anchors.fill: parent
        z: 1
        active: ticker.model !== null && ticker.model.brenwick
        sourceComponent: dateLine
    }
    // qmllint disable unqualified
    Component {
        id: dateLine
        DateAndTime { component: ticker.model }
    }
    // qmllint enable unqualified

    Component.onCompleted: {
        showCard(false)
        cycled = container
        if (cycled) cycled.startCycling()
    }
    Component.onDestruction: if (cycled) cycled.stopCycling()
}
