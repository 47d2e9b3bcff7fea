#pragma once

#include <QString>

namespace oblanto {

// The player's icon font, family "Tarvish" (icon_font/README.md): made available to every view
// of the program. Once is enough; later calls do nothing but wait for a load still running. False
// when the font could not be loaded.
bool loadIconFont();

// Begins loadIconFont() on a thread of its own, for a program that has other work before its
// first view: the first font loaded reads the system's font configuration and lists its fonts,
// which the program need not wait for meanwhile. After the application object; loadIconFont()
// waits for it.
void startLoadingIconFont();

inline const QString kIconFontFamily = QStringLiteral("Tarvish");

}  // namespace oblanto
