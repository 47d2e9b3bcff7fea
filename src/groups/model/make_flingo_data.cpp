/*
 * Checks a peer's request step by step and fills one FlingoData on the way; the first failed check
 * ends the work, so a result holds either a record or a refusal. Placement starts centred from the
 * container size and is then overridden by the request. The content comes from a single source,
 * tried in the order url, content with media, data. Files, routes and address rules are reached
 * through the context's callbacks, and a missing one counts as a no, except makeId, which has a
 * fallback.
 */
#include "groups/model/make_flingo_data.h"

#include <charconv>
#include <string_view>

#include "base/encoding.h"
#include "base/uuid.h"

namespace oblanto {
namespace {

// The whole text is a decimal number (no blanks, no leading "+").
std::optional<double> decimal(std::string_view text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses trailing text: "0.5x" reads as 0.5 but stops before the x.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

const std::string* textAt(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// True for the boolean true and for the numbers 1 and 1.0; the text "1" and a missing key give
// false.
bool equalsOne(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  return it->is_number() && it->get<double>() == 1.0;
}

bool isPlainName(const std::string& name) {
  return name.find('/') == std::string::npos && name.find("..") == std::string::npos;
}

bool handedOverKind(ComponentType kind) {
  switch (kind) {
    case ComponentType::image:
    case ComponentType::video:
    case ComponentType::website:
    case ComponentType::document:
    case ComponentType::line: return true;
    default: return false;
  }
}

// Fills x, y, width and height in that order from "0.1/0.2/0.5/0.5". An empty part takes no place,
// so "/0.1//0.2" sets x and y. A part that is no number does take one and leaves its field as it
// was: "a/0.2" sets only y. Parts after the fourth are ignored.
void readPosition(const std::string& text, FlingoData& record) {
  float* fields[] = {&record.x, &record.y, &record.width, &record.height};
  std::size_t index = 0;
  std::string_view rest = text;
  while (index < 4 && !rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty()) continue;
    if (auto value = decimal(part)) *fields[index] = static_cast<float>(*value);
    ++index;
  }
}

// Both values must be present as decimal text; otherwise the record's mirror stays as it was, and
// the request is not refused for it.
void readMirror(const nlohmann::json& mirror, FlingoData& record) {
  if (!mirror.is_object()) return;
  const std::string* x = textAt(mirror, "x");
  const std::string* y = textAt(mirror, "y");
  if (!x || !y) return;
  const auto mx = decimal(*x);
  const auto my = decimal(*y);
  if (mx && my) record.mirror = {*mx, *my};
}

FlingoDataResult refused(FlingoRefusal why) { return {std::nullopt, why}; }

}  // namespace

const char* describe(FlingoRefusal refusal) {
  switch (refusal) {
    case FlingoRefusal::noSource: return "no content source";
    case FlingoRefusal::kind: return "a kind that is not handed over";
    case FlingoRefusal::url: return "an address that is not loaded for a peer";
    case FlingoRefusal::mediaName: return "a media name with a path";
    case FlingoRefusal::dataTooLarge: return "inline data over its bound";
  }
  return "";
}

FlingoDataResult makeFlingoData(const nlohmann::json& request, const FlingoDataContext& context) {
  if (!request.is_object()) return refused(FlingoRefusal::noSource);
  FlingoData record;
  record.id = context.makeId ? context.makeId() : "FLINGO-" + makeUuidV4();
  record.name = "fullscreen";
  record.width = record.height = context.containerSize;
  // Centres the layer: a container size of 0.5 gives x = y = 0.25, and 1 gives 0.
  record.x = record.y = (1.0f - context.containerSize) / 2.0f;

  if (const std::string* type = textAt(request, "type")) {
    if (*type == "web") record.type = ComponentType::website;
    else if (auto kind = keywordCase<ComponentType>(*type)) record.type = *kind;
  }
  // Also covers a missing or unknown type, for which the record kept its default kind. It comes
  // before the content is looked at, so a refused kind reaches no file or address callback.
  if (!handedOverKind(record.type)) return refused(FlingoRefusal::kind);
  if (const std::string* position = textAt(request, "position")) readPosition(*position, record);
  if (const auto it = request.find("mirror"); it != request.end()) readMirror(*it, record);

  const std::string* content = textAt(request, "content");
  const std::string* media = textAt(request, "media");
  // A url given as text decides alone: when it is refused, content and data are not tried instead.
  if (const std::string* url = textAt(request, "url")) {
    if (!context.urlAllowed || !context.urlAllowed(*url)) return refused(FlingoRefusal::url);
    record.url = *url;
  } else if (content && media) {
    // Must come before the two callbacks below, which receive these names.
    if (!isPlainName(*content) || !isPlainName(*media)) return refused(FlingoRefusal::mediaName);
    // A file held here wins over the sender's copy. The sender's route needs a "host" in the
    // request; without one there is no source left.
    if (auto file = context.mediaFile ? context.mediaFile(*content, *media) : std::nullopt) {
      record.url = std::move(*file);
    } else if (const std::string* host = textAt(request, "host")) {
      auto route = context.senderMedia ? context.senderMedia(*content, *media, *host) : std::nullopt;
      if (!route) return refused(FlingoRefusal::url);
      record.url = std::move(*route);
    } else {
      return refused(FlingoRefusal::noSource);
    }
  } else if (const auto it = request.find("data"); it != request.end() && it->is_string()) {
    const auto& text = it->get_ref<const std::string&>();
    // Four characters carry three bytes; a longer text cannot decode within the bound.
    if (text.size() / 4 * 3 > FlingoDataContext::kMaxInlineData + 3) return refused(FlingoRefusal::dataTooLarge);
    if (auto bytes = decodeBase64LenientBytes(text)) {
      // The check on the text length rounds and leaves three bytes of slack, so the decoded size
      // decides: 67,108,868 characters pass above but can decode to 50,331,651 bytes, three over
      // the bound.
      if (bytes->size() > FlingoDataContext::kMaxInlineData) return refused(FlingoRefusal::dataTooLarge);
      record.data = std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
    }
  } else if (it != request.end() && it->is_object()) {
    record.dictionaryData = *it;
  } else {
    return refused(FlingoRefusal::noSource);
  }

  // The sender's id replaces the one made at the start.
  if (const std::string* id = textAt(request, "id")) record.id = *id;
  record.infinite = equalsOne(request, "infinite");
  return {std::move(record), std::nullopt};
}

}  // namespace oblanto
