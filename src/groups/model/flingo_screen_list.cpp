/*
 * Keeps the discovered peer screens, one entry per announced serial, sorted and without this
 * player itself.
 */
#include "groups/model/flingo_screen_list.h"

#include <algorithm>

namespace oblanto {

// A screen without a serial stays, as it cannot be matched to this player.
void FlingoScreenList::dropOwnAndSort(const std::string& ownSerial) {
  std::erase_if(screens_, [&](const ScreenModel& s) { return s.serial && *s.serial == ownSerial; });
  sortByName(screens_);
}

FlingoScreenList::Result FlingoScreenList::setScreen(const std::map<std::string, std::string>& txt,
                                                     const ServiceEndpoint& endpoint, const Context& context) {
  Result result;
  const char* keys[] = {"serial", "name", "type", "host", "ip"};
  const bool complete = std::all_of(std::begin(keys), std::end(keys), [&](const char* k) { return txt.contains(k); });
  // An incomplete record adds nothing and keeps the default outcome.
  if (!complete) {
    dropOwnAndSort(context.ownSerial);
    return result;
  }
  ScreenModel screen;
  screen.ip = txt.at("ip");
  screen.hostname = txt.at("host");
  screen.name = txt.at("name");
  screen.serial = txt.at("serial");
  screen.endpoint = endpoint;
  if (auto type = keywordCase<PlayerType>(txt.at("type"))) screen.type = *type;
  // Tested on the announced ip, before the resolved address replaces it.
  if (screen.ip == "0.0.0.0") {
    result.outcome = Outcome::invalidIp;
    result.screen = std::move(screen);
    return result;
  }
  result.ipDiffers = screen.ip != endpoint.address;
  screen.ip = endpoint.address;
  // Without an onOwnSubnet check, no screen is accepted.
  if (screen.ip.empty() || !context.onOwnSubnet || !context.onOwnSubnet(screen.ip)) {
    result.outcome = Outcome::offSubnet;
    result.screen = std::move(screen);
    return result;
  }
  // A screen announced again, perhaps at a new address, replaces its old entry.
  std::erase_if(screens_, [&](const ScreenModel& s) { return s.serial == screen.serial; });
  screens_.push_back(screen);
  result.outcome = Outcome::added;
  // The empty test keeps "no selection" from matching an empty host name.
  result.selects = !context.storedSelection.empty() &&
                   (context.storedSelection == screen.ip || context.storedSelection == *screen.hostname);
  result.screen = std::move(screen);
  dropOwnAndSort(context.ownSerial);
  return result;
}

bool FlingoScreenList::removeSerial(const std::string& serial) {
  // True only when an entry was removed.
  return std::erase_if(screens_, [&](const ScreenModel& s) { return s.serial && *s.serial == serial; }) > 0;
}

}  // namespace oblanto
