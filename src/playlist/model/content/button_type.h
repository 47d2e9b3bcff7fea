#pragma once

// The button of a content element: a touch hands the player one "button" action whose parameter
// `linktag` has the value `ontouch`. Never fails to decode: unreadable keys are empty texts.

#include <string>

namespace oblanto {

class KeyedWriter;
class XmlValue;

struct ButtonType {
  std::string linktag;
  std::string state;
  std::string ontouch;

  static ButtonType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const ButtonType&, const ButtonType&) = default;
};

}  // namespace oblanto
