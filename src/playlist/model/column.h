#pragma once

// One column of a list-view menu: its title, and what it shows as the node's own text.

#include <string>

#include "playlist/model/reading/keyword.h"

namespace oblanto {

class KeyedWriter;
class XmlValue;

enum class ColumnValue { preview, name, index, comment, duration };

template <>
struct KeywordTable<ColumnValue> {
  static constexpr std::array<std::string_view, 5> keywords{"preview", "name", "index", "comment", "duration"};
};

struct Column {
  std::string title;
  ColumnValue value = ColumnValue::name;

  static Column decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const Column&, const Column&) = default;
};

}  // namespace oblanto
