#pragma once

#include <QString>

namespace oblanto {

// The player's icon font, family "Tarvish" (icon_font/README.md): made available to every view
// of the program. Once is enough; later calls do nothing. False when the font could not be loaded.
bool loadIconFont();

inline const QString kIconFontFamily = QStringLiteral("Tarvish");

}  // namespace oblanto
