#pragma once

// What web pages may ask of the hand-over, carried out by the player's hub: only screens that
// discovery found are targets, and a page's choice of screen is kept as any other selection is.

#include "media/web/page_flingo.h"

namespace oblanto {

class FlingoHub;

class PlayerPageFlingo final : public PageFlingo {
 public:
  explicit PlayerPageFlingo(FlingoHub& hub) : hub_(hub) {}

  std::vector<std::string> flingoScreens() const override;
  void selectScreen(const std::string& address, const std::string& container) override;
  void simpleFlingo(const std::string& address, FlingoType type, const std::optional<std::string>& url,
                    const std::optional<std::string>& data) override;
  void send(FlingoType type, const nlohmann::json& body) override;
  void flingoImage(const std::string& jpeg) override;
  void flingoVideo(const std::string& data) override;
  void flingoWebsite(const std::string& url, const std::string& jpeg) override;
  void clearFlingo(const std::optional<std::string>& address, bool force) override;

 private:
  FlingoHub& hub_;
};

}  // namespace oblanto
