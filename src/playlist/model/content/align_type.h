#pragma once

// The alignment of a text component ("align"); the texts are read by the text components.

#include <string>

namespace oblanto {

class KeyedWriter;
class XmlValue;

struct AlignType {
  std::string horizontal;
  std::string vertical;

  static AlignType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const AlignType&, const AlignType&) = default;
};

}  // namespace oblanto
