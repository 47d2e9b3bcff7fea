#pragma once

// A named value attached to a node or content element; components look entries up by name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

class KeyedWriter;
class XmlValue;

struct MetaType {
  std::optional<std::string> value;  // the element's own text
  std::string name;
  std::optional<std::string> type;  // the empty text when missing; never absent after decoding

  static MetaType decode(const XmlValue& element);
  // Writes "value" (when present), "name", "type" (when present) as keys.
  void encode(KeyedWriter& writer) const;

  // The first entry, in list order, whose name equals the given one exactly.
  static const MetaType* first(std::string_view named, const std::vector<MetaType>& in);

  friend bool operator==(const MetaType&, const MetaType&) = default;
};

}  // namespace oblanto
