#pragma once

#include <string>

#include "playlist/model/reading/xml_value.h"

namespace oblanto {

// A reference to a further node file. All three keys are required; only `src` is used.
struct ImportType {
  std::string src;  // relative to the folder of the importing node
  std::string shadowtag;
  std::string xpath;

  static ImportType decode(const XmlValue& value);
  bool operator==(const ImportType&) const = default;
};

}  // namespace oblanto
