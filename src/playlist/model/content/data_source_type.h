#pragma once

// Where a menu component's entries come from: this player's playlist or another player.

#include <optional>
#include <string>

#include "playlist/model/program_type.h"
#include "playlist/model/reading/keyword.h"

namespace oblanto {

class KeyedWriter;
class XmlValue;

struct DataSourceType {
  enum class SourceType { remote, playlist };

  struct RemoteType {
    std::string host;  // may be a template, rendered by the menu with the play controller's data
    std::string playlist;
    static RemoteType decode(const XmlValue& value);
    void encode(KeyedWriter& writer) const;
    friend bool operator==(const RemoteType&, const RemoteType&) = default;
  };

  SourceType type = SourceType::playlist;
  std::optional<std::string> datatype;  // "channels", "programs", else slides; "" when missing
  std::optional<ChannelType> channel;
  std::optional<ProgramType> program;
  std::optional<RemoteType> remote;  // absent also when incomplete or malformed

  static DataSourceType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;
  friend bool operator==(const DataSourceType&, const DataSourceType&) = default;
};

template <>
struct KeywordTable<DataSourceType::SourceType> {
  static constexpr std::array<std::string_view, 2> keywords{"remote", "playlist"};
};

}  // namespace oblanto
