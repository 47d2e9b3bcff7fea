/*
 * Passes the requests of web pages on to the player's FlingoHub, which does the sending and holds
 * the selection. selectScreen() looks the address up in the hub's current list of screens, the
 * same list flingoScreens() offers to the page, so a screen that has left the list in between can
 * no longer be selected.
 */
#include "app/player_page_flingo.h"

#include <algorithm>

#include "base/logging/log.h"
#include "groups/flingo_hub.h"

namespace oblanto {

std::vector<std::string> PlayerPageFlingo::flingoScreens() const {
  std::vector<std::string> addresses;
  for (const auto& screen : hub_.flingoScreens()) addresses.push_back(screen.ip);
  return addresses;
}

void PlayerPageFlingo::selectScreen(const std::string& address, const std::string& container) {
  const auto& screens = hub_.flingoScreens();
  const auto it =
      std::find_if(screens.begin(), screens.end(), [&address](const ScreenModel& s) { return s.ip == address; });
  if (it == screens.end()) {
    // An unknown address leaves both the selected screen and the container as they were.
    LOG_WARNING("screen selection dropped: {} is no peer found by discovery", address);
    return;
  }
  hub_.setSelectedFlingoScreen(*it);
  hub_.setSelectedFlingoContainer(container);
}

void PlayerPageFlingo::simpleFlingo(const std::string& address, FlingoType type, const std::optional<std::string>& url,
                                    const std::optional<std::string>& data) {
  hub_.simpleFlingo(address, type, url, data);
}

void PlayerPageFlingo::send(FlingoType type, const nlohmann::json& body) {
  // The page does not choose the region: it is fixed to the top here.
  hub_.send(type, body, ScreenRegion::Top, true);
}

void PlayerPageFlingo::flingoImage(const std::string& jpeg) { hub_.flingoImage(jpeg); }

void PlayerPageFlingo::flingoVideo(const std::string& data) { hub_.flingoVideo(data); }

void PlayerPageFlingo::flingoWebsite(const std::string& url, const std::string& jpeg) {
  // Empty picture text means no picture, so the hub gets nullopt rather than an image of zero
  // bytes.
  hub_.flingoWebsite(url, jpeg.empty() ? std::nullopt : std::optional<std::string>(jpeg));
}

void PlayerPageFlingo::clearFlingo(const std::optional<std::string>& address, bool force) {
  hub_.clearFlingo(address, force);
}

}  // namespace oblanto
