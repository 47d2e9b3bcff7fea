#pragma once

// The parameters of a content element: the node parameters plus the flags of a component.

#include <optional>
#include <string>

#include "playlist/model/params_type.h"

namespace oblanto {

class ContentParamsType : public ParamsType {
 public:
  bool closable = false;
  bool draggable = false;
  bool reappear = true;
  bool isinput = false;
  bool ishero = false;
  Sparse<std::string> containerid;  // "containerid", else "targetid"

  ContentParamsType() = default;
  ContentParamsType(const ContentParamsType&) = default;
  ContentParamsType& operator=(const ContentParamsType&) = default;
  ContentParamsType(ContentParamsType&&) noexcept = default;
  ContentParamsType& operator=(ContentParamsType&&) noexcept = default;

  // For synthetic content: visible true, the other flags false, syncid empty.
  ContentParamsType(std::string name, TimeType time, PositionType position, bool draggable, bool reappear);

  // The content keys first, then the node keys of ParamsType on the same element.
  static ContentParamsType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const override;
};

}  // namespace oblanto
