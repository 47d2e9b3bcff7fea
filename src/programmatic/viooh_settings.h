#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace oblanto {

// The settings of the VIOOH client: the "viooh" member of the "advertising" object of the
// application metadata. No exchange host, key or asset id is built in: the URL templates default
// to the hosts of the managed configuration ("viooh.manifestBase", "viooh.biddingBase",
// "viooh.eventsBase") with the exchange's paths, and without an asset id, both keys and a bidding
// URL the client stays off. The keys are never logged.
struct VioohSettings {
  std::optional<std::string> baseURL;  // manifest URL template
  std::optional<std::string> biddingApiKey;
  std::optional<std::string> assetId;
  std::string market = "VIOOH_EXTERNAL";
  std::optional<std::string> proofOfPlayURL;  // template
  std::optional<std::string> biddingUrl;      // template
  std::optional<std::string> proofOfPlayApiKey;

  // The seven texts as the settings give them (a member that is not text counts as missing; a
  // "viooh" that is not an object as an empty one), the URLs defaulted from `managed` (the
  // managed configuration's object). The exchange's shared test identity is never taken as the
  // asset id.
  static VioohSettings from(const nlohmann::json& viooh, const nlohmann::json& managed);

  bool enabled() const;
  // Why the client is off; empty when it is on.
  std::string whyDisabled() const;
};

// The asset id of the exchange's integration tests, never sent by a player.
inline constexpr const char* kVioohTestAssetId = "MO_INTEGRATIONS_TEST_A";

// The members of the "viooh" settings that are secrets: kept out of template data and logs.
inline constexpr const char* kVioohSecretKeys[] = {"biddingApiKey", "proofOfPlayApiKey"};

}  // namespace oblanto
