/*
 * Turns menus into JSON for other players and back, and wraps one decoded entry as a menu item.
 * Decoding goes key by key, and the first missing or mistyped value ends it with no result, so a
 * caller does not get a half-filled menu. A well-typed but odd host or ratio passes the decoder;
 * PeerMenuItem deals with it when the icon address or ratio is asked for.
 */
#include "menu/model/remote_menu_item.h"

#include <nlohmann/json.hpp>

#include "menu/model/remote_menu_request.h"

namespace oblanto {
namespace {

using Json = nlohmann::json;

// Writes `out` only when the key holds a string; a number or null counts as missing and is not
// converted.
bool readText(const Json& object, const char* key, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

std::optional<RemoteMenuItem> decodeItem(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  RemoteMenuItem item;
  if (!readText(object, "comment", item.comment) || !readText(object, "duration", item.duration) ||
      !readText(object, "name", item.name) || !readText(object, "id", item.id))
    return std::nullopt;
  // An absent host and a null one both leave item.host empty; any other value that is no string
  // refuses the entry.
  if (const auto host = object.find("host"); host != object.end() && !host->is_null()) {
    if (!host->is_string()) return std::nullopt;
    item.host = host->get<std::string>();
  }
  const auto ratio = object.find("aspectRatio");
  if (ratio == object.end() || !ratio->is_number()) return std::nullopt;
  item.aspectRatio = ratio->get<double>();
  return item;
}

}  // namespace

std::optional<std::string> PeerMenuItem::iconURL() const {
  // A missing host takes the same check as an empty text.
  const auto valid = validMenuHost(record_.host.value_or(""));
  if (!valid) return std::nullopt;
  return iconUrlText(*valid, record_.id);
}

double PeerMenuItem::aspectRatio() const {
  constexpr double kWidest = 100.0;
  const double ratio = record_.aspectRatio;
  // Written as a negated range so that NaN, which fails both comparisons, also gets the default.
  // 1.78 is kept; 0, -2, 0.01 and 100 are replaced.
  if (!(ratio > 1.0 / kWidest && ratio < kWidest)) return kDefaultMenuAspectRatio;
  return ratio;
}

std::string encodeMenuInformation(const MenuInformation& information) {
  Json items = Json::array();
  for (const RemoteMenuItem& item : information.items) {
    Json entry = {{"comment", item.comment},
                  {"duration", item.duration},
                  {"name", item.name},
                  {"id", item.id},
                  {"aspectRatio", item.aspectRatio}};
    if (item.host) entry["host"] = *item.host;
    items.push_back(std::move(entry));
  }
  const Json answer = {{"headline", information.headline}, {"items", std::move(items)}};
  // Bytes that are not UTF-8 become replacement characters; the library's default handler would
  // throw on them.
  return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<MenuInformation> decodeMenuInformation(std::string_view json) {
  // With exceptions turned off, broken JSON comes back as a discarded value, which the next line
  // tests.
  const Json parsed = Json::parse(json, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  MenuInformation information;
  if (!readText(parsed, "headline", information.headline)) return std::nullopt;
  const auto items = parsed.find("items");
  if (items == parsed.end() || !items->is_array() || items->size() > kMenuInformationEntryLimit) return std::nullopt;
  information.items.reserve(items->size());
  for (const Json& entry : *items) {
    auto item = decodeItem(entry);
    // One broken entry drops the whole answer.
    if (!item) return std::nullopt;
    information.items.push_back(std::move(*item));
  }
  return information;
}

}  // namespace oblanto
