#pragma once

// References to a program or channel node of the playlist by id (a data source's "program" and
// "channel"); a missing "id" is the empty text.

#include <string>

namespace oblanto {

class KeyedWriter;
class XmlValue;

struct ProgramType {
  std::string id;
  static ProgramType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const ProgramType&, const ProgramType&) = default;
};

struct ChannelType {
  std::string id;
  static ChannelType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const ChannelType&, const ChannelType&) = default;
};

}  // namespace oblanto
