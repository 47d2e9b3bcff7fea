#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "content/model/temporary_credentials.h"

namespace oblanto {

// The credential routes of the management server.
inline constexpr const char* kContentCredentialsRoute = "/1.0/s3credentials/";
inline constexpr const char* kSyncCredentialsRoute = "/1.0/synccredentials/";

// The payload text {"<key>":"<value>"}, compact; none when a text is not UTF-8.
std::optional<std::string> credentialsPayloadText(const std::string& key, const std::string& value);

// An HTML form body: fields in name order as name=value joined by "&"; letters, digits and
// - . _ ~ / ? stay as they are, every other byte is percent-encoded (a blank is %20).
std::string formUrlEncode(const std::map<std::string, std::string>& fields);

// The answer: a JSON object whose members are all texts. The error text describes why not.
std::variant<std::map<std::string, std::string>, std::string> decodeCredentialsAnswer(std::string_view body);

// "key", "secret", "token", "expires" (with fractional seconds) of the answer's payload text.
std::optional<TemporaryCredentials> credentialsFromPayload(const std::string& payloadText);

// Where a content group lies: "region", "folder" and "bucket" of the answer's payload text.
struct GroupLocation {
  std::string region;
  std::string folder;
  std::string bucket;
};
std::optional<GroupLocation> groupLocationFromPayload(const std::string& payloadText);

}  // namespace oblanto
