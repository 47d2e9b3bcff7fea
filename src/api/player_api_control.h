#pragma once

#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/model/api_player.h"
#include "core/main_thread_gate.h"
#include "input/hid_backend.h"

namespace oblanto {

class FlingoHub;
class FlingoReceiver;

class MainPlayControl;
class PlaybackComponent;
class VolumeState;

// The routes' calls on the one playback controller and its component models. Each call is made
// on the main thread, waiting at most kMainThreadWait for it; longer work the answer does not
// wait for (stop of the whole player, skip, previous) is queued there.
class PlayerApiControl final : public ApiPlayer {
 public:
  static constexpr std::chrono::seconds kMainThreadWait{5};

  // Made on the main thread. USB output reports go through `hid`, the machine's hidraw devices
  // without one.
  explicit PlayerApiControl(MainPlayControl& control, std::unique_ptr<HidBackend> hid = nullptr);
  ~PlayerApiControl() override;

  void close() override { main_.close(); }
  void reopen() override { main_.reopen(); }

  bool play(const PlayRequest& request) override;
  void stop(const ComponentSelector& selector, const std::string& host) override;
  void pause(const ComponentSelector& selector) override;
  void resume(const ComponentSelector& selector) override;
  void skip(const std::string& host) override;
  void previous(const std::string& host) override;
  void skipTo(const ComponentSelector& selector, double seconds) override;
  void videoSkip(double step) override;
  void sync(const std::string& id, const std::optional<std::string>& rule) override;
  void syncOff() override;
  void syncOn() override;
  void scheduler() override;
  void setState(const nlohmann::json& values) override;
  bool sleep() override;
  void setVolume(const ComponentSelector& selector, float level, double fade) override;
  void changeVolume(const ComponentSelector& selector, float step, double fade) override;
  std::optional<float> volume(const ComponentSelector& selector) override;
  void showNotification(const NotificationRecord& record) override;
  void rotate(double angle) override;
  void setOpacity(const std::string& id, float opacity) override;
  std::optional<float> opacity(const std::string& id) override;
  std::vector<std::string> adPlan(std::int64_t number, bool single) override;
  std::optional<std::string> saveArrangement() override;
  // What saves the display arrangement (any thread; set before the server starts): the failure
  // text, or none. Without one the route says it is not available.
  void setArrangementSaver(std::function<std::optional<std::string>()> save) { arrangementSaver_ = std::move(save); }
  // What sends the machine to sleep through the power commands, without waiting for it (any
  // thread; set before the server starts). Without one the route says it is not available.
  void setSleeper(std::function<void()> sleep) { sleeper_ = std::move(sleep); }
  // The element lines of an ad scheduler's plan (called on the main thread; set before the server
  // starts). Without one the plan is empty.
  using AdPlanLines = std::function<std::vector<std::string>(std::int64_t number, bool single)>;
  void setAdPlan(AdPlanLines lines) { adPlan_ = std::move(lines); }
  UsbReportOutcome writeUsbReport(std::int64_t vendor, std::int64_t product, const std::string& hex) override;
  // The tree is read on the main thread, the pictures' headers on the caller's.
  std::optional<MenuInformation> menuInformation(const std::string& target, PlaylistLevel level) override;
  std::optional<std::filesystem::path> previewFile(const std::string& id) override;

  // An actor's receiving side (set before the server starts; it outlives the server). Without one
  // nothing is handed over.
  void setFlingoReceiver(FlingoReceiver* receiver) { flingoReceiver_ = receiver; }
  std::optional<FlingoPlacement> flingo(const nlohmann::json& query, const std::string& sender) override;
  nlohmann::json flingoContainers() override;
  bool controlFlingo(const std::string& id, const std::string& task, std::optional<double> number,
                     const std::optional<nlohmann::json>& object) override;
  void clearFlingoContainers(const std::string& ids) override;
  void clearFlingos(bool force) override;
  void identifyScreen(std::int64_t number) override;
  void setFlingoBlur(bool on) override;
  void setFlingoBackground(const std::string& name) override;
  void setFlingoSound(bool on) override;

  // A controller's peer screens (set before the server starts; it outlives the server). Without
  // one no screen is known or selected.
  void setFlingoHub(FlingoHub* hub) { flingoHub_ = hub; }
  MediaLookup mediaFile(const std::string& content, const std::string& media) override;
  // Decoded on the caller's thread, in an event loop of its own.
  std::optional<std::string> videoStill(const std::filesystem::path& file, double seconds) override;
  std::vector<std::string> flingoScreenAddresses() override;
  bool selectFlingoScreen(const std::string& ip, bool unlisted) override;
  void selectFlingoContainer(const std::string& name) override;
  void openFlingoTargets() override;

 private:
  // Runs `body` on the main thread with the controller; throws MainThreadUnavailable.
  void onMain(const std::function<void(MainPlayControl&)>& body);
  void later(std::function<void(MainPlayControl&)> body);
  // The models a selector names; none for the whole player. On the main thread.
  std::optional<std::vector<PlaybackComponent*>> select(MainPlayControl& control, const ComponentSelector& selector);

  MainThreadGate main_;
  QPointer<MainPlayControl> control_;  // read on the main thread only
  VolumeState& volumeState_;           // the player's level, read from any thread
  std::unique_ptr<HidBackend> hid_;    // any thread
  std::function<std::optional<std::string>()> arrangementSaver_;
  std::function<void()> sleeper_;
  AdPlanLines adPlan_;
  FlingoReceiver* flingoReceiver_ = nullptr;
  FlingoHub* flingoHub_ = nullptr;
};

}  // namespace oblanto
