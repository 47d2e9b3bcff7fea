/*
 * Turns calls on the ApiPlayer interface into lines of text that a test can compare, without
 * playing anything. Most overrides build a line from their arguments with text() and number(),
 * pass it to record(), and only then return the canned answer; record() throws while busy is set
 * and otherwise appends under the mutex. flingoScreenAddresses() leaves no line and checks busy
 * itself. A test fills in the public members before it drives the routes, because the mutex guards
 * the log alone, and afterwards reads a copy through calls().
 */
#pragma once

#include <algorithm>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "api/model/api_player.h"
#include "api/model/number_forms.h"

namespace oblanto::testing {

// A player that writes down what the routes ask of it, one line a call, and answers what the
// test sets. With `busy` every call finds the main thread unavailable.
class RecordingApiPlayer final : public ApiPlayer {
 public:
  // The line is logged before this is returned, so with false a test still sees what was asked
  // for.
  bool playFinds = true;
  // A fraction, not a percentage: 1.0f comes back from /getvolume as 100.0. Empty means there is
  // no volume to report, which that route answers with 404.
  std::optional<float> volumeAnswer = 1.0f;
  std::optional<float> opacityAnswer;
  std::vector<std::string> plan;
  // Read without the lock, so set it before another thread can call in.
  bool busy = false;
  UsbReportOutcome usbAnswer = UsbReportOutcome::sent;
  std::optional<MenuInformation> menuAnswer;
  std::optional<std::filesystem::path> previewAnswer;
  std::optional<FlingoPlacement> flingoAnswer;
  bool controlFinds = true;
  // A controller's: the loaded content group's records by "content/media" (none: no group is
  // loaded), the video still, and the ips of the screens discovery found.
  std::optional<std::map<std::string, MediaFileRecord>> mediaRecords;
  std::optional<std::string> stillAnswer;
  std::vector<std::string> screens;

  // Returns a copy made under the lock, so the caller can compare it while further calls are being
  // logged.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    calls_.clear();
  }

