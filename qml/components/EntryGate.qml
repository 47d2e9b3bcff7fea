import QtQuick

// How many components of a slide still prepare their first picture: the slide enters once none
// does, so that its change shows no empty frame.
QtObject {
    property int waiting: 0
}
