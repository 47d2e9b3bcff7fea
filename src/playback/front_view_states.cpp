#include "playback/front_view_states.h"

#include <algorithm>
#include <cmath>

#include "base/settings/settings.h"

namespace oblanto {

FrontViewStates::FrontViewStates(QObject* parent) : QObject(parent), infobarVisible_(settings::infobar.get()) {}

void FrontViewStates::setInfobarVisible(bool visible) {
  if (visible == infobarVisible_) return;
  infobarVisible_ = visible;
  settings::infobar.set(visible);
  emit infobarVisibleChanged();
}

void FrontViewStates::setIdentification(std::optional<std::int64_t> number) {
  if (number == identification_) return;
  identification_ = number;
  emit identificationChanged();
}

void FrontViewStates::setDownloadProgress(double progress) {
  // std::clamp passes NaN through, and a NaN never compares equal, so it would be stored and
  // announced on every call; a reading that is no number keeps the last one.
  if (std::isnan(progress)) return;
  progress = std::clamp(progress, 0.0, 1.0);
  if (progress == downloadProgress_) return;
  downloadProgress_ = progress;
  emit downloadProgressChanged();
}

}  // namespace oblanto
