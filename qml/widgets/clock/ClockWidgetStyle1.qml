import QtQuick

// Analogue clock style 1.
AnalogueClock {
    face: 1
}
