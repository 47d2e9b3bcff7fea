/*
 * Looks the word up in a fixed table and then copies just the argument its kind uses, so a command
 * never carries a stray one.
 */
#include "components/model/component_command.h"

#include <array>
#include <utility>

namespace oblanto {

ComponentCommand ComponentCommand::parse(const std::string& command, std::optional<double> value,
                                         const std::optional<nlohmann::json>& dictionary) {
  static constexpr std::array<std::pair<const char*, Kind>, 8> kWords{{{"forward", Kind::forward},
                                                                        {"backward", Kind::backward},
                                                                        {"setvolume", Kind::setvolume},
                                                                        {"position", Kind::position},
                                                                        {"mirror", Kind::mirror},
                                                                        {"play", Kind::play},
                                                                        {"pause", Kind::pause},
                                                                        {"stop", Kind::stop}}};
  // Starts as unknown and stays so when no word matches, as with "Play".
  ComponentCommand c;
  for (const auto& [word, kind] : kWords)
    if (command == word) c.kind = kind;
  // "forward" with 30 and a dictionary keeps the 30 alone; "play" drops both.
  switch (c.kind) {
    case Kind::forward:
    case Kind::backward:
    case Kind::setvolume:
      c.value = value;
      break;
    case Kind::position:
    case Kind::mirror:
      // A position or mirror command whose dictionary is absent or no object keeps its kind, so
      // readers must check the dictionary before use.
      if (dictionary && dictionary->is_object()) c.dictionary = dictionary;
      break;
    default:
      break;
  }
  return c;
}

}  // namespace oblanto
