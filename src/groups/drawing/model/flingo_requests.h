#pragma once

// What a controller sends its peers and reads from their answers, without the network: the peer
// address of a region, the common keys of a hand-over, a drawn line as the peer reads it, the
// number texts, the placement and mirror controls, and the peer's answers to a hand-over and to
// the question for its containers.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "components/model/flingo_kinds.h"
#include "groups/drawing/model/drawing_line.h"
#include "groups/model/flingo_peer_records.h"

namespace oblanto {

// The region settings ("flingoIPTop", ...) and the stored selection ("selectedFlingoScreen").
struct RegionAddresses {
  std::string selected;
  std::string top, topLeft, topRight, bottom, left, right;
};

// The stored selection for every region when there is one; else the region's own address, the
// top one standing in for an empty top-left or top-right. Possibly empty.
std::string ipForRegion(ScreenRegion region, const RegionAddresses& addresses);

// "container" of a hand-over: the chosen container when the request goes to the selected screen
// and one is chosen, else the region's word.
std::string containerFor(ScreenRegion region, const std::string& address, const std::optional<std::string>& selectedIp,
                         const std::string& selectedContainer);

// The keys every hand-over carries; "add" and "infinite" only with the touchpad on.
void completeHandOver(nlohmann::json& object, FlingoType type, const std::string& container, bool touchpad,
                      bool finished);

// An unfinished hand-over (a stroke being drawn) takes the open connection; the rest, and all
// while it is not ready, HTTP.
enum class FlingoPath { tcp, http };
FlingoPath pathFor(bool connectionReady, bool finished);

// The shortest text that reads back to the same double, with a fraction part: 1 gives "1.0",
// 0.25 "0.25", 1e-05 "1e-05".
std::string numberText(double value);

// A drawn line as the hand-over object of a canvas of that size: "data" (points, colour, width,
// mode), "position" (the frame in fractions of the canvas, "x/y/w/h"), "mirror" and "id".
nlohmann::json lineHandOver(const Line& line, double canvasWidth, double canvasHeight);

// "position" and then "mirror" of a handed-over item: the mirror control keeps the position's
// "w" and "h".
nlohmann::json positionParam(const FlingoComponentsModel& item);
nlohmann::json mirrorParam(const FlingoComponentsModel& item);

// A peer's answer to a hand-over.
struct AnswerIgnored {};  // not tracked: touchpad off, no object, or placed in a container
struct AnswerIncomplete {
  std::string text;  // the whole answer, for the log
};
struct AnswerItem {
  FlingoComponentsModel item;
  bool finished = false;
  // Whether the item is kept: every kind but a line, and a line once it is finished.
  bool kept() const { return item.type != FlingoType::line || finished; }
};
using FlingoAnswer = std::variant<AnswerIgnored, AnswerIncomplete, AnswerItem>;
FlingoAnswer readFlingoAnswer(std::string_view bytes, bool touchpad);

// Strict standard base64 with padding; none for any other text.
std::optional<std::string> decodeBase64Strict(std::string_view text);

// The containers a peer offers, sorted by name; empty for anything but an object of strings.
std::vector<ContainerModel> readContainers(std::string_view body);

}  // namespace oblanto
