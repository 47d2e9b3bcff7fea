#pragma once

// A controller's list of the peer screens discovery found: one entry a serial, never this player,
// only peers on its own subnets at the address the resolver reported, sorted by name.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "groups/model/flingo_peer_records.h"

namespace oblanto {

class FlingoScreenList {
 public:
  struct Context {
    std::string ownSerial;
    std::string storedSelection;  // the setting selectedFlingoScreen: an ip or a host name
    std::function<bool(const std::string& address)> onOwnSubnet;
  };

  enum class Outcome { added, incomplete, invalidIp, offSubnet };
  struct Result {
    Outcome outcome = Outcome::incomplete;
    bool ipDiffers = false;  // the TXT "ip" is not the resolved address (which is used)
    bool selects = false;    // the stored selection names the new screen
    std::optional<ScreenModel> screen;
  };

  // A resolved service: its TXT record and where it was found.
  Result setScreen(const std::map<std::string, std::string>& txt, const ServiceEndpoint& endpoint,
                   const Context& context);
  // True when a screen of that serial was listed.
  bool removeSerial(const std::string& serial);
  void clear() { screens_.clear(); }

  const std::vector<ScreenModel>& screens() const { return screens_; }

 private:
  void dropOwnAndSort(const std::string& ownSerial);

  std::vector<ScreenModel> screens_;
};

}  // namespace oblanto
