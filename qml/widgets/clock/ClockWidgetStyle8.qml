import QtQuick

// Analogue clock style 8.
AnalogueClock {
    face: 8
}
