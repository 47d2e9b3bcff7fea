/*
 * Builds the texts sent to the credential routes and reads the answers. credentialsPayloadText
 * makes a small JSON payload, and formUrlEncode turns named fields into a form body. On the way
 * back decodeCredentialsAnswer yields the answer's members as texts, and credentialsFromPayload or
 * groupLocationFromPayload parses a payload text, JSON again, into a struct. The payload readers
 * give no reason for a failure, while decodeCredentialsAnswer returns an error text.
 */
#include "content/model/credentials_request.h"

#include <nlohmann/json.hpp>

#include "base/encoding.h"
#include "content/model/iso8601.h"

namespace oblanto {

namespace {

std::optional<nlohmann::json> parseObject(const std::string& text) {
  // With exceptions turned off, broken JSON comes back as a discarded value, which must be tested
  // before use.
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

// A missing member and one of another type both give none, so callers need a single check.
std::optional<std::string> text(const nlohmann::json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::optional<std::string> credentialsPayloadText(const std::string& key, const std::string& value) {
  try {
    // A list holding one pair that starts with a text becomes an object: "id" and "7" give
    // {"id":"7"}. dump() throws on text that is not UTF-8.
    return nlohmann::json{{key, value}}.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::string formUrlEncode(const std::map<std::string, std::string>& fields) {
  // "/" and "?" may stand in a query as they are (RFC 3986), so they are not encoded.
  auto encode = [](const std::string& in) { return percentEncode(in, "/?"); };
  std::string body;
  // The map sorts by name, so equal fields always give the same body: a = "1 2" and b = "x/y" give
  // a=1%202&b=x/y.
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    body += encode(name) + "=" + encode(value);
  }
  return body;
}

std::variant<std::map<std::string, std::string>, std::string> decodeCredentialsAnswer(std::string_view body) {
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(body);
  } catch (const nlohmann::json::exception& e) {
    return std::string("the data couldn't be read because it isn't in the correct format (") + e.what() + ")";
  }
  if (!value.is_object()) return std::string("the data couldn't be read: the answer is no object");
  std::map<std::string, std::string> out;
  for (const auto& [name, member] : value.items()) {
    // One member that is no text fails the whole answer; no partial map is returned.
    if (!member.is_string()) return "the data couldn't be read: member \"" + name + "\" is no text";
    out[name] = member.get<std::string>();
  }
  return out;
}

std::optional<TemporaryCredentials> credentialsFromPayload(const std::string& payloadText) {
  auto payload = parseObject(payloadText);
  if (!payload) return std::nullopt;
  auto secret = text(*payload, "secret");
  auto token = text(*payload, "token");
  auto expires = text(*payload, "expires");
  if (!secret || !token || !expires) return std::nullopt;
  // The fraction is mandatory: "2030-01-01T00:00:00.000Z" is read, while the same time without
  // ".000" gives no credentials.
  auto expiration = parseInternetDateTime(*expires, true);
  auto key = text(*payload, "key");
  if (!expiration || !key) return std::nullopt;
  return TemporaryCredentials{*key, *secret, *token, *expiration};
}

std::optional<GroupLocation> groupLocationFromPayload(const std::string& payloadText) {
  auto payload = parseObject(payloadText);
  if (!payload) return std::nullopt;
  auto region = text(*payload, "region");
  auto folder = text(*payload, "folder");
  auto bucket = text(*payload, "bucket");
  // Only presence and type are checked; an empty text passes.
  if (!region || !folder || !bucket) return std::nullopt;
  return GroupLocation{*region, *folder, *bucket};
}

}  // namespace oblanto
