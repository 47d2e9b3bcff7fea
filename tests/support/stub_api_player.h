/*
 * Answers the calls of the local API's player interface with fixed values and without side
 * effects, so that a derived class overrides just the calls it wants to watch. Commands drop their
 * arguments and keep no state, so a later query does not reflect them. Most queries answer with
 * nothing: an empty optional or an empty list.
 */
#pragma once

#include "api/model/api_player.h"

namespace oblanto::testing {

// A player of the local API that does nothing and finds nothing; tests and benchmarks override
// what they look at.
class StubApiPlayer : public ApiPlayer {
 public:
  bool play(const PlayRequest&) override { return true; }
  void stop(const ComponentSelector&, const std::string&) override {}
  void pause(const ComponentSelector&) override {}
  void resume(const ComponentSelector&) override {}
  void skip(const std::string&) override {}
  void previous(const std::string&) override {}
  void skipTo(const ComponentSelector&, double) override {}
  void videoSkip(double) override {}
  void sync(const std::string&, const std::optional<std::string>&) override {}
  void syncOff() override {}
  void syncOn() override {}
  void scheduler() override {}
  void setState(const nlohmann::json&) override {}
  bool sleep() override { return false; }
  void setVolume(const ComponentSelector&, float, double) override {}
  void changeVolume(const ComponentSelector&, float, double) override {}
  // Full volume for every selector, whatever setVolume() or changeVolume() was given before;
  // opacity(), by contrast, answers that there is no value.
  std::optional<float> volume(const ComponentSelector&) override { return 1.0f; }
  void showNotification(const NotificationRecord&) override {}
  void rotate(double) override {}
  void setOpacity(const std::string&, float) override {}
  std::optional<float> opacity(const std::string&) override { return std::nullopt; }
  std::vector<std::string> adPlan(std::int64_t, bool) override { return {}; }
  std::optional<std::string> saveArrangement() override { return std::nullopt; }
  UsbReportOutcome writeUsbReport(std::int64_t, std::int64_t, const std::string&) override {
    // The outcome is fixed, so nothing is written and the time range and text passed in play no
    // part.
    return UsbReportOutcome::noDevice;
  }
  std::optional<MenuInformation> menuInformation(const std::string&, PlaylistLevel) override { return std::nullopt; }
  std::optional<std::filesystem::path> previewFile(const std::string&) override { return std::nullopt; }
};

}  // namespace oblanto::testing
