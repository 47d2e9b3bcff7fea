#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/model/clock.h"
#include "platform/display/display_backend.h"

namespace oblanto {

class PowerBackend;

// The player's one way to the displays: lists them, names them by UUID and by the identifier of
// the screen arrangement, chooses and sets modes, turns them, applies the display-settings task's
// dictionary, describes them for monitoring, and saves and restores their arrangement, powering
// the machine off and on again (a bounded number of times) when a saved display stays missing.
// Display positions in the arrangement file and in monitoring count from the lower left of the
// main display upwards; the display server's own count from the top left downwards.
class HBDisplayHelper {
 public:
  enum class ErrorKind {
    noScreenId,
    couldNotBeginConfiguration,
    couldNotConfigure,
    couldNotCompleteConfiguration,
    couldNotFindFile,
    invalidFile,
    text
  };
  // what() is the case's name, or the text of a text error.
  class Error : public std::runtime_error {
   public:
    Error(ErrorKind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    explicit Error(ErrorKind kind);
    ErrorKind kind() const { return kind_; }

   private:
    ErrorKind kind_;
  };

  struct ModeRequest {
    std::int64_t width = 0, height = 0;
    std::optional<std::int64_t> pixelWidth, pixelHeight;
    double refreshRate = 0;
  };

  struct Environment {
    DisplayBackend& backend;
    const Clock& clock;
    std::filesystem::path arrangementFile;  // "settings/ScreenArrangement.plist"
    // Runs the action once after the delay, on the thread that loads the arrangement.
    std::function<void(std::chrono::milliseconds, std::function<void()>)> schedule;
    PowerBackend* power = nullptr;  // the missing-display restart; none: it is only logged
    std::function<void()> saveUnsentLogs = {};
  };
  explicit HBDisplayHelper(Environment environment) : env_(std::move(environment)) {}

  // ---- the live displays ----
  std::vector<DisplayId> getOnlineDisplays();
  // None for a text that is no UUID (logged); 0 for the UUID of no online display.
  std::optional<DisplayId> getScreenId(const std::string& uuidText, bool fromUuid);
  // Whether a connected display has this UUID text (exactly, case included).
  bool getScreenId(const std::string& uuidText);
  // The frame of the display's screen: for a mirroring display, that of the display it mirrors.
  std::optional<DisplayFrame> getScreen(DisplayId display);
  std::optional<DisplayMode> getMatchingDisplayMode(const ModeRequest& request, DisplayId display);
  void setDisplayMode(const ModeRequest& request, const std::string& uuidText);
  void rotateDisplay(DisplayId display, int degrees);
  // Throws the last error met; every display is tried.
  void changeDisplaySettings(const nlohmann::json& settings, const std::map<std::string, std::string>& displays);
  nlohmann::json getDisplayDescription(DisplayId display, const std::string& prefix);
  std::string uuidOf(DisplayId display);

  // ---- the display profile ----
  std::string getDisplayIdentifier(DisplayId display);
  // The monitoring's display section: "display_<i>_" keys of each online display.
  nlohmann::json parseDisplayProfile();

  // ---- the arrangement ----
  void saveArrangement();
  void loadArrangement();
  // Seconds until the pending missing-display shutdown (negative once it ran), or none.
  std::optional<double> secondsUntilShutdown();

  // The reading of the dictionary's texts, as the display-settings task sends them.
  static std::optional<std::int64_t> integerText(const nlohmann::json& value);
  static std::optional<double> numberText(const nlohmann::json& value);
  static std::optional<ModeRequest> modeRequest(const nlohmann::json& settings, const std::string& prefix);
  // A frame of the display server in window-system coordinates (lower left of the main display,
  // y upwards), and back.
  static std::pair<double, double> toWindowSystem(const DisplayFrame& frame, const DisplayFrame& main);
  static std::pair<double, double> toDisplayServer(double x, double y, double height, const DisplayFrame& main);
  // Rounding to two decimals, halves away from zero.
  static double twoDecimals(double value) { return std::round(value * 100.0) / 100.0; }

 private:
  void checkDisplayCount(std::int64_t expected, const std::vector<DisplayId>& online);
  void shutdownForMissingDisplay(std::int64_t expected, std::size_t online);
  std::vector<double> arrangementEntry(const DisplayFrame& screen, const DisplayFrame& main, DisplayId display);

  Environment env_;
  std::mutex mutex_;  // the pending shutdown
  std::optional<TimePoint> shutdownDue_;
  std::uint64_t shutdownGeneration_ = 0;
};

}  // namespace oblanto
