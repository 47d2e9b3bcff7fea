/*
 * Builds the VIOOH client's settings from its own JSON object, with a second, managed object
 * filling in the three URLs where the first has none. Placeholders such as
 * {{advertising.viooh.market}} are left in the URLs as they stand. The missingFor methods then
 * tell callers which settings a bid or a proof of play still lacks.
 */
#include "programmatic/viooh_settings.h"

#include <initializer_list>
#include <utility>

namespace oblanto {
namespace {

// A value of another type, such as a number, counts as absent and is not converted.
std::optional<std::string> text(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// A managed host ("https://exchange.example") and the exchange's path; none without the host. The
// host is read as the dotted key ("viooh.biddingBase") or as a member of a "viooh" object.
std::optional<std::string> defaulted(const nlohmann::json& managed, const char* key, const char* path) {
  auto base = text(managed, key);
  // The key must start with "viooh.": "viooh.biddingBase" is cut to "biddingBase", still
  // null-terminated because it is the end of the same literal. An empty dotted key counts as
  // found, so the object is not asked.
  if (!base && managed.is_object() && managed.contains("viooh"))
    base = text(managed["viooh"], std::string_view(key).substr(std::string_view("viooh.").size()).data());
  if (!base || base->empty()) return std::nullopt;
  while (!base->empty() && base->back() == '/') base->pop_back();
  return *base + path;
}

// The names of the missing settings, joined.
std::string missingNames(std::initializer_list<std::pair<bool, const char*>> settings) {
  std::string out;
  for (const auto& [absent, name] : settings) {
    if (!absent) continue;
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

bool absentText(const std::optional<std::string>& text) { return !text || text->empty(); }

}  // namespace

VioohSettings VioohSettings::from(const nlohmann::json& viooh, const nlohmann::json& managed) {
  VioohSettings s;
  s.baseURL = text(viooh, "adserverURL");
  // An empty text in `viooh` counts as given and keeps the managed default out; the other two URLs
  // follow the same rule.
  if (!s.baseURL)
    s.baseURL =
        defaulted(managed, "viooh.manifestBase",
                  "/manifest/v1/manifests/{{advertising.viooh.market}}/{{advertising.viooh.assetid}}/creatives");
  s.biddingApiKey = text(viooh, "biddingApiKey");
  s.assetId = text(viooh, "assetId");
  // Lets the missingFor methods test assetId for presence alone, while the keys go through
  // absentText.
  if (s.assetId && s.assetId->empty()) s.assetId.reset();
  if (auto market = text(viooh, "market")) s.market = *market;
  s.proofOfPlayURL = text(viooh, "proofOfPlayUrl");
  if (!s.proofOfPlayURL)
    s.proofOfPlayURL = defaulted(managed, "viooh.eventsBase", "/v1/events/pops/{{advertising.viooh.market}}");
  s.biddingUrl = text(viooh, "biddingUrl");
  if (!s.biddingUrl) s.biddingUrl = defaulted(managed, "viooh.biddingBase", "/v1/players/creative");
  s.proofOfPlayApiKey = text(viooh, "proofOfPlayApiKey");
  return s;
}

std::string VioohSettings::missingForBids() const {
  return missingNames({{!assetId, "assetId"}, {absentText(biddingApiKey), "biddingApiKey"}});
}

// An empty result means nothing is missing; with both absent it is "assetId, proofOfPlayApiKey".
// The URL is not checked here.
std::string VioohSettings::missingForProofsOfPlay() const {
  return missingNames({{!assetId, "assetId"}, {absentText(proofOfPlayApiKey), "proofOfPlayApiKey"}});
}

}  // namespace oblanto
