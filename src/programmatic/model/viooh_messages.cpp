/*
 * Converts the messages of the VIOOH exchange between JSON text and plain structs. All readers go
 * through readJson, which parses the text, hands the top object to a small lambda and turns a
 * thrown failure into an empty result with a reason. The lambdas fetch members through the
 * optional and required helpers, which hold the type checks. The writers build a JSON value and
 * serialize it through one function, so that odd bytes in a text cannot make them throw. The last
 * two functions form the texts for a play's id and a timestamp.
 */
#include "programmatic/model/viooh_messages.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace oblanto {
namespace {

using nlohmann::json;

// A member of the wrong type, or a required one missing, ends the whole reading.
struct ReadFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Folds null into missing, so the helpers built on it treat both alike. The pointer leads into the
// given object and is valid only as long as that object lives.
const json* member(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Returns a reference into the parsed document, so nested objects are read without copying them.
const json& requiredObject(const json& object, const char* name) {
  const json* value = member(object, name);
  if (value == nullptr) throw ReadFailure(std::string("\"") + name + "\" is missing");
  if (!value->is_object()) throw ReadFailure(std::string("\"") + name + "\" is not an object");
  return *value;
}

// Absent gives none, but a present member of another type throws: a number is not converted to
// text.
std::optional<std::string> optionalText(const json& object, const char* name) {
  const json* value = member(object, name);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) throw ReadFailure(std::string("\"") + name + "\" is not a text");
  return value->get<std::string>();
}

std::optional<bool> optionalFlag(const json& object, const char* name) {
  const json* value = member(object, name);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) throw ReadFailure(std::string("\"") + name + "\" is not a truth value");
  return value->get<bool>();
}

// Only presence and type are checked; an empty text passes.
std::string requiredText(const json& object, const char* name) {
  auto text = optionalText(object, name);
  if (!text) throw ReadFailure(std::string("\"") + name + "\" is missing");
  return *text;
}

// A whole number; a number with a fraction is of the wrong type.
std::int64_t requiredInteger(const json& object, const char* name) {
  const json* value = member(object, name);
  if (value == nullptr) throw ReadFailure(std::string("\"") + name + "\" is missing");
  if (value->is_number_integer()) {
    // Values above INT64_MAX are held as unsigned by the library and would turn negative in the
    // conversion, so they are refused first.
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      throw ReadFailure(std::string("\"") + name + "\" is too large");
    return value->get<std::int64_t>();
  }
  if (value->is_number_float()) {
    const double d = value->get<double>();
    // Accepts a whole number written as a float: 15000.0 gives 15000, while 1.5 falls through to
    // the throw. The bound lies below 2^63 (about 9.22e18), so the cast cannot overflow.
    if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e18) return static_cast<std::int64_t>(d);
  }
  throw ReadFailure(std::string("\"") + name + "\" is not a whole number");
}

// Runs `reader` on the parsed top object and gives its result. The result must own its data, since
// the document is gone on return. `failure` may be null and is written only when reading fails.
template <class Reader>
auto readJson(std::string_view text, std::string* failure, Reader reader) -> std::optional<decltype(reader(json()))> {
  // The last argument turns off parse exceptions; broken text comes back as a discarded value
  // instead.
  json document = json::parse(text.begin(), text.end(), nullptr, false);
  if (document.is_discarded()) {
    if (failure) *failure = "the body is not JSON";
    return std::nullopt;
  }
  try {
    if (!document.is_object()) throw ReadFailure("the body is not a JSON object");
    return reader(document);
  } catch (const ReadFailure& e) {
    if (failure) *failure = e.what();
  } catch (const json::exception& e) {
    if (failure) *failure = e.what();
  }
  return std::nullopt;
}

