/*
 * Decodes the management server's JSON into records, refusing bad input with a reason rather than
 * an exception. An answer is read in two passes: decodeHeartbeatResponse reads the outer object,
 * then hands its "payload" text to decodeHeartbeatPayload for a parse of its own. A payload pushed
 * locally enters through readPushedPayload, which parses within bounds and describes the document
 * before decoding it. Both routes meet in decodePayload, which empties the document's tasks, so
 * anything else that needs them must read them first.
 */
#include "heartbeat/model/heartbeat_response.h"

#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "base/bounded_json.h"
#include "base/text.h"

namespace oblanto {
namespace {

using nlohmann::json;

// Reads an optional member: absent or null gives no value; a wrong type is a failure.
struct Reader {
  // Held by reference: the document must outlive the Reader.
  const json& object;
  std::string error;

  // Absent and null both come back as nullptr, which the typed readers treat as success with `out`
  // left untouched. The pointer leads into `object`, so it holds only while that document is
  // unchanged.
  const json* member(const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
  }
  // Keeps the first reason only, and returns false so that a reader can fail in a single return
  // statement.
  bool fail(const char* key, const char* expected) {
    if (error.empty()) error = fmt::format("\"{}\" is not {}", key, expected);
    return false;
  }
  bool text(const char* key, std::optional<std::string>& out) {
    const json* v = member(key);
    if (!v) return true;
    if (!v->is_string()) return fail(key, "a string");
    out = v->get<std::string>();
    return true;
  }
  bool number(const char* key, std::optional<double>& out) {
    const json* v = member(key);
    if (!v) return true;
    if (!v->is_number()) return fail(key, "a number");
    out = v->get<double>();
    return true;
  }
  // A whole number; 1.0 and 1e0 count as whole too.
  bool integer(const char* key, std::optional<std::int64_t>& out) {
    const json* v = member(key);
    if (!v) return true;
    if (v->is_number_integer()) {
      // An unsigned value above the signed maximum would wrap on conversion: 18446744073709551615
      // would be read as -1.
      if (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return fail(key, "a 64-bit integer");
      out = v->get<std::int64_t>();
      return true;
    }
    if (v->is_number_float()) {
      const double d = v->get<double>();
      // The limit of 9.2e18 lies just under 2^63 (about 9.223e18), because casting a double
      // outside the 64-bit range is undefined. So 2.0 gives 2, while 1.5 and 1e19 are refused.
      if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2e18 && d <= 9.2e18) {
        out = std::int64_t(d);
        return true;
      }
    }
    return fail(key, "an integer");
  }
  bool texts(const char* key, std::optional<std::vector<std::string>>& out) {
    const json* v = member(key);
    if (!v) return true;
    if (!v->is_array()) return fail(key, "an array of strings");
    // Collected aside, so that a bad element halfway leaves `out` without a partial list.
    std::vector<std::string> list;
    list.reserve(v->size());
    for (const json& element : *v) {
      if (!element.is_string()) return fail(key, "an array of strings");
      list.push_back(element.get<std::string>());
    }
    out = std::move(list);
    return true;
  }
};

std::optional<json> parse(std::string_view bytes, std::string& error) {
  // With exceptions off, a syntax error yields a discarded value, which must be tested before any
  // other use.
  json doc = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    error = bytes.empty() ? "empty body" : "not valid JSON";
    return std::nullopt;
  }
  return doc;
}

// Takes the document by mutable reference because it moves the task objects out of it. The
// optional keys are read first, and "tasks" alone is required: an empty array passes, a missing
// one fails.
DecodedMessage<HeartbeatPayload> decodePayload(json& doc) {
  if (!doc.is_object()) return DecodedMessage<HeartbeatPayload>::failed("payload: not a JSON object");

  HeartbeatPayload p;
  Reader r{doc, {}};
  // The chain stops at the first key of a wrong type, and r.error then names that key.
  const bool ok = r.integer("registration_status", p.registrationStatus) &&
                  r.number("heartbeat_frequency", p.heartbeatFrequency) && r.text("timezone", p.timezone) &&
                  r.text("name", p.name) && r.number("lat", p.lat) && r.number("lng", p.lng) &&
                  r.texts("displaygroups", p.displaygroups) && r.texts("playergroups", p.playergroups) &&
                  r.texts("contentgroups", p.contentgroups) && r.text("fallback", p.fallback);
  if (!ok) return DecodedMessage<HeartbeatPayload>::failed("payload: " + r.error);

  auto tasks = doc.find("tasks");
  if (tasks == doc.end() || !tasks->is_array())
    return DecodedMessage<HeartbeatPayload>::failed("payload: \"tasks\" is missing or not an array");
  p.tasks.reserve(tasks->size());
  for (json& task : *tasks) {
    if (!task.is_object()) return DecodedMessage<HeartbeatPayload>::failed("payload: a task is not a JSON object");
    // Moved rather than copied, which leaves a null in the document for each task taken.
    p.tasks.push_back(std::move(task));
  }
  return DecodedMessage<HeartbeatPayload>::ok(std::move(p));
}

// A name of the shape: cut to its first bytes, never inside a character.
std::string shapeName(std::string_view name) {
  if (name.size() <= kMaxShapeNameBytes) return validUtf8(name);
  // name[cut] is the first byte left out. If it is a UTF-8 continuation byte, the cut steps back
  // to the start of that character: with a three-byte character at bytes 63 to 65, the cut goes
  // from 64 to 63 and the whole character is dropped.
  std::size_t cut = kMaxShapeNameBytes;
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return validUtf8(name.substr(0, cut)) + "...";
}

// "tasks" with each task's type and uuid, then the other keys: at most kMaxShapeEntries tasks and
// keys, then how many more.
std::string describePayload(const json& doc, std::size_t size) {
  if (!doc.is_object()) return fmt::format("{} bytes, not a JSON object", size);
  auto textOf = [](const json& task, const char* key) {
    // An element that is not an object gets its own end iterator, so it shows as "?" instead of
    // making find misbehave.
    const auto it = task.is_object() ? task.find(key) : task.end();
    return it != task.end() && it->is_string() ? shapeName(it->get_ref<const std::string&>()) : std::string("?");
  };
  auto more = [](std::size_t count) {
    return count > kMaxShapeEntries ? fmt::format(", {} more", count - kMaxShapeEntries) : std::string();
  };
  std::string out = "{";
  std::size_t shown = 0;
  // "tasks" is written ahead of the loop over the keys, so the entry limit can never push it out.
  // It counts as one entry.
  if (const auto tasks = doc.find("tasks"); tasks != doc.end()) {
    out += "tasks";
    if (tasks->is_array()) {
      out += ": [";
      for (std::size_t i = 0; i < tasks->size() && i < kMaxShapeEntries; ++i)
        out += fmt::format("{}{} {}", i ? ", " : "", textOf((*tasks)[i], "tasktype"), textOf((*tasks)[i], "uuid"));
      out += more(tasks->size()) + "]";
    }
    ++shown;
  }
  for (auto it = doc.begin(); it != doc.end() && shown < kMaxShapeEntries; ++it) {
    if (it.key() == "tasks") continue;
    out += (shown++ > 0 ? ", " : "") + shapeName(it.key());
  }
  // Counts all keys, "tasks" included: with 25 keys, 20 are named and ", 5 more" follows.
  return out + more(doc.size()) + "}";
}

}  // namespace

