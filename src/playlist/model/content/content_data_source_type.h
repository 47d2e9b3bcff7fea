#pragma once

// A data source of a content element ("datasources"): a text file in the content group's "media"
// folder that maps RFID tags to template values.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "playlist/model/content/rfid_list.h"

namespace oblanto {

class KeyedWriter;
class XmlValue;

struct ContentDataSourceType {
  std::string origin;
  std::string source;  // file name inside the group's "media" folder
  std::string media_id;
  std::string media_file;
  std::string media_origname;
  std::string separator;  // column separator, matched literally

  // All six keys are required.
  static ContentDataSourceType decode(const XmlValue& value);
  void encode(KeyedWriter& writer) const;

  // The rows of <contentRoot>/<rootId>/media/<source>. Never fails: no root, no file, an
  // unreadable file, or a name that would leave the group's folder give no rows.
  std::vector<RFIDEntry> loadRFIDEntries(const std::string& rootId,
                                         const std::optional<std::filesystem::path>& contentRoot) const;

  friend bool operator==(const ContentDataSourceType&, const ContentDataSourceType&) = default;
};

}  // namespace oblanto
