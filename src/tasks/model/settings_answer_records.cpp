/*
 * Decodes the JSON bodies of settings answers into plain records, member by member through
 * TaskJsonReader. The reader gets an empty path, so its texts about a member name the bare key,
 * and the first member that fails ends the decoding with an exception instead of a partial record.
 * Two helpers narrow numbers to 32 bits, and custom metadata is flattened without a reader.
 */
#include "tasks/model/settings_answer_records.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/number_text.h"
#include "tasks/model/task_json_reader.h"

namespace oblanto {
namespace {

std::optional<float> optionalFloat(const TaskJsonReader& r, const char* key) {
  const auto value = r.optionalDouble(key);
  if (!value) return std::nullopt;
  // Refuses a finite double beyond float's range, such as 1e39, because the cast below is
  // undefined for it; rounding within the range is accepted.
  if (std::isfinite(*value) && std::fabs(*value) > std::numeric_limits<float>::max()) {
    throw TaskDecodingError(std::string("answer is malformed: \"") + key + "\" does not fit a 32-bit number");
  }
  return static_cast<float>(*value);
}

float requiredFloat(const TaskJsonReader& r, const char* key) {
  // Throws on a missing or null key, so the optional read after it cannot be empty when
  // dereferenced.
  r.requiredDouble(key);  // presence and type
  return *optionalFloat(r, key);
}

}  // namespace

VolumeConfiguration VolumeConfiguration::decode(const nlohmann::json& body) {
  const TaskJsonReader r(body, "");
  return {requiredFloat(r, "mainvolume"), requiredFloat(r, "hardwarevolume")};
}

PlayerWindowSettings PlayerWindowSettings::decode(const nlohmann::json& body) {
  const TaskJsonReader r(body, "");
  // Values reach the fields by position, and all six have the same type, so a swapped pair would
  // still compile. A JSON number 90 throws here; the text "90" passes.
  return {r.optionalString("playerwindow_rotation"), r.optionalString("playerwindow_width"),
          r.optionalString("playerwindow_height"),   r.optionalString("playerwindow_offsetx"),
          r.optionalString("playerwindow_offsety"),  r.optionalString("playerwindow_mode")};
}

SyncSettings SyncSettings::decode(const nlohmann::json& body) {
  const TaskJsonReader r(body, "");
  return {r.optionalBool("sync"),           r.optionalBool("sync_master"),   r.optionalString("sync_identifier"),
          r.optionalBool("advanced"),       r.optionalDouble("sync_rate_threshold"), r.optionalBool("world_sync"),
          r.optionalDouble("action_delay"), r.optionalDouble("download_frequenz")};
}

FlingoSettings FlingoSettings::decode(const nlohmann::json& body) {
  const TaskJsonReader r(body, "");
  FlingoSettings s;
  s.type = r.optionalString("flingo_type");
  s.touchpad = r.optionalBool("flingo_touchpad");
  s.mini = r.optionalBool("flingo_mini");
  s.selection = r.optionalBool("flingo_selection");
  s.conatinerSize = optionalFloat(r, "container_size");
  s.containerDuration = optionalFloat(r, "container_duration");
  s.topIp = r.optionalString("top_ip");
  s.topleftIp = r.optionalString("topleft_ip");
  s.toprightIp = r.optionalString("topright_ip");
  s.rightIp = r.optionalString("right_ip");
  s.leftIp = r.optionalString("left_ip");
  s.bottomIp = r.optionalString("bottom_ip");
  return s;
}

TouchSettings TouchSettings::decode(const nlohmann::json& body) {
  const TaskJsonReader r(body, "");
  return {r.optionalBool("enable"), optionalFloat(r, "seconds"), r.optionalString("cursors")};
}

std::optional<double> numberFromText(std::string_view text) { return parseFloat64(text); }

std::optional<nlohmann::json> flattenCustomMetadata(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  nlohmann::json out = nlohmann::json::object();
  for (auto it = body.begin(); it != body.end(); ++it) {
    // {"a": {"value": 1, "unit": "x"}, "b": 2} becomes {"a": 1, "b": 2}. An object without "value"
    // is kept whole, and an inner value that is itself an object is not opened further.
    if (it->is_object() && it->contains("value")) out[it.key()] = (*it)["value"];
    else out[it.key()] = *it;
  }
  return out;
}

RFIDConfiguration RFIDConfiguration::decode(const nlohmann::json& body) {
  const TaskJsonReader r(body, "");
  // The integer members accept 5.0 as 5 but throw on 5.5.
  return {r.optionalBool("rfid_active"),    r.optionalString("serial_port"), r.optionalInteger("reader_range"),
          r.optionalInteger("tag_timeout"), r.optionalBool("enable_buzzer"), r.optionalString("call_url")};
}

}  // namespace oblanto
