#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "menu/model/remote_menu_item.h"
#include "playlist/model/playlist_level.h"

namespace oblanto {

// The components a query names: none (the whole player), those with an id (the first of "id",
// "rfid", "name"), or those of a kind keyword ("type").
struct ComponentSelector {
  enum class By { wholePlayer, id, type };
  By by = By::wholePlayer;
  std::string text;
  bool operator==(const ComponentSelector&) const = default;
};

// What a play asks for: "id", "rfid", "name", or regular playback (home).
struct PlayRequest {
  enum class By { id, rfid, name, home };
  By by = By::home;
  std::string key;
  std::string host;  // the caller, for the trigger
  bool operator==(const PlayRequest&) const = default;
};

// An on-screen notification.
struct NotificationRecord {
  std::optional<std::string> headline;
  std::optional<std::string> text;
  double duration = 20;
  std::optional<std::string> sound;  // a user-interface sound name
  bool operator==(const NotificationRecord&) const = default;
};

// What became of a usbcall's output report.
enum class UsbReportOutcome {
  sent,         // every device with the ids took it
  invalidHex,   // the data is no hex report of at most 64 bytes
  noDevice,     // no device with the ids is attached
  writeFailed,  // a device with the ids did not take it
};

// The main thread did not take a call in time (or the player is quitting).
struct MainThreadUnavailable : std::runtime_error {
  MainThreadUnavailable() : std::runtime_error("the main thread did not answer in time") {}
};

// Where an actor put content it was handed (fractions of its screen).
struct FlingoPlacement {
  std::string id;
  float x = 0, y = 0, width = 0, height = 0;
  double mirrorX = 0, mirrorY = 0;
  bool inContainer = false;
};

// A media file of the loaded content group as its record names it: the folder that holds it
// (none when the record has no folder) and its file name.
struct MediaFileRecord {
  std::optional<std::filesystem::path> folder;
  std::string filename;
  bool picture = false;  // a still picture, of which no video frame can be had
  bool operator==(const MediaFileRecord&) const = default;
};

// A media lookup: whether a content group is loaded, and the record found in it.
struct MediaLookup {
  bool libraryLoaded = false;
  std::optional<MediaFileRecord> record;
};

// What the routes do to the player. Called on the server's threads; an implementation makes each
// call on the main thread and throws MainThreadUnavailable when it cannot.
class ApiPlayer {
 public:
  virtual ~ApiPlayer() = default;

  // Releases every caller waiting for the main thread; later calls throw until reopen().
  virtual void close() {}
  virtual void reopen() {}

  // True when something plays.
  virtual bool play(const PlayRequest& request) = 0;
  virtual void stop(const ComponentSelector& selector, const std::string& host) = 0;
  virtual void pause(const ComponentSelector& selector) = 0;
  virtual void resume(const ComponentSelector& selector) = 0;
  virtual void skip(const std::string& host) = 0;
  virtual void previous(const std::string& host) = 0;

  // Moves the selected media to a position in seconds.
  virtual void skipTo(const ComponentSelector& selector, double seconds) = 0;
  // Moves every shown video by `step` seconds.
  virtual void videoSkip(double step) = 0;
  virtual void sync(const std::string& id, const std::optional<std::string>& rule) = 0;
  virtual void syncOff() = 0;
  virtual void syncOn() = 0;
  virtual void scheduler() = 0;
  virtual void setState(const nlohmann::json& values) = 0;
  // Sends the machine to sleep without waiting for it; false when this player cannot.
  virtual bool sleep() = 0;

  // Levels are fractions 0...1; the player-wide level when nothing is selected.
  virtual void setVolume(const ComponentSelector& selector, float level, double fade) = 0;
  virtual void changeVolume(const ComponentSelector& selector, float step, double fade) = 0;
  // None when the selection holds no component with sound.
  virtual std::optional<float> volume(const ComponentSelector& selector) = 0;

  virtual void showNotification(const NotificationRecord& record) = 0;
  virtual void rotate(double angle) = 0;
  // The component with that id; nothing when none.
  virtual void setOpacity(const std::string& id, float opacity) = 0;
  // None when no component has the id or its opacity was never set.
  virtual std::optional<float> opacity(const std::string& id) = 0;
  // The planned plays of an ad scheduler, one line each; empty without ad schedulers.
  virtual std::vector<std::string> adPlan(std::int64_t number, bool single) = 0;
  // The error text, none when the arrangement was stored.
  virtual std::optional<std::string> saveArrangement() = 0;
  // Another player's menu request: the entries of `level` under the element with the id
  // `target`, else the one with that name, among the loaded playlists (each entry as this
  // player's menus show it, without host); none when no element has that id or name.
  virtual std::optional<MenuInformation> menuInformation(const std::string& target, PlaylistLevel level) = 0;
  // The preview picture file of the element with that id; none when there is no such element or
  // it has no preview.
  virtual std::optional<std::filesystem::path> previewFile(const std::string& id) = 0;

  // Writes one output report, given as hex text, to the USB HID devices with these ids; on the
  // calling thread, answering at once.
  virtual UsbReportOutcome writeUsbReport(std::int64_t vendor, std::int64_t product, const std::string& hex) = 0;

  // What an actor does for its controllers. The hand-over of `query` from `sender` (the socket's
  // address): where it went, none when the request names nothing this player shows a peer.
  virtual std::optional<FlingoPlacement> flingo(const nlohmann::json& query, const std::string& sender) {
    (void)query, (void)sender;
    return std::nullopt;
  }
  // The containers of the shown slides: id to name.
  virtual nlohmann::json flingoContainers() { return nlohmann::json::object(); }
  // A command for a received layer; false when no layer has the id.
  virtual bool controlFlingo(const std::string& id, const std::string& task, std::optional<double> number,
                             const std::optional<nlohmann::json>& object) {
    (void)id, (void)task, (void)number, (void)object;
    return false;
  }
  // Empties the containers of a comma-separated list of ids.
  virtual void clearFlingoContainers(const std::string& ids) { (void)ids; }
  virtual void clearFlingos(bool force) { (void)force; }
  // Shows the screen's number; returns at once.
  virtual void identifyScreen(std::int64_t number) { (void)number; }
  virtual void setFlingoBlur(bool on) { (void)on; }
  // "blur", "white" or "black".
  virtual void setFlingoBackground(const std::string& name) { (void)name; }
  virtual void setFlingoSound(bool on) { (void)on; }

  // What a controller does for its peers and its own views. The record of `media` in the media
  // folder `content` of the loaded content group; the lookup itself runs on the caller's thread.
  virtual MediaLookup mediaFile(const std::string& content, const std::string& media) {
    (void)content, (void)media;
    return {};
  }
  // The JPEG (quality 100) of the frame of a video file at `seconds`, on the caller's thread; none
  // when the file is no video or the picture cannot be made.
  virtual std::optional<std::string> videoStill(const std::filesystem::path& file, double seconds) {
    (void)file, (void)seconds;
    return std::nullopt;
  }
  // The resolved addresses of the peer screens discovery found.
  virtual std::vector<std::string> flingoScreenAddresses() { return {}; }
  // Selects the discovered screen whose ip is `ip`; when none has it and `unlisted` allows it, a
  // screen that holds only this ip. False when nothing was selected.
  virtual bool selectFlingoScreen(const std::string& ip, bool unlisted) {
    (void)ip, (void)unlisted;
    return false;
  }
  // The container of the selected screen that the next hand-over targets.
  virtual void selectFlingoContainer(const std::string& name) { (void)name; }
  // Opens the choice of the peer screen on this screen.
  virtual void openFlingoTargets() {}
};

}  // namespace oblanto