DecodedMessage<HeartbeatPayload> decodeHeartbeatPayload(std::string_view bytes) {
  std::string error;
  auto doc = parse(bytes, error);
  if (!doc) return DecodedMessage<HeartbeatPayload>::failed("payload: " + error);
  return decodePayload(*doc);
}

PushedPayload readPushedPayload(std::string text) {
  // Taken before the text is moved into the reader, since both the shape and the empty-body test
  // need it.
  const std::size_t size = text.size();
  auto read = readBoundedJson(std::move(text), JsonBounds{kMaxPushedPayloadValues, kMaxPushedPayloadDepth});
  PushedPayload out;
  if (const auto* fault = std::get_if<JsonReadFault>(&read)) {
    const std::string why =
        *fault == JsonReadFault::tooComplex
            ? fmt::format("more than {} values or {} levels", kMaxPushedPayloadValues, kMaxPushedPayloadDepth)
            : std::string(size == 0 ? "empty body" : "not valid JSON");
    out.shape = fmt::format("{} bytes, {}", size, why);
    out.payload = DecodedMessage<HeartbeatPayload>::failed("payload: " + why);
    return out;
  }
  json& doc = std::get<json>(read);
  // The shape has to come first: decodePayload moves the tasks out, and their types and uuids
  // would then all read "?".
  out.shape = describePayload(doc, size);
  out.payload = decodePayload(doc);
  return out;
}

