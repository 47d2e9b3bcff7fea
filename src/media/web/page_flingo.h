#pragma once

// What a web page may ask of the Flingo hand-over: the seam the player groups fill in. Targets a
// page names are only ever peers that discovery found; a page never chooses a screen for good.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "media/web/model/page_message.h"

namespace oblanto {

class PageFlingo {
 public:
  virtual ~PageFlingo() = default;

  // The addresses of the peer screens found by discovery (their local API on port 8005).
  virtual std::vector<std::string> flingoScreens() const = 0;
  // Selects a discovered screen and container for this run of the player only.
  virtual void selectScreen(const std::string& address, const std::string& container) = 0;
  // Content sent straight to the player at an address.
  virtual void simpleFlingo(const std::string& address, FlingoType type, const std::optional<std::string>& url,
                            const std::optional<std::string>& data) = 0;
  // Content sent to the selected screen: {"url": ...} for a type.
  virtual void send(FlingoType type, const nlohmann::json& body) = 0;
  virtual void flingoImage(const std::string& jpeg) = 0;
  virtual void flingoVideo(const std::string& data) = 0;
  virtual void flingoWebsite(const std::string& url, const std::string& jpeg) = 0;
  // Clears the layers at an address, at the selected screen without one.
  virtual void clearFlingo(const std::optional<std::string>& address, bool force) = 0;
};

}  // namespace oblanto