  bool play(const PlayRequest& r) override {
    // Indexed by the numeric value of r.by: the words must stay in the order of the enumerators,
    // and a new enumerator needs a word here.
    static const char* by[] = {"id", "rfid", "name", "home"};
    record("play " + std::string(by[static_cast<int>(r.by)]) + " " + r.key + " from " + r.host);
    return playFinds;
  }
  void stop(const ComponentSelector& s, const std::string& host) override {
    record("stop " + text(s) + " from " + host);
  }
  void pause(const ComponentSelector& s) override { record("pause " + text(s)); }
  void resume(const ComponentSelector& s) override { record("resume " + text(s)); }
  void skip(const std::string& host) override { record("skip from " + host); }
  void previous(const std::string& host) override { record("previous from " + host); }
  void skipTo(const ComponentSelector& s, double seconds) override {
    record("skipTo " + text(s) + " " + number(seconds));
  }
  void videoSkip(double step) override { record("videoSkip " + number(step)); }
  void sync(const std::string& id, const std::optional<std::string>& rule) override {
    // A missing rule is written as "-", which keeps it apart from an empty one.
    record("sync " + id + " " + rule.value_or("-"));
  }
  void syncOff() override { record("syncOff"); }
  void syncOn() override { record("syncOn"); }
  void scheduler() override { record("scheduler"); }
  void setState(const nlohmann::json& values) override { record("setState " + values.dump()); }
  bool sleep() override {
    record("sleep");
    // The /sleep route turns this false into a 501.
    return false;
  }
  void setVolume(const ComponentSelector& s, float level, double fade) override {
    // The level keeps a float's short form, so zero reads "0.0", while the fade goes through
    // number() and reads "0".
    record("setVolume " + text(s) + " " + shortestFloatText(level) + " " + number(fade));
  }
  void changeVolume(const ComponentSelector& s, float step, double fade) override {
    record("changeVolume " + text(s) + " " + shortestFloatText(step) + " " + number(fade));
  }
  std::optional<float> volume(const ComponentSelector& s) override {
    record("volume " + text(s));
    return volumeAnswer;
  }
  void showNotification(const NotificationRecord& n) override {
    record("notification " + n.headline.value_or("-") + "|" + n.text.value_or("-") + "|" + number(n.duration) + "|" +
           n.sound.value_or("-"));
  }
  void rotate(double angle) override { record("rotate " + number(angle)); }
  void setOpacity(const std::string& id, float opacity) override {
    record("setOpacity " + id + " " + shortestFloatText(opacity));
  }
  std::optional<float> opacity(const std::string& id) override {
    record("opacity " + id);
    return opacityAnswer;
  }
  std::vector<std::string> adPlan(std::int64_t n, bool single) override {
    record("adPlan " + std::to_string(n) + (single ? " single" : ""));
    return plan;
  }
  std::optional<std::string> saveArrangement() override {
    record("saveArrangement");
    // A returned text makes /savearrangement answer 500.
    return std::string("no arrangement");
  }
  UsbReportOutcome writeUsbReport(std::int64_t vendor, std::int64_t product, const std::string& hex) override {
    record("usbReport " + std::to_string(vendor) + ":" + std::to_string(product) + " " + hex);
    return usbAnswer;
  }
  std::optional<MenuInformation> menuInformation(const std::string& target, PlaylistLevel level) override {
    record("menuInformation " + target + " " + std::to_string(rawValue(level)));
    return menuAnswer;
  }
  std::optional<std::filesystem::path> previewFile(const std::string& id) override {
    record("previewFile " + id);
    return previewAnswer;
  }
  std::optional<FlingoPlacement> flingo(const nlohmann::json& query, const std::string& sender) override {
    record("flingo " + query.dump() + " from " + sender);
    return flingoAnswer;
  }
  nlohmann::json flingoContainers() override {
    record("flingoContainers");
    return {{"box1", "Box"}};
  }
  bool controlFlingo(const std::string& id, const std::string& task, std::optional<double> n,
                     const std::optional<nlohmann::json>& object) override {
    // The number and the object add a piece only when present: "control L pause" against "control
    // L position {"x":0.1}".
    record("control " + id + " " + task + (n ? " " + number(*n) : "") + (object ? " " + object->dump() : ""));
    return controlFinds;
  }
  void clearFlingoContainers(const std::string& ids) override { record("clearContainers " + ids); }
  void clearFlingos(bool force) override { record(std::string("clearFlingos ") + (force ? "force" : "soft")); }
  void identifyScreen(std::int64_t n) override { record("identify " + std::to_string(n)); }
  void setFlingoBlur(bool on) override { record(std::string("blur ") + (on ? "on" : "off")); }
  void setFlingoBackground(const std::string& name) override { record("background " + name); }
  void setFlingoSound(bool on) override { record(std::string("sound ") + (on ? "on" : "off")); }
  MediaLookup mediaFile(const std::string& content, const std::string& media) override {
    record("mediaFile " + content + " " + media);
    MediaLookup lookup;
    // Two kinds of miss stay apart: without a map the lookup goes back as constructed, while a map
    // that lacks the key gives libraryLoaded with no record set.
    if (!mediaRecords) return lookup;
    lookup.libraryLoaded = true;
    if (const auto it = mediaRecords->find(content + "/" + media); it != mediaRecords->end())
      lookup.record = it->second;
    return lookup;
  }
  std::optional<std::string> videoStill(const std::filesystem::path& file, double seconds) override {
    // Only the file name is logged, so the expected line does not depend on the directory.
    record("videoStill " + file.filename().string() + " " + number(seconds));
    return stillAnswer;
  }
  // Asked before the route, so not written down.
  std::vector<std::string> flingoScreenAddresses() override {
    if (busy) throw MainThreadUnavailable();
    return screens;
  }
  bool selectFlingoScreen(const std::string& ip, bool unlisted) override {
    // Looked up before logging because the line carries the verdict. A listed ip reads "listed"
    // even if unlisted is true; an ip that is not listed passes only with unlisted.
    const bool listed = std::find(screens.begin(), screens.end(), ip) != screens.end();
    record("selectScreen " + ip + (listed ? " listed" : unlisted ? " unlisted" : " refused"));
    return listed || unlisted;
  }
  void selectFlingoContainer(const std::string& name) override { record("selectContainer " + name); }
  void openFlingoTargets() override { record("openTargets"); }

 private:
  static std::string text(const ComponentSelector& s) {
    switch (s.by) {
      case ComponentSelector::By::wholePlayer: return "player";
      case ComponentSelector::By::id: return "id:" + s.text;
      case ComponentSelector::By::type: return "type:" + s.text;
    }
    // Reached only by a value outside the enumerators.
    return "?";
  }
  static std::string number(double v) {
    std::ostringstream out;
    // Default stream format, six significant digits: 3723.75 stays as it is, 7200 has no decimals
    // and 1e308 reads "1e+308". Differences past the sixth digit do not show in the log.
    out << v;
    return out.str();
  }
  void record(std::string line) {
    // Thrown before the append, so a busy call leaves no line.
    if (busy) throw MainThreadUnavailable();
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(line));
  }

  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace oblanto::testing
