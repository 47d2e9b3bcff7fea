/*
 * Holds one alert at a time: present replaces texts and callback even while an alert shows, and
 * the earlier callback is then dropped without running.
 */
#include "groups/remote/alert_controller.h"

namespace oblanto {

void AlertController::present(std::optional<QString> title, std::optional<QString> message,
                              std::optional<QString> buttonText, std::function<void()> buttonCallback) {
  title_ = std::move(title);
  message_ = std::move(message);
  buttonText_ = std::move(buttonText);
  buttonCallback_ = std::move(buttonCallback);
  flingoAlert_ = true;
  emit changed();
}

// Only the flag changes; texts and callback stay until the next present or pressed.
void AlertController::dismiss() {
  if (!flingoAlert_) return;
  flingoAlert_ = false;
  emit changed();
}

void AlertController::pressed(bool defaultButton) {
  // Moved to a local because present, called from the callback, assigns this member.
  auto callback = std::move(buttonCallback_);
  buttonCallback_ = nullptr;
  title_.reset();
  message_.reset();
  buttonText_.reset();
  flingoAlert_ = false;
  emit changed();
  // Last: the callback may present the next alert.
  if (defaultButton && callback) callback();
}

}  // namespace oblanto
