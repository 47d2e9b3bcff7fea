/*
 * Works out the fade-in length and source address of a sounding component from its content.
 */
#include "components/model/volume_fade_rules.h"

#include <algorithm>

namespace oblanto {

double fadeInDuration(const ContentType& content, double fadeDurationOnAppear) {
  const float delay = content.params ? content.params->time.delay : 0.0f;
  // The delay only switches the appear fade on; its length is not added. With a delay of 2, an
  // appear fade of 1 and an in-transition of 3, the result is 3; with "noAnimation" it is 1.
  double d = delay != 0 ? std::max(0.0, fadeDurationOnAppear) : 0.0;
  const auto& in = content.transition().in;
  if (in.type && *in.type == animationType::noAnimation) return d;
  return std::max(d, static_cast<double>(in.duration.value_or(0)));
}

std::optional<std::string> sourceURLText(const ContentType& content) {
  if (content.flingoData() && content.flingoData()->url) return content.flingoData()->url;
  if (content.data && content.data->url()) return content.data->url();
  return std::nullopt;
}

}  // namespace oblanto
