/*
 * Builds the JSON a controller sends to its peers and sorts what comes back. lineHandOver turns a
 * stroke into a new object, and completeHandOver writes the common keys into such an object in
 * place. In the other direction, readFlingoAnswer sorts an answer into ignored, incomplete or an
 * item, and readContainers reads the list of containers. The small readers numberOf and textOf
 * treat a missing key and a value of the wrong type alike. Nothing here keeps state between calls.
 */
#include "groups/drawing/model/flingo_requests.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <variant>

#include "base/encoding.h"
#include "groups/model/peer_message.h"

namespace oblanto {
namespace {

std::string_view lineModeWord(LineMode mode) {
  switch (mode) {
    case LineMode::draw: return "draw";
    case LineMode::arrow: return "arrow";
    case LineMode::line: return "line";
    case LineMode::rectangle: return "rectangle";
    case LineMode::triangle: return "triangle";
    case LineMode::circle: return "circle";
    case LineMode::pointer: return "pointer";
  }
  return "draw";
}

std::string colorText(const HexColor& c) {
  // Room for "#", six digits and the terminator; the masks keep each channel to two digits, so the
  // text is not cut off.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<unsigned>(c.red & 0xff),
                static_cast<unsigned>(c.green & 0xff), static_cast<unsigned>(c.blue & 0xff));
  return text;
}

std::optional<double> numberOf(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<std::string> textOf(const nlohmann::json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::string ipForRegion(ScreenRegion region, const RegionAddresses& a) {
  if (!a.selected.empty()) return a.selected;
  switch (region) {
    case ScreenRegion::Top: return a.top;
    case ScreenRegion::TopLeft: return a.topLeft.empty() ? a.top : a.topLeft;
    case ScreenRegion::TopRight: return a.topRight.empty() ? a.top : a.topRight;
    case ScreenRegion::Bottom: return a.bottom;
    case ScreenRegion::Left: return a.left;
    case ScreenRegion::Right: return a.right;
  }
  return {};
}

std::string containerFor(ScreenRegion region, const std::string& address, const std::optional<std::string>& selectedIp,
                         const std::string& selectedContainer) {
  // A container is chosen for one particular screen, so it counts just when the request goes to
  // that screen's address.
  if (selectedIp && *selectedIp == address && !selectedContainer.empty()) return selectedContainer;
  return std::string(rawValue(region));
}

void completeHandOver(nlohmann::json& object, FlingoType type, const std::string& container, bool touchpad,
                      bool finished) {
  // Keys already there under these names are overwritten and the others stay. The value must be an
  // object or null, since indexing another kind by key throws.
  object["container"] = container;
  object["type"] = std::string(rawValue(type));
  if (touchpad) {
    object["add"] = true;
    object["infinite"] = true;
  }
  object["finished"] = finished;
}

FlingoPath pathFor(bool connectionReady, bool finished) {
  return connectionReady && !finished ? FlingoPath::tcp : FlingoPath::http;
}

std::string numberText(double value) {
  char text[64];
  // to_chars ignores the locale, so the decimal sign stays a point where printf could write a
  // comma.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  if (ec != std::errc()) return "0.0";
  std::string out(text, end);
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";  // "n": inf and nan stay as they are
  return out;
}

nlohmann::json lineHandOver(const Line& line, double canvasWidth, double canvasHeight) {
  // Made an array explicitly, so that a line without points sends an empty list and not null.
  nlohmann::json points = nlohmann::json::array();
  for (const auto& p : line.relativePoints) points.push_back({{"x", p.x}, {"y", p.y}});
  const DrawingRect frame = line.frame.value_or(DrawingRect{});
  // A canvas without extent gives 0 instead of a division by zero. A frame at 100, 50 of size 200
  // by 100 on a 400 by 200 canvas becomes "0.25/0.25/0.5/0.5".
  auto part = [](double v, double whole) { return whole != 0 ? v / whole : 0.0; };
  const std::string position = numberText(part(frame.x, canvasWidth)) + "/" + numberText(part(frame.y, canvasHeight)) +
                               "/" + numberText(part(frame.width, canvasWidth)) + "/" +
                               numberText(part(frame.height, canvasHeight));
  nlohmann::json object;
  object["data"] = {{"points", std::move(points)},
                    {"color", colorText(line.color)},
                    {"width", line.lineWidth},
                    {"mode", std::string(lineModeWord(line.mode))}};
  object["position"] = position;
  // The flip marks travel as texts such as "1.0", unlike the stroke width above, which stays a
  // number.
  object["mirror"] = {{"x", numberText(line.mirror.width)}, {"y", numberText(line.mirror.height)}};
  object["id"] = line.id;
  return object;
}

nlohmann::json positionParam(const FlingoComponentsModel& item) {
  return {{"x", item.x}, {"y", item.y}, {"w", item.width}, {"h", item.height}};
}

nlohmann::json mirrorParam(const FlingoComponentsModel& item) {
  return {{"x", item.mirrorWidth}, {"y", item.mirrorHeight}, {"w", item.width}, {"h", item.height}};
}

std::optional<std::string> decodeBase64Strict(std::string_view text) {
  // Whole groups of four are required first, which makes the byte count computed below exact:
  // "TWE=" has one padding sign and must give 4 / 4 * 3 - 1 = 2 bytes.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  if (padding > 2) return std::nullopt;
  if (text.empty()) return std::string();
  // The lenient reading skips what is no digit and refuses digits after padding: it read strict
  // text exactly when nothing was skipped, that is when it made all the bytes the length holds.
  std::optional<std::string> bytes = decodeBase64Lenient(text);
  if (!bytes || bytes->size() != text.size() / 4 * 3 - padding) return std::nullopt;
  return bytes;
}

FlingoAnswer readFlingoAnswer(std::string_view bytes, bool touchpad) {
  if (!touchpad) return AnswerIgnored{};
  // An answer echoes the hand-over, an inline picture's base64 with it: read as a message is.
  auto read = readPeerJson(std::string(bytes));
  auto* parsed = std::get_if<nlohmann::json>(&read);
  if (!parsed || !parsed->is_object()) return AnswerIgnored{};
  const nlohmann::json& answer = *parsed;
  const auto in = answer.find("inContainer");
  // An explicit false is needed to go on; a missing or non-boolean "inContainer" is ignored just
  // like true.
  if (in == answer.end() || !in->is_boolean() || in->get<bool>()) return AnswerIgnored{};
  const auto x = numberOf(answer, "x");
  const auto y = numberOf(answer, "y");
  const auto width = numberOf(answer, "width");
  const auto height = numberOf(answer, "height");
  const auto id = textOf(answer, "id");
  const auto typeWord = textOf(answer, "type");
  const auto type = typeWord ? keywordCase<FlingoType>(*typeWord) : std::nullopt;
  // One missing, mistyped or unknown value is enough to make the answer incomplete. The replace
  // handler matters for the log text, because dump throws on invalid UTF-8 by default.
  if (!x || !y || !width || !height || !id || !type)
    return AnswerIncomplete{answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
  const auto media = textOf(answer, "media");
  const auto content = textOf(answer, "content");
  const auto data = answer.find("data");
  std::optional<std::string> bytesOf;
  // With both "media" and "content" the item refers to its content and carries no bytes. Otherwise
  // the bytes come from "data": decoded when it is a text, absent when that text is not strict
  // base64, and empty when "data" is missing or no text.
  if (!(media && content)) {
    bytesOf = std::string();
    if (data != answer.end() && data->is_string()) bytesOf = decodeBase64Strict(data->get_ref<const std::string&>());
  }
  const FlingoType kind = type.value_or(FlingoType::website);
  const bool byReference = media && content;
  AnswerItem out{FlingoComponentsModel(*id, byReference ? content : std::nullopt, byReference ? media : std::nullopt,
                                       std::move(bytesOf), kind, *x, *y, *width, *height)};
  // An object under "data", the form lineHandOver writes, is kept as the item's dictionary.
  if (data != answer.end() && data->is_object()) out.item.dictionary = *data;
  const auto mirrorX = numberOf(answer, "mirror_x");
  const auto mirrorY = numberOf(answer, "mirror_y");
  // The two flip marks are taken together or not at all.
  if (mirrorX && mirrorY) {
    out.item.mirrorWidth = *mirrorX;
    out.item.mirrorHeight = *mirrorY;
  }
  const auto finished = answer.find("finished");
  // Anything but a boolean true counts as unfinished, and kept() then turns a line down.
  out.finished = finished != answer.end() && finished->is_boolean() && finished->get<bool>();
  return out;
}

std::vector<ContainerModel> readContainers(std::string_view body) {
  // With exceptions switched off, malformed text comes back as a discarded value, which the next
  // line checks.
  const auto map = nlohmann::json::parse(body, nullptr, false);
  if (map.is_discarded() || !map.is_object()) return {};
  std::vector<ContainerModel> containers;
  for (const auto& [key, value] : map.items()) {
    // A single value that is no text empties the whole result, so the caller does not get a
    // partial list.
    if (!value.is_string()) return {};
    containers.push_back(ContainerModel{value.get<std::string>(), key});
  }
  sortByName(containers);
  return containers;
}

}  // namespace oblanto
