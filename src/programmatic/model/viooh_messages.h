#pragma once

// The JSON messages of the VIOOH exchange: the creatives manifest, the bid request and answer, the
// proof of play and its answer. Member names are the exchange's, snake_case beside camelCase.
// Reading is strict: a required member missing or null, or any member of the wrong JSON type,
// fails the whole message; an optional member missing or null is absent; others are ignored.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/model/clock.h"
#include "content/model/media_type_enum.h"

namespace oblanto {

// One file of the manifest. Shared: the client updates its local file and kind in place.
struct VioohCreativesAttributes {
  std::optional<std::string> path;  // URL of the creative file
  std::optional<bool> atomic;
  std::optional<std::string> checksum;
  std::optional<std::string> id;
  std::optional<std::string> time;
  std::optional<bool> isDir;
  // Not in the message: the creative's file in the VIOOH folder, and its kind once stored.
  std::optional<std::filesystem::path> localPath;
  MediaTypeEnum type = MediaTypeEnum::NONE;
};

using VioohFileMap = std::map<std::string, std::shared_ptr<VioohCreativesAttributes>>;

// The manifest: {"data": {"id", "type", "attributes": {"files": {key: record}}}}. The key of a
// file is the creative id that bid answers name.
struct VioohCreativesResponse {
  std::optional<std::string> id;
  std::optional<std::string> type;
  std::optional<VioohFileMap> attributes;
};

struct VioohBiddingBody {
  std::string asset_uuid;
  std::string playId;
  std::int64_t playDurationMillis = 0;
  std::string market;
  bool operator==(const VioohBiddingBody&) const = default;
};

struct VioohBiddingResponse {
  std::optional<std::string> id;
  std::optional<std::string> fileLocation;
  std::optional<std::string> creativeType;
  std::optional<std::string> dealId;
  std::optional<std::string> transactionID;
  bool operator==(const VioohBiddingResponse&) const = default;
};

struct VioohProofOfPlayBody {
  std::string timestamp;
  std::string asset_uuid;
  std::string digital_player_uuid;
  std::string creative_uuid;
  std::int64_t duration_millis = 0;
  std::string campaign_ref;
  std::string play_id;
  bool operator==(const VioohProofOfPlayBody&) const = default;
};

struct VioohProofOfPlayResponse {
  std::optional<std::string> status;
  std::optional<std::string> message;
  bool operator==(const VioohProofOfPlayResponse&) const = default;
};

// A manifest lists at most this many files; a longer one is refused as a whole.
inline constexpr std::size_t kMaxVioohManifestFiles = 10000;

// Each reader gives the record, or none with the reason in `failure`.
std::optional<VioohCreativesResponse> readVioohCreatives(std::string_view json, std::string* failure = nullptr);
std::optional<VioohBiddingResponse> readVioohBiddingResponse(std::string_view json, std::string* failure = nullptr);
std::optional<VioohProofOfPlayResponse> readVioohProofOfPlayResponse(std::string_view json,
                                                                     std::string* failure = nullptr);
// The request bodies read back, every member required (the pending proofs of play are kept so).
std::optional<VioohBiddingBody> readVioohBiddingBody(std::string_view json, std::string* failure = nullptr);
std::optional<VioohProofOfPlayBody> readVioohProofOfPlayBody(std::string_view json, std::string* failure = nullptr);

// One JSON object.
std::string vioohBiddingBodyJson(const VioohBiddingBody& body);
// A JSON array holding the one record, as the exchange takes it.
std::string vioohProofOfPlayJson(const VioohProofOfPlayBody& body);
// The record alone, one JSON object.
std::string vioohProofOfPlayRecordJson(const VioohProofOfPlayBody& body);

// The bid answer with all its members, for a log line.
std::string describe(const VioohBiddingResponse& bid);

// The id of a play: the asset id, "_" and the seconds since 1970 with their fraction, in the
// shortest decimal text (no exponent) that reads back as the same double, ".0" for a whole number.
std::string vioohPlayId(const std::string& assetId, double secondsSince1970);

// Internet date and time with milliseconds at the given offset from UTC: "2026-03-10T14:05:09.042+01:00",
// "Z" at offset zero.
std::string internetDateTimeMillis(TimePoint t, std::chrono::seconds offset);

}  // namespace oblanto
