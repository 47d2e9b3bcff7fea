import QtQuick

// Analogue clock style 9.
AnalogueClock {
    face: 9
}
