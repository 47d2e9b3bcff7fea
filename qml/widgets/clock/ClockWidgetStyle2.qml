import QtQuick

// Analogue clock style 2.
AnalogueClock {
    face: 2
}