// All six members are optional, so an empty object is a valid file. The local path and kind are
// not read from the message and keep their defaults.
VioohCreativesAttributes readFile(const json& record) {
  if (!record.is_object()) throw ReadFailure("a file record is not an object");
  VioohCreativesAttributes file;
  file.path = optionalText(record, "path");
  file.atomic = optionalFlag(record, "atomic");
  file.checksum = optionalText(record, "checksum");
  file.id = optionalText(record, "id");
  file.time = optionalText(record, "time");
  file.isDir = optionalFlag(record, "isDir");
  return file;
}

json biddingJson(const VioohBiddingBody& body) {
  return json{{"asset_uuid", body.asset_uuid},
              {"playId", body.playId},
              {"playDurationMillis", body.playDurationMillis},
              {"market", body.market}};
}

// The one place where the record's member names are written, shared by the array form that is sent
// and the single form that is kept; readVioohProofOfPlayBody must ask for the same names.
json proofOfPlayJson(const VioohProofOfPlayBody& body) {
  return json{{"timestamp", body.timestamp},
              {"asset_uuid", body.asset_uuid},
              {"digital_player_uuid", body.digital_player_uuid},
              {"creative_uuid", body.creative_uuid},
              {"duration_millis", body.duration_millis},
              {"campaign_ref", body.campaign_ref},
              {"play_id", body.play_id}};
}

// Invalid UTF-8 in a text (it came from outside) is written replaced, never thrown.
std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::optional<VioohCreativesResponse> readVioohCreatives(std::string_view text, std::string* failure) {
  return readJson(text, failure, [](const json& top) {
    const json& data = requiredObject(top, "data");
    VioohCreativesResponse manifest;
    manifest.id = optionalText(data, "id");
    manifest.type = optionalText(data, "type");
    const json& attributes = requiredObject(data, "attributes");
    // Without "files" the attributes stay unset, which a caller can tell from an empty map, the
    // result of an empty "files" object.
    if (const json* files = member(attributes, "files")) {
      if (!files->is_object()) throw ReadFailure("\"files\" is not an object");
      // The count is checked before any record is converted, so an oversized manifest costs no
      // allocations for its files.
      if (files->size() > kMaxVioohManifestFiles)
        throw ReadFailure("more than " + std::to_string(kMaxVioohManifestFiles) + " files");
      VioohFileMap map;
      // A single bad record throws out of the loop and fails the whole manifest; no partial map is
      // returned.
      for (const auto& [key, record] : files->items())
        map.emplace(key, std::make_shared<VioohCreativesAttributes>(readFile(record)));
      manifest.attributes = std::move(map);
    }
    return manifest;
  });
}

// No member is required here, so an empty object reads as a bid with every field absent. A caller
// has to check the fields it needs.
std::optional<VioohBiddingResponse> readVioohBiddingResponse(std::string_view text, std::string* failure) {
  return readJson(text, failure, [](const json& top) {
    VioohBiddingResponse bid;
    bid.id = optionalText(top, "id");
    bid.fileLocation = optionalText(top, "fileLocation");
    bid.creativeType = optionalText(top, "creativeType");
    bid.dealId = optionalText(top, "dealId");
    bid.transactionID = optionalText(top, "transactionID");
    return bid;
  });
}

std::optional<VioohProofOfPlayResponse> readVioohProofOfPlayResponse(std::string_view text, std::string* failure) {
  return readJson(text, failure, [](const json& top) {
    VioohProofOfPlayResponse answer;
    answer.status = optionalText(top, "status");
    answer.message = optionalText(top, "message");
    return answer;
  });
}

std::optional<VioohBiddingBody> readVioohBiddingBody(std::string_view text, std::string* failure) {
  return readJson(text, failure, [](const json& top) {
    VioohBiddingBody body;
    body.asset_uuid = requiredText(top, "asset_uuid");
    body.playId = requiredText(top, "playId");
    body.playDurationMillis = requiredInteger(top, "playDurationMillis");
    body.market = requiredText(top, "market");
    return body;
  });
}

