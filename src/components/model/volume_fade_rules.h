#pragma once

#include <optional>
#include <string>

#include "playlist/model/content/content_type.h"

namespace oblanto {

// How long a sounding component fades in when it is shown: the appear fade when the content has a
// delay, at least the in-transition's length unless the in-transition is "noAnimation".
double fadeInDuration(const ContentType& content, double fadeDurationOnAppear);

// The URL text of a sounding component before template rendering: the hand-over URL, else
// data.url(); none without either.
std::optional<std::string> sourceURLText(const ContentType& content);

}  // namespace oblanto
