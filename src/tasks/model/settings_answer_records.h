#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

// Answers to the settings fetch tasks. decode() throws TaskDecodingError when the body does not
// read as the record (not an object, a required member missing, a member of the wrong type).

struct VolumeConfiguration {
  float mainvolume = 0;      // percent
  float hardwarevolume = 0;  // percent
  static VolumeConfiguration decode(const nlohmann::json& body);
};

struct PlayerWindowSettings {
  std::optional<std::string> rotation;  // "playerwindow_rotation"; numbers as texts
  std::optional<std::string> width;     // "playerwindow_width"
  std::optional<std::string> height;    // "playerwindow_height"
  std::optional<std::string> offsetx;   // "playerwindow_offsetx"
  std::optional<std::string> offsety;   // "playerwindow_offsety"
  std::optional<std::string> mode;      // "playerwindow_mode"
  static PlayerWindowSettings decode(const nlohmann::json& body);
};

struct SyncSettings {
  std::optional<bool> sync;
  std::optional<bool> isMaster;             // "sync_master"
  std::optional<std::string> identifier;    // "sync_identifier"
  std::optional<bool> advanced;             // "advanced"
  std::optional<double> rateThreshold;      // "sync_rate_threshold"
  std::optional<bool> worldSync;            // "world_sync"
  std::optional<double> actionDelay;        // "action_delay"
  std::optional<double> downloadFrequenz;   // "download_frequenz"
  static SyncSettings decode(const nlohmann::json& body);
};

struct FlingoSettings {
  std::optional<std::string> type;          // "flingo_type"
  std::optional<bool> touchpad;             // "flingo_touchpad"
  std::optional<bool> mini;                 // "flingo_mini"
  std::optional<bool> selection;            // "flingo_selection"
  std::optional<float> conatinerSize;       // "container_size", percent
  std::optional<float> containerDuration;   // "container_duration"
  std::optional<std::string> topIp;         // "top_ip"
  std::optional<std::string> topleftIp;     // "topleft_ip"
  std::optional<std::string> toprightIp;    // "topright_ip"
  std::optional<std::string> rightIp;       // "right_ip"
  std::optional<std::string> leftIp;        // "left_ip"
  std::optional<std::string> bottomIp;      // "bottom_ip"
  static FlingoSettings decode(const nlohmann::json& body);
};

struct TouchSettings {
  std::optional<bool> enable;
  std::optional<float> seconds;
  std::optional<std::string> cursors;
  static TouchSettings decode(const nlohmann::json& body);
};

// The payload of the wake-up request.
struct WakeUpTaskPayload {
  double timestamp = 0;
  bool execute = false;
  nlohmann::json encode() const { return {{"timestamp", timestamp}, {"execute", execute}}; }
};

// A text that is, as a whole, one floating-point number as strtod reads it in the C locale
// (no leading blank, nothing left over).
std::optional<double> numberFromText(std::string_view text);

// The custom-metadata body, flattened one level: a member whose value is an object with a
// "value" member stands for that inner value. Null when the body is not a JSON object.
std::optional<nlohmann::json> flattenCustomMetadata(const nlohmann::json& body);

// The RFID reader's settings; a member that is missing or null leaves its setting as it is.
struct RFIDConfiguration {
  std::optional<bool> rfidActive;           // "rfid_active"
  std::optional<std::string> serialPort;    // "serial_port"
  std::optional<std::int64_t> readerRange;  // "reader_range"
  std::optional<std::int64_t> tagTimeout;   // "tag_timeout"
  std::optional<bool> enableBuzzer;         // "enable_buzzer"
  std::optional<std::string> callURL;       // "call_url"
  static RFIDConfiguration decode(const nlohmann::json& body);
};

}  // namespace oblanto
