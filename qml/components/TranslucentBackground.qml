import QtQuick

// The light frosted pane behind menus and panels, and a hero picture's stand-in.
Blur {
    style: "light"
}