// Counterpart of vioohProofOfPlayRecordJson: it takes the single object, not the array form, which
// fails as no JSON object.
std::optional<VioohProofOfPlayBody> readVioohProofOfPlayBody(std::string_view text, std::string* failure) {
  return readJson(text, failure, [](const json& top) {
    VioohProofOfPlayBody body;
    body.timestamp = requiredText(top, "timestamp");
    body.asset_uuid = requiredText(top, "asset_uuid");
    body.digital_player_uuid = requiredText(top, "digital_player_uuid");
    body.creative_uuid = requiredText(top, "creative_uuid");
    body.duration_millis = requiredInteger(top, "duration_millis");
    body.campaign_ref = requiredText(top, "campaign_ref");
    body.play_id = requiredText(top, "play_id");
    return body;
  });
}

std::string vioohBiddingBodyJson(const VioohBiddingBody& body) { return dumped(biddingJson(body)); }

std::string vioohProofOfPlayJson(const VioohProofOfPlayBody& body) {
  return dumped(json::array({proofOfPlayJson(body)}));
}

std::string vioohProofOfPlayRecordJson(const VioohProofOfPlayBody& body) { return dumped(proofOfPlayJson(body)); }

std::string describe(const VioohBiddingResponse& bid) {
  // Absent fields are written as null, so the log line shows the same five members for each bid.
  auto text = [](const std::optional<std::string>& v) { return v ? json(*v) : json(nullptr); };
  return dumped(json{{"id", text(bid.id)},
                     {"fileLocation", text(bid.fileLocation)},
                     {"creativeType", text(bid.creativeType)},
                     {"dealId", text(bid.dealId)},
                     {"transactionID", text(bid.transactionID)}});
}

std::string vioohPlayId(const std::string& assetId, double secondsSince1970) {
  char digits[64];
  // The fixed format rules out an exponent, and leaving out a precision asks for the shortest
  // digits that read back the same.
  const auto result = std::to_chars(digits, digits + sizeof digits, secondsSince1970, std::chars_format::fixed);
  std::string text(digits, result.ptr);
  // A whole number comes without a point: asset "a" at 1700000000 gives "a_1700000000.0", at
  // 1700000000.5 "a_1700000000.5".
  if (text.find('.') == std::string::npos) text += ".0";
  return assetId + "_" + text;
}

// Shifts the time by the offset first and then splits it as if it were UTC, so the date changes
// with the local day: 23:30 UTC at an offset of 3600 seconds prints 00:30 of the next day with
// "+01:00".
std::string internetDateTimeMillis(TimePoint t, std::chrono::seconds offset) {
  using namespace std::chrono;
  const auto local = time_point_cast<milliseconds>(t) + duration_cast<milliseconds>(offset);
  // Rounding down rather than towards zero keeps the time within the day non-negative, also before
  // 1970.
  const auto day = floor<days>(local);
  // The day count is read as days since 1970, so the clock behind TimePoint has to count from
  // there.
  const year_month_day date{sys_days{day.time_since_epoch()}};
  const auto inDay = local - day;
  const auto h = duration_cast<hours>(inDay);
  const auto m = duration_cast<minutes>(inDay - h);
  const auto s = duration_cast<seconds>(inDay - h - m);
  const auto ms = duration_cast<milliseconds>(inDay - h - m - s);
  char out[48];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(h.count()),
                static_cast<int>(m.count()), static_cast<int>(s.count()), static_cast<int>(ms.count()));
  std::string text = out;
  if (offset.count() == 0) return text + "Z";
  const long long total = offset.count();
  // The sign is split off so that the divisions work on a non-negative number: -12600 gives
  // "-03:30". Seconds beyond a full minute are not printed.
  const long long magnitude = total < 0 ? -total : total;
  std::snprintf(out, sizeof out, "%c%02lld:%02lld", total < 0 ? '-' : '+', magnitude / 3600, (magnitude % 3600) / 60);
  return text + out;
}

}  // namespace oblanto
