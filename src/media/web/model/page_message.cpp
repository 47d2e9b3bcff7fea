/*
 * Turns the text a page posts into one typed message. The body is split first, then its beginning
 * picks the kind and the number of parts decides whether it is well formed.
 */
#include "media/web/model/page_message.h"

#include <string_view>
#include <vector>

#include "base/encoding.h"

namespace oblanto {
namespace {

std::vector<std::string> splitParts(const std::string& body) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const auto hash = body.find('#', start);
    parts.push_back(body.substr(start, hash == std::string::npos ? std::string::npos : hash - start));
    // The rest after the last "#" is a part too: "a##b" gives "a", "" and "b", and an empty body
    // gives one empty part.
    if (hash == std::string::npos) return parts;
    start = hash + 1;
  }
}

bool startsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

FlingoType flingoTypeNamed(const std::string& name) {
  return keywordCase<FlingoType>(name).value_or(FlingoType::website);
}

PageMessage parsePageMessage(const std::string& body) {
  const auto parts = splitParts(body);
  if (startsWith(body, "flingoSelection")) {
    if (parts.size() != 3) return MalformedMessage{};
    return FlingoSelectionMessage{parts[1], parts[2]};
  }
  if (startsWith(body, "flingo")) {
    // A "#" inside the url adds a sixth part, so such a message is malformed.
    if (parts.size() != 5) return MalformedMessage{};
    FlingoMessage m;
    m.typeName = parts[1];
    m.type = flingoTypeNamed(parts[1]);
    m.urlText = parts[2];
    if (!parts[2].empty()) m.url = parts[2];
    if (auto data = decodeBase64Lenient(parts[3]); data && !data->empty()) m.data = std::move(*data);
    m.target = parts[4];
    return m;
  }
  if (startsWith(body, "clearFlingo")) {
    if (parts.size() != 2) return MalformedMessage{};
    ClearFlingoMessage m;
    if (!parts[1].empty()) m.address = parts[1];
    return m;
  }
  if (body == "textfieldClick") return TextfieldClickMessage{};
  // Only exactly two parts with "false" second clear the flag; "next#true" and "next#false#x"
  // leave it true.
  if (startsWith(body, "next")) return NextMessage{!(parts.size() == 2 && parts[1] == "false")};
  return UnknownMessage{};
}

}  // namespace oblanto
