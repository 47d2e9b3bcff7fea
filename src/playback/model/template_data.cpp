/*
 * Builds the JSON object that templates read by merging several sources into one map. deepMerge
 * does the joining, buildTemplateData applies it to the sources in order, and mergeAtPath uses it
 * to set a single value at a path such as statePath produces.
 */
#include "playback/model/template_data.h"

namespace oblanto {

// Merging {"a":{"y":2}} into {"a":{"x":1}} keeps both x and y; arrays and scalars, null included,
// replace the old value whole.
void deepMerge(nlohmann::json& base, const nlohmann::json& value) {
  if (base.is_object() && value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      auto existing = base.find(it.key());
      if (existing != base.end()) deepMerge(*existing, it.value());
      else base[it.key()] = it.value();
    }
    return;
  }
  base = value;
}

std::vector<std::string> statePath(std::string_view key) {
  std::vector<std::string> path;
  std::size_t start = 0;
  while (start <= key.size()) {
    const std::size_t dot = key.find('.', start);
    const std::size_t end = dot == std::string_view::npos ? key.size() : dot;
    // "a..b" gives "a" and "b": at the second dot end equals start, so the empty piece is skipped.
    if (end > start) path.emplace_back(key.substr(start, end - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return path;
}

void mergeAtPath(nlohmann::json& target, const std::vector<std::string>& path, const nlohmann::json& value) {
  if (path.empty()) return;
  if (!target.is_object()) target = nlohmann::json::object();
  nlohmann::json* node = &target;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    nlohmann::json& next = (*node)[path[i]];
    // A value in the way is replaced by a map: path a.b with 5 on {"a":3} gives {"a":{"b":5}}.
    if (!next.is_object()) next = nlohmann::json::object();
    node = &next;
  }
  nlohmann::json& leaf = (*node)[path.back()];
  if (leaf.is_null()) leaf = value;
  else deepMerge(leaf, value);
}

std::string serialShort(std::string_view serial) {
  return std::string(serial.size() <= 6 ? serial : serial.substr(serial.size() - 6));
}

namespace {

// The application metadata without the advertising apps' passwords: templates render into
// addresses and pages of anyone's, and a password goes only to its own app's server.
nlohmann::json withoutAppPasswords(nlohmann::json appMetaData) {
  if (!appMetaData.is_object()) return appMetaData;
  auto advertising = appMetaData.find("advertising");
  if (advertising == appMetaData.end() || !advertising->is_object()) return appMetaData;
  for (auto& [name, app] : advertising->items())
    if (app.is_object()) app.erase("password");
  return appMetaData;
}

}  // namespace

nlohmann::json buildTemplateData(std::string_view serial, const nlohmann::json& playerData,
                                 const nlohmann::json& playerMetaData, const nlohmann::json& appMetaData,
                                 const nlohmann::json& stateData) {
  nlohmann::json data = {{"serial", std::string(serial)}, {"serial_short", serialShort(serial)}};
  const nlohmann::json apps = withoutAppPasswords(appMetaData);
  // Later parts win over earlier ones, even for the serial. A part that is not an object is
  // skipped, since merging it would replace all the data gathered so far.
  for (const nlohmann::json* part : {&playerData, &playerMetaData, &apps, &stateData}) {
    if (part->is_object()) deepMerge(data, *part);
  }
  // The exchange keys among the advertising settings are secrets: no template may show them.
  if (auto ads = data.find("advertising"); ads != data.end() && ads->is_object()) {
    // Done after the merge, so the two keys are dropped here whichever part brought them.
    if (auto viooh = ads->find("viooh"); viooh != ads->end() && viooh->is_object()) {
      viooh->erase("biddingApiKey");
      viooh->erase("proofOfPlayApiKey");
    }
  }
  return data;
}

}  // namespace oblanto
