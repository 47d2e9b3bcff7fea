/*
 * Keeps the selected screen's address and signals only when it differs from the one held.
 */
#include "components/selected_flingo_screen.h"

#include <QVariantMap>

namespace oblanto {

void SelectedFlingoScreen::setScreen(std::optional<std::string> ip) {
  if (ip == ip_) return;
  ip_ = std::move(ip);
  emit screenChanged();
}

QVariant SelectedFlingoScreen::screen() const {
  // A variant holding nullptr reaches QML as null; an empty QVariant would arrive as undefined.
  if (!ip_) return QVariant::fromValue(nullptr);
  return QVariantMap{{QStringLiteral("ip"), QString::fromStdString(*ip_)}};
}

}  // namespace oblanto
