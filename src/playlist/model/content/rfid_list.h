#pragma once

// The RFID data of a content element: the rows of its data-source files and the template values
// that a presented tag sets.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace oblanto {

class RFIDEntry {
 public:
  // rfid and variableName lose every space, LF, tab and CR; data loses every LF, tab and CR.
  RFIDEntry(std::string_view rfid, std::string_view variableName, std::string_view data);

  const std::string& rfid() const { return rfid_; }
  const std::string& variableName() const { return variableName_; }
  const std::string& data() const { return data_; }

  friend bool operator==(const RFIDEntry&, const RFIDEntry&) = default;

 private:
  std::string rfid_;
  std::string variableName_;
  std::string data_;
};

struct RFIDList {
  std::vector<RFIDEntry> rfids;
  std::map<std::string, std::string> mustacheData;

  // Every key already present becomes the empty text; no key is added or removed.
  void resetMustacheData() {
    for (auto& [key, value] : mustacheData) value.clear();
  }
};

}  // namespace oblanto
