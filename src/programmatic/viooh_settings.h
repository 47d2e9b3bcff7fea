#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace oblanto {

// The settings of the VIOOH client: the "viooh" member of the "advertising" object of the
// application metadata. No exchange host, key or asset id is built in: the URL templates default
// to the hosts of the managed configuration ("viooh.manifestBase", "viooh.biddingBase",
// "viooh.eventsBase") with the exchange's paths. The manifest needs no key; a bid needs the asset
// id and the bidding key, a proof of play the asset id and the proof-of-play key. The keys are
// never logged.
struct VioohSettings {
  std::optional<std::string> baseURL;  // manifest URL template
  std::optional<std::string> biddingApiKey;
  std::optional<std::string> assetId;
  std::string market = "VIOOH_EXTERNAL";
  std::optional<std::string> proofOfPlayURL;  // template
  std::optional<std::string> biddingUrl;      // template
  std::optional<std::string> proofOfPlayApiKey;

  // The seven texts as the settings give them (a member that is not text, or an empty asset id,
  // counts as missing; a "viooh" that is not an object as an empty one), the URLs defaulted from
  // `managed` (the managed configuration's object).
  static VioohSettings from(const nlohmann::json& viooh, const nlohmann::json& managed);

  // The settings a bid, or a proof of play, lacks ("assetId, biddingApiKey"); empty when it can go.
  std::string missingForBids() const;
  std::string missingForProofsOfPlay() const;
  // Bids and proofs of play can go.
  bool enabled() const { return missingForBids().empty() && missingForProofsOfPlay().empty(); }
};

// The members of the "viooh" settings that are secrets: kept out of template data and logs.
inline constexpr const char* kVioohSecretKeys[] = {"biddingApiKey", "proofOfPlayApiKey"};

}  // namespace oblanto
