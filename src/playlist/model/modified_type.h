#pragma once

// A node's last change: when (the file's text, not parsed) and by whom.

#include <cstdint>
#include <string>

namespace oblanto {

class KeyedWriter;
class XmlValue;

struct UserType {
  std::int64_t id = 0;
  std::string name;

  static UserType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const UserType&, const UserType&) = default;
};

struct ModifiedType {
  std::string utc;
  UserType user;

  static ModifiedType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const ModifiedType&, const ModifiedType&) = default;
};

}  // namespace oblanto
