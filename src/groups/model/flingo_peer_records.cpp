/*
 * Sets up the item record, turns the selected screen into JSON for templates and orders screens
 * and containers by name.
 */
#include "groups/model/flingo_peer_records.h"

#include <algorithm>

#include "base/text.h"

namespace oblanto {

// The parameters hide the members of the same name here, so volume is chosen from the argument
// `type`. The dictionary, mirror size and pause flag keep their header defaults.
FlingoComponentsModel::FlingoComponentsModel(std::string id, std::optional<std::string> content,
                                             std::optional<std::string> media, std::optional<std::string> data,
                                             FlingoType type, double x, double y, double width, double height)
    : id(std::move(id)),
      content(std::move(content)),
      media(std::move(media)),
      data(std::move(data)),
      type(type),
      x(x),
      y(y),
      width(width),
      height(height),
      volume(type == FlingoType::video ? 1.0 : -1.0) {}

nlohmann::json templateValue(const std::optional<ScreenModel>& screen) {
  if (!screen) return nullptr;
  auto text = [](const std::optional<std::string>& t) { return t ? nlohmann::json(*t) : nlohmann::json(nullptr); };
  const std::string_view type = rawValue(screen->type);
  // The five keys are there for any selected screen; a missing text or an empty type name becomes
  // null, not an absent key.
  return {{"ip", screen->ip},
          {"hostname", text(screen->hostname)},
          {"name", text(screen->name)},
          {"type", type.empty() ? nlohmann::json(nullptr) : nlohmann::json(std::string(type))},
          {"serial", text(screen->serial)}};
}

// "bar" and "Bar" tie and stay as they came; a screen without a name sorts before both.
void sortByName(std::vector<ScreenModel>& screens) {
  std::stable_sort(screens.begin(), screens.end(), [](const ScreenModel& a, const ScreenModel& b) {
    return lowerAscii(a.name.value_or("")) < lowerAscii(b.name.value_or(""));
  });
}

void sortByName(std::vector<ContainerModel>& containers) {
  std::stable_sort(containers.begin(), containers.end(), [](const ContainerModel& a, const ContainerModel& b) {
    return lowerAscii(a.name) < lowerAscii(b.name);
  });
}

}  // namespace oblanto