// An answer without a payload is still a success, with both payload fields empty. A payload that
// is present but does not decode fails the whole answer, even if "error" was sent along.
DecodedMessage<HeartbeatResponse> decodeHeartbeatResponse(std::string_view body) {
  std::string error;
  auto doc = parse(body, error);
  if (!doc) return DecodedMessage<HeartbeatResponse>::failed(error);
  if (!doc->is_object()) return DecodedMessage<HeartbeatResponse>::failed("answer is not a JSON object");

  HeartbeatResponse answer;
  Reader r{*doc, {}};
  if (!r.text("signature", answer.signature)) return DecodedMessage<HeartbeatResponse>::failed(r.error);
  std::optional<std::string> payloadText;
  if (!r.text("payload", payloadText)) return DecodedMessage<HeartbeatResponse>::failed(r.error);
  if (payloadText) {
    auto payload = decodeHeartbeatPayload(*payloadText);
    if (!payload) return DecodedMessage<HeartbeatResponse>::failed(payload.error);
    // The text is moved only after decoding has read it, and is kept byte for byte; a
    // re-serialised payload could differ and no longer match the signature.
    answer.payloadData = std::move(payloadText);
    answer.payload = std::move(payload.value);
  }
  if (!r.text("error", answer.error) || !r.text("public_key", answer.publicKey))
    return DecodedMessage<HeartbeatResponse>::failed(r.error);
  return DecodedMessage<HeartbeatResponse>::ok(std::move(answer));
}

// Stricter than the heartbeat answer: here a missing or null key is a failure, since the record
// has nothing else to offer.
DecodedMessage<CloudPublicKeyRespons> decodeCloudPublicKeyRespons(std::string_view body) {
  std::string error;
  auto doc = parse(body, error);
  if (!doc) return DecodedMessage<CloudPublicKeyRespons>::failed(error);
  if (!doc->is_object()) return DecodedMessage<CloudPublicKeyRespons>::failed("answer is not a JSON object");
  auto it = doc->find("pubkey");
  if (it == doc->end() || !it->is_string())
    return DecodedMessage<CloudPublicKeyRespons>::failed("\"pubkey\" is missing or not a string");
  return DecodedMessage<CloudPublicKeyRespons>::ok(CloudPublicKeyRespons{it->get<std::string>()});
}

std::string HeartbeatResponse::describeShape() const {
  std::string out = "{";
  auto add = [&out](const std::string& part) {
    // A length above 1 means that something already follows the opening brace.
    if (out.size() > 1) out += ", ";
    out += part;
  };
  if (signature) add(fmt::format("signature: {} chars", signature->size()));
  if (payloadData) add(fmt::format("payload: {} bytes, {} tasks", payloadData->size(), payload ? payload->tasks.size() : 0));
  if (error) add(fmt::format("error: \"{}\"", *error));
  if (publicKey) add(fmt::format("public_key: {} chars", publicKey->size()));
  return out + "}";
}

}  // namespace oblanto
