#pragma once

// The parameters of a playlist node ("params"): name, flags, identifiers, timing and placement.
// Shared by reference: a derived content element holds the very object of its source.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "playlist/model/content/position_type.h"
#include "playlist/model/content/time_type.h"
#include "playlist/model/reading/sparse.h"

namespace oblanto {

class ParamsFields;  // an element's fields by the parameters' keys

class ParamsType {
 public:
  std::string name;
  Sparse<std::string> comment;
  Sparse<std::string> rfid;
  std::string syncid;  // normalised by the tree builder
  Sparse<std::string> customerref;
  TimeType time;
  PositionType position;
  // Last, so that a content element's flags fill the room after them.
  bool visible = true;
  bool locked = false;

  ParamsType() = default;
  ParamsType(const ParamsType&) = default;
  ParamsType& operator=(const ParamsType&) = default;
  ParamsType(ParamsType&&) noexcept = default;
  ParamsType& operator=(ParamsType&&) noexcept = default;
  virtual ~ParamsType() = default;

  // "name" and "time" required; a missing or unusable "position" is reported through the cloud-log
  // call ("component <name> has an invalid position", alert) and fails with invalidPosition.
  static ParamsType decode(const XmlValue& value);
  virtual void encode(KeyedWriter& writer) const;

 protected:
  // A node key met while walking the element (any other key is passed over).
  void readNodeKey(std::size_t key, const XmlValue& value);
  // The rest of the node keys, after the walk: the first failure of the walk, else the position
  // and the time.
  void finishNodeKeys(const ParamsFields& node);
};

}  // namespace oblanto
