#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace oblanto {

// "ScreenArrangement.plist": where each display stands, its mode and rotation, and which display
// mirrors which, keyed by the display identifier. Each entry holds eight numbers: the origin (x, y
// upwards from the lower left of the main display), width and height in points, rotation,
// pixel width and height, refresh rate.
struct ScreenArrangement {
  std::int64_t displayCount = 0;
  std::map<std::string, std::string> mirror;  // identifier -> mirrored identifier, or "none"
  std::map<std::string, std::vector<double>> entries;

  bool operator==(const ScreenArrangement&) const = default;
};

enum class ArrangementReadError { couldNotFindFile, invalidFile };

// An XML property list.
std::string encodeScreenArrangement(const ScreenArrangement& arrangement);
// Any property-list form. Not a dictionary (an empty file too): couldNotFindFile; "About" other
// than "ScreenArrangement": invalidFile. An entry short of eight numbers, or with a value that is
// no number, is left out (it counts as missing); a "Mirror" value that is no text likewise.
std::variant<ScreenArrangement, ArrangementReadError> decodeScreenArrangement(std::string_view bytes);

}  // namespace oblanto
