import QtQuick

// Analogue clock style 3.
AnalogueClock {
    face: 3
}
