import QtQuick

// A text drawn as the characters it holds. Names, titles and words that come from content, feeds,
// guides, calendars or other players may look like markup: drawn as rich text they would restyle
// the screen and make the engine fetch the pictures they name. Every view that shows such a text
// draws it through this type; only the player's own fixed labels use a bare Text.
Text {
    textFormat: Text.PlainText
}
