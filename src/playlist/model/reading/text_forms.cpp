#include "playlist/model/reading/text_forms.h"

#include "base/text.h"

namespace oblanto {

std::optional<bool> parseFlag(std::string_view text) {
  // Lowered once into a word of at most five letters, then compared: every value of every flag
  // key passes here.
  if (text.empty() || text.size() > 5) return std::nullopt;
  char lowered[5];
  for (std::size_t i = 0; i < text.size(); ++i) lowered[i] = lowerAscii(text[i]);
  const std::string_view word(lowered, text.size());
  if (word == "true" || word == "1" || word == "y" || word == "yes") return true;
  if (word == "false" || word == "0" || word == "n" || word == "no") return false;
  return std::nullopt;
}

}  // namespace oblanto
