/*
 * Applies display settings to the connected displays, describes those displays for the profile,
 * and saves and restores their arrangement. The settings name a display by its UUID, the
 * arrangement file by its identifier. Modes, mirrors and origins are gathered in a backend
 * configuration and committed, while a rotation goes to the backend directly. Restoring also
 * counts the displays: too few schedule a power-off with a wake alarm, and a later restore that
 * finds enough of them voids it. The mutex guards that pending shutdown; its restart count and
 * time are kept in the settings.
 */
#include "tasks/machine/hb_display_helper.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "base/atomic_file.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/logging/own_file.h"
#include "base/number_text.h"
#include "base/settings/settings.h"
#include "platform/display/edid.h"
#include "platform/machine/power_backend.h"
#include "tasks/model/screen_arrangement.h"
#include "tasks/model/settings_answer_records.h"

namespace oblanto {
namespace {

using namespace std::chrono_literals;

// Becomes the what() text of an Error built from a kind alone, so these names turn up in the log.
const char* kindName(HBDisplayHelper::ErrorKind kind) {
  switch (kind) {
    case HBDisplayHelper::ErrorKind::noScreenId: return "noScreenId";
    case HBDisplayHelper::ErrorKind::couldNotBeginConfiguration: return "couldNotBeginConfiguration";
    case HBDisplayHelper::ErrorKind::couldNotConfigure: return "couldNotConfigure";
    case HBDisplayHelper::ErrorKind::couldNotCompleteConfiguration: return "couldNotCompleteConfiguration";
    case HBDisplayHelper::ErrorKind::couldNotFindFile: return "couldNotFindFile";
    case HBDisplayHelper::ErrorKind::invalidFile: return "invalidFile";
    case HBDisplayHelper::ErrorKind::text: return "text";
  }
  return "";
}

// The shortest decimal form of a double ("60.0", "59.94").
std::string shortestDecimal(double value) {
  std::string text = fmt::format("{}", value);
  // A whole number may come out of fmt without a point: "60" becomes "60.0", while "59.94" or a
  // form with an exponent stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// The arrangement of a few displays is a few kilobytes.
constexpr std::uintmax_t kMaxArrangementBytes = 1024 * 1024;

}  // namespace

HBDisplayHelper::Error::Error(ErrorKind kind) : std::runtime_error(kindName(kind)), kind_(kind) {}

// ---- reading the dictionary ----------------------------------------------------------------

std::optional<std::int64_t> HBDisplayHelper::integerText(const nlohmann::json& value) {
  // Numbers are expected as JSON text: "1920" reads, a bare 1920 counts as missing.
  if (!value.is_string()) return std::nullopt;
  return parseInt64(value.get<std::string>());
}

std::optional<double> HBDisplayHelper::numberText(const nlohmann::json& value) {
  if (!value.is_string()) return std::nullopt;
  return numberFromText(value.get<std::string>());  // in the C locale, whatever the player's
}

// Looks the members up under the prefix: with "display_0" the width comes from "display_0_width".
// Width, height and refresh rate must all read, otherwise there is no request, and
// changeDisplaySettings() leaves the mode alone but still looks at the rotation.
std::optional<HBDisplayHelper::ModeRequest> HBDisplayHelper::modeRequest(const nlohmann::json& settings,
                                                                         const std::string& prefix) {
  auto member = [&](const std::string& name) -> nlohmann::json {
    // A member that is not there gives a null JSON value, which integerText() and numberText()
    // turn into no value.
    const auto it = settings.find(prefix + name);
    return it == settings.end() ? nlohmann::json() : *it;
  };
  const auto width = integerText(member("_width"));
  const auto height = integerText(member("_height"));
  const auto refresh = numberText(member("_refreshrate"));
  if (!width || !height || !refresh) return std::nullopt;
  ModeRequest request{*width, *height, std::nullopt, std::nullopt, *refresh};
  // The pixel sizes count only as a pair of texts; one that does not read leaves its side free.
  if (member("_pixel_width").is_string() && member("_pixel_height").is_string()) {
    request.pixelWidth = integerText(member("_pixel_width"));
    request.pixelHeight = integerText(member("_pixel_height"));
  }
  return request;
}

// The display server counts y downwards from the top, the window system upwards from the main
// display's lower edge. With a main display of 1920x1080 at (0, 0), a 1280x720 frame at (1920, 0)
// gives x = 1920 and y = 1080 - 720 = 360.
std::pair<double, double> HBDisplayHelper::toWindowSystem(const DisplayFrame& frame, const DisplayFrame& main) {
  return {frame.x - main.x, (main.y + main.height) - (frame.y + frame.height)};
}

// The inverse of toWindowSystem(), which needs the display's height to get from its lower edge
// back to its top. The same display at (1920, 360) with height 720 gives y = 1080 - 360 - 720 = 0
// again.
std::pair<double, double> HBDisplayHelper::toDisplayServer(double x, double y, double height,
                                                           const DisplayFrame& main) {
  return {x + main.x, main.y + main.height - y - height};
}

// ---- the live displays ---------------------------------------------------------------------

std::vector<DisplayId> HBDisplayHelper::getOnlineDisplays() {
  // A failed listing is logged and whatever displays it carries are returned, so a caller sees a
  // shorter list and not an error.
  DisplayListing listing = env_.backend.listOnlineDisplays();
  if (listing.failure) LOG_ERROR("Error in obtaining online display list: {}", *listing.failure);
  return std::move(listing.displays);
}

std::string HBDisplayHelper::uuidOf(DisplayId display) {
  return displayUuid(env_.backend.edid(display), env_.backend.connector(display));
}

// Has three outcomes a caller must tell apart: no value for text that is no UUID, 0 for a UUID
// that no online display has, and otherwise the display. The unnamed bool is not read; it just
// selects this overload. The UUIDs are compared as exact text.
std::optional<DisplayId> HBDisplayHelper::getScreenId(const std::string& uuidText, bool) {
  if (!isUuidText(uuidText)) {
    LOG_ERROR("Error trying to get screen ID");
    return std::nullopt;
  }
  for (DisplayId display : getOnlineDisplays())
    if (uuidOf(display) == uuidText) return display;
  return DisplayId{0};  // a UUID, but of no online display
}

// Answers whether the display is online, without checking the form of the text: malformed text
// simply matches nothing.
bool HBDisplayHelper::getScreenId(const std::string& uuidText) {
  for (DisplayId display : getOnlineDisplays())
    if (uuidOf(display) == uuidText) return true;
  return false;
}

// A display that mirrors another is given the frame of the display it mirrors.
std::optional<DisplayFrame> HBDisplayHelper::getScreen(DisplayId display) {
  const DisplayId mirrored = env_.backend.mirrorsDisplay(display);
  return env_.backend.frame(mirrored != 0 ? mirrored : display);
}

// The size must match exactly, the pixel sizes where they are given, but the refresh rate is a
// mere preference: 59.94 asked for with 50 and 60 on offer picks 60, at a distance of 0.06 against
// 9.94. No distance is too large, so a lone 30 Hz mode of the right size is taken for a request of
// 60.
std::optional<DisplayMode> HBDisplayHelper::getMatchingDisplayMode(const ModeRequest& request, DisplayId display) {
  const auto modes = env_.backend.modes(display);
  if (!modes) {
    LOG_ERROR("Error trying to get available display modes");
    return std::nullopt;
  }
  std::vector<DisplayMode> kept;
  for (const auto& mode : *modes)
    if (mode.height == request.height && mode.width == request.width &&
        (!request.pixelWidth || mode.pixelWidth == *request.pixelWidth) &&
        (!request.pixelHeight || mode.pixelHeight == *request.pixelHeight))
      kept.push_back(mode);
  // Stable, so of two modes equally far from the wanted rate the one the backend lists first wins.
  std::stable_sort(kept.begin(), kept.end(), [&](const DisplayMode& a, const DisplayMode& b) {
    return std::fabs(request.refreshRate - a.refreshRate) < std::fabs(request.refreshRate - b.refreshRate);
  });
  if (kept.empty()) return std::nullopt;
  return kept.front();
}

// Each stage that fails throws its own kind and leaves the configuration uncommitted. A mode that
// was not found is reported after the configuration has begun, so couldNotBeginConfiguration takes
// precedence over couldNotConfigure.
void HBDisplayHelper::setDisplayMode(const ModeRequest& request, const std::string& uuidText) {
  const auto display = getScreenId(uuidText, true);
  if (!display) throw Error(ErrorKind::noScreenId);
  // No display has no modes: the transaction refuses the request below.
  const auto mode = *display != 0 ? getMatchingDisplayMode(request, *display) : std::nullopt;
  auto configuration = env_.backend.beginConfiguration();
  if (!configuration) {
    LOG_ERROR("Error trying to begin display config");
    throw Error(ErrorKind::couldNotBeginConfiguration);
  }
  if (!mode || !configuration->setMode(*display, *mode)) {
    LOG_ERROR("Error configuring display");
    throw Error(ErrorKind::couldNotConfigure);
  }
  if (!configuration->commit()) {
    LOG_ERROR("Error trying to complete display configuration.");
    throw Error(ErrorKind::couldNotCompleteConfiguration);
  }
}

// The check against the online list also turns away the 0 that getScreenId() gives for an unknown
// UUID. The rotation is not part of a configuration and has no commit of its own here.
void HBDisplayHelper::rotateDisplay(DisplayId display, int degrees) {
  const auto online = getOnlineDisplays();
  if (std::find(online.begin(), online.end(), display) == online.end()) throw Error(ErrorKind::noScreenId);
  if (auto failure = env_.backend.rotate(display, degrees)) throw Error(ErrorKind::text, *failure);
}

// `displays` maps the key prefix of a display to its UUID. One display's failure does not keep the
// others from being set: errors are logged as they occur, and the last of them is thrown once all
// displays have had their turn.
void HBDisplayHelper::changeDisplaySettings(const nlohmann::json& settings,
                                            const std::map<std::string, std::string>& displays) {
  std::optional<Error> last;
  for (const auto& [prefix, uuid] : displays) {
    if (const auto request = modeRequest(settings, prefix)) {
      try {
        setDisplayMode(*request, uuid);
      } catch (const Error& error) {
        LOG_ERROR("Error trying to set display mode: {}", error.what());
        last = error;
        continue;  // no rotation for this display
      }
    }
    const auto rotationKey = settings.find(prefix + "_rotation");
    const auto rotation = rotationKey == settings.end() ? std::nullopt : integerText(*rotationKey);
    // Guards the cast to int below: a rotation that is missing, is not text or does not fit an int
    // is passed over without an error.
    if (!rotation || *rotation < INT32_MIN || *rotation > INT32_MAX) continue;
    // A malformed UUID gets this far when there was no mode request; it is logged but does not
    // become the error thrown at the end.
    if (!isUuidText(uuid)) {
      LOG_ERROR("Error trying to get screen ID");
      continue;
    }
    try {
      const auto display = getScreenId(uuid, true);
      if (!display) throw Error(ErrorKind::noScreenId);
      rotateDisplay(*display, static_cast<int>(*rotation));
    } catch (const Error& error) {
      LOG_ERROR("Error trying to set display mode: {}", error.what());
      last = error;
    }
  }
  if (last) throw *last;
}

// The prefix goes directly before the member names, so it has to bring its own trailing
// underscore. Width, height and refresh rate are written as text, the form modeRequest() reads,
// while rotation and physical size are numbers.
nlohmann::json HBDisplayHelper::getDisplayDescription(DisplayId display, const std::string& prefix) {
  nlohmann::ordered_json d;
  d[prefix + "mainscreen"] = env_.backend.mainDisplay() == display ? 1 : 0;
  // Without a current mode the three members are left out, not sent as zero.
  if (const auto mode = env_.backend.currentMode(display)) {
    d[prefix + "refreshrate"] = shortestDecimal(twoDecimals(mode->refreshRate));
    d[prefix + "width"] = std::to_string(mode->width);
    d[prefix + "height"] = std::to_string(mode->height);
  }
  d[prefix + "id"] = uuidOf(display);
  d[prefix + "rotation"] = static_cast<std::int64_t>(env_.backend.rotation(display));
  const auto [mmWidth, mmHeight] = env_.backend.physicalSize(display);
  d[prefix + "physical_width"] = mmWidth;
  d[prefix + "physical_height"] = mmHeight;
  // A mirroring display ends here with the UUID of the display it mirrors; it gets neither a
  // "mirror" member nor a list of resolutions.
  if (const DisplayId mirrored = env_.backend.mirrorsDisplay(display); mirrored != 0) {
    d[prefix + "mirrors_screen"] = uuidOf(mirrored);
    return nlohmann::json(d);
  }
  d[prefix + "mirror"] = env_.backend.inMirrorSet(display) ? 1 : 0;
  if (const auto modes = env_.backend.modes(display)) {
    auto list = nlohmann::json::array();
    for (const auto& mode : *modes)
      list.push_back({{"w", mode.width},
                      {"h", mode.height},
                      {"pw", mode.pixelWidth},
                      {"ph", mode.pixelHeight},
                      {"r", twoDecimals(mode.refreshRate)}});
    d[prefix + "available_resolutions"] = list;
  }
  return nlohmann::json(d);
}

// ---- the display profile -------------------------------------------------------------------

std::string HBDisplayHelper::getDisplayIdentifier(DisplayId display) {
  // The key of a display in the arrangement file. Two displays can share it when their serials are
  // identical, which saveArrangement() warns about.
  return displayIdentifier(parseEdid(env_.backend.edid(display)), env_.backend.connector(display));
}

// Puts all displays into one flat object. The number in a key is the display's place in the online
// list, so the second one has keys such as "display_1_width", and the numbers shift when the list
// does.
nlohmann::json HBDisplayHelper::parseDisplayProfile() {
  nlohmann::json section = nlohmann::json::object();
  const auto online = getOnlineDisplays();
  const auto mainFrame = env_.backend.frame(env_.backend.mainDisplay());
  for (size_t i = 0; i < online.size(); ++i) {
    const DisplayId display = online[i];
    const std::string prefix = "display_" + std::to_string(i) + "_";
    section.update(getDisplayDescription(display, prefix));
    const auto identity = parseEdid(env_.backend.edid(display));
    // The monitor's own name from its EDID when it has one, otherwise the name of the connector.
    section[prefix + "name"] =
        identity && identity->monitorName ? *identity->monitorName : env_.backend.connector(display);
    // The origin is left out when either frame is unknown, since it is measured from the main
    // display.
    if (const auto screen = getScreen(display); screen && mainFrame) {
      const auto [x, y] = toWindowSystem(*screen, *mainFrame);
      section[prefix + "origin_x"] = x;
      section[prefix + "origin_y"] = y;
    }
  }
  return section;
}

// ---- the arrangement -----------------------------------------------------------------------

std::vector<double> HBDisplayHelper::arrangementEntry(const DisplayFrame& screen, const DisplayFrame& main,
                                                      DisplayId display) {
  const auto [x, y] = toWindowSystem(screen, main);
  const auto mode = env_.backend.currentMode(display);
  // The order is the file's format: loadArrangement() reads the origin at 0 and 1, the size at 2
  // and 3, the rotation at 4, the pixel size at 5 and 6 and the refresh rate at 7. Moving a value
  // here means moving its index there, and files already saved would be misread.
  return {x,
          y,
          mode ? static_cast<double>(mode->width) : 0.0,
          mode ? static_cast<double>(mode->height) : 0.0,
          env_.backend.rotation(display),
          mode ? static_cast<double>(mode->pixelWidth) : 0.0,
          mode ? static_cast<double>(mode->pixelHeight) : 0.0,
          mode ? mode->refreshRate : 0.0};
}

void HBDisplayHelper::saveArrangement() {
  if (env_.arrangementFile.empty()) throw Error(ErrorKind::couldNotFindFile);
  ScreenArrangement arrangement;
  // Counts the displays skipped below for want of a frame as well, because loadArrangement()
  // compares this number with its whole online list.
  arrangement.displayCount = static_cast<std::int64_t>(getOnlineDisplays().size());
  const auto mainFrame = env_.backend.frame(env_.backend.mainDisplay());
  for (DisplayId display : getOnlineDisplays()) {
    const std::string identifier = getDisplayIdentifier(display);
    const auto screen = getScreen(display);
    if (!screen || !mainFrame) continue;
    if (arrangement.entries.count(identifier))
      LOG_WARNING("duplicate screen identifier {} detected. Check if two or more serials are identical. Stored "
                  "alignments will be incomplete.",
                  identifier);
    // Of displays with the same identifier the last one listed stays.
    arrangement.entries[identifier] = arrangementEntry(*screen, *mainFrame, display);
    const DisplayId mirrored = env_.backend.mirrorsDisplay(display);
    // The text "none" has to be the same here and in loadArrangement(), which compares it with the
    // live state.
    arrangement.mirror[identifier] = mirrored != 0 ? getDisplayIdentifier(mirrored) : "none";
  }
  std::error_code ec;
  // The error is not looked at here: if the folder is still absent, the write below fails and
  // throws.
  std::filesystem::create_directories(env_.arrangementFile.parent_path(), ec);
  if (auto failure = writeFileAtomically(env_.arrangementFile, encodeScreenArrangement(arrangement)))
    throw Error(ErrorKind::text, "could not write " + env_.arrangementFile.string() + ": " + failure->reason);
  LOG_VERBOSE("Configuration file has been saved.");
}

// Restores each online display in the order mirror, rotation, mode, origin; one that ends up
// mirroring skips what follows the mirror. Mirrors, modes and origins are collected in one
// configuration and committed at the end, whereas a rotation is carried out on the spot. Failures
// for a single display are logged and do not throw.
void HBDisplayHelper::loadArrangement() {
  if (env_.arrangementFile.empty()) throw Error(ErrorKind::couldNotFindFile);
  // An unreadable file goes to the decoder as empty text, so the decoder's answer alone decides
  // which error is thrown.
  const auto decoded = decodeScreenArrangement(readOwnFile(env_.arrangementFile, kMaxArrangementBytes).value_or(""));
  if (const auto* error = std::get_if<ArrangementReadError>(&decoded))
    throw Error(*error == ArrangementReadError::invalidFile ? ErrorKind::invalidFile : ErrorKind::couldNotFindFile);
  const auto& arrangement = std::get<ScreenArrangement>(decoded);
  auto configuration = env_.backend.beginConfiguration();
  // Without a transaction nothing can be applied; the count check still runs.
  const auto online = getOnlineDisplays();
  // Missing displays do not end the restore: those present are still arranged while a shutdown may
  // be pending.
  checkDisplayCount(arrangement.displayCount, online);
  if (!configuration) {
    LOG_ERROR("Error trying to begin display config");
    return;
  }
  // Read once before the loop, so that the origins of all displays are converted against the same
  // main frame.
  const auto mainFrame = env_.backend.frame(env_.backend.mainDisplay());
  bool changed = false;
  for (DisplayId display : online) {
    const std::string identifier = getDisplayIdentifier(display);
    const auto entry = arrangement.entries.find(identifier);
    if (entry == arrangement.entries.end()) {
      LOG_WARNING("No parameters stored for this Display {}", identifier);
      continue;
    }
    const auto& stored = entry->second;
    const DisplayId mirroredNow = env_.backend.mirrorsDisplay(display);
    const std::string current = mirroredNow != 0 ? getDisplayIdentifier(mirroredNow) : "none";
    const auto wanted = arrangement.mirror.find(identifier);
    // A display without a stored mirror state keeps the one it has; if it is mirroring now, the
    // branch below ends its turn.
    if (!arrangement.mirror.empty() && wanted != arrangement.mirror.end() && wanted->second != current) {
      // Stays 0 both for a stored "none" and for a source that is not online; setMirror() then
      // gets 0 as its target.
      DisplayId target = 0;
      for (DisplayId other : online)
        if (other != display && getDisplayIdentifier(other) == wanted->second) {
          target = other;
          break;
        }
      if (!configuration->setMirror(display, target)) {
        LOG_ERROR("failed to set correct mirror");
      } else {
        LOG_INFO("corrected mirror from {} to {}", current, wanted->second);
        changed = true;
      }
      // With no target the display stands on its own, so it goes on to its rotation, mode and
      // origin.
      if (target != 0) {
        LOG_DEBUG("Screen ist part of Mirror, no more configuration needed.");
        continue;
      }
    } else if (mirroredNow != 0) {
      LOG_DEBUG("Screen ist part of Mirror, no more configuration needed.");
      continue;
    }
    // Done outside the configuration, so `changed` is not touched. A failed rotation does not hold
    // back the mode and the origin.
    if (env_.backend.rotation(display) != stored[4]) {
      try {
        rotateDisplay(display, static_cast<int>(stored[4]));
      } catch (const Error& error) {
        LOG_ERROR("failed to rotate screen: {}", error.what());
      }
    }
    const auto mode = env_.backend.currentMode(display);
    // The indexes follow arrangementEntry(), so an entry needs its eight values. A display saved
    // without a current mode has zeros here, which match no mode of a real size, and its
    // resolution stays.
    const ModeRequest request{static_cast<std::int64_t>(stored[2]), static_cast<std::int64_t>(stored[3]),
                              static_cast<std::int64_t>(stored[5]), static_cast<std::int64_t>(stored[6]), stored[7]};
    const bool sameMode = mode && mode->height == request.height && mode->width == request.width &&
                          mode->pixelHeight == *request.pixelHeight && mode->pixelWidth == *request.pixelWidth &&
                          mode->refreshRate == request.refreshRate;
    if (!sameMode) {
      // `changed` is set when a mode was found; with none the display keeps its mode and still
      // gets its origin.
      if (const auto chosen = getMatchingDisplayMode(request, display)) {
        LOG_INFO("Changed screen resolution to: {{{}, {}}} @ {:.6f}Hz", chosen->width, chosen->height,
                 std::round(chosen->refreshRate));
        configuration->setMode(display, *chosen);
        changed = true;
      }
    }
    // Nothing has been committed yet, so this is the position before any new mode or origin takes
    // effect.
    const auto screen = getScreen(display);
    if (!screen || !mainFrame) continue;
    const auto [oldX, oldY] = toWindowSystem(*screen, *mainFrame);
    if (oldX != stored[0] || oldY != stored[1]) {
      // The stored origin counts upwards from the main display's lower left: converted with the
      // heights, not only negated, so displays of other heights land where they were.
      const double height = request.height > 0 ? static_cast<double>(request.height) : screen->height;
      // With a main display of height 1080 at (0, 0), a stored origin of (-1280, 0) and height 720
      // gives x = -1280 and y = 1080 - 0 - 720 = 360, which puts both lower edges on one line.
      const auto [x, y] = toDisplayServer(stored[0], stored[1], height, *mainFrame);
      configuration->setOrigin(display, static_cast<int>(x), static_cast<int>(y));
      LOG_INFO("Changed screen origin old: {{{:.6f}, {:.6f}}}, new: {{{:.6f}, {:.6f}}}", oldX, oldY, stored[0],
               stored[1]);
      changed = true;
    }
  }
  if (changed && !configuration->commit()) LOG_WARNING("the display server did not take the whole arrangement");
}

// Enough displays void a pending shutdown and set the restart count back to 0. Too few schedule
// one shutdown 120 s ahead, unless one is already pending or the count has passed its limit.
void HBDisplayHelper::checkDisplayCount(std::int64_t expected, const std::vector<DisplayId>& online) {
  std::lock_guard lock(mutex_);
  if (static_cast<std::int64_t>(online.size()) >= expected) {
    if (shutdownDue_) {
      // The scheduled job cannot be taken back; it carries the generation it was made with and
      // returns when that is no longer the current one.
      ++shutdownGeneration_;  // the pending shutdown is void
      shutdownDue_.reset();
    }
    settings::rebootCount.set(0);
    return;
  }
  const auto now = env_.clock.now();
  // More than an hour after the last such restart the count starts again from 0.
  if (now - settings::lastReboot.get() > 3600s) settings::rebootCount.set(0);
  // A pending shutdown keeps its deadline; repeated restores do not push it back.
  if (shutdownDue_) {
    LOG_VERBOSE("already waiting for player to shutdown. shutting down in: {:.6f}s",
                std::chrono::duration<double>(*shutdownDue_ - now).count());
    return;
  }
  // Counts 0 to 5 pass, so at most six restarts follow one another before this gives up, until the
  // count is reset.
  if (settings::rebootCount.get() > 5) return;
  LOG_WARNING("Missing display, got {} instead of {}, shutting down in 2 Minutes", online.size(), expected);
  shutdownDue_ = now + 120s;
  const auto generation = ++shutdownGeneration_;
  const std::size_t count = online.size();
  if (env_.schedule)
    env_.schedule(120s, [this, generation, expected, count] {
      {
        // Held just for the comparison and released before the shutdown work, so
        // secondsUntilShutdown() need not wait for that.
        std::lock_guard guard(mutex_);
        if (generation != shutdownGeneration_) return;
      }
      shutdownForMissingDisplay(expected, count);
    });
}

std::optional<double> HBDisplayHelper::secondsUntilShutdown() {
  std::lock_guard lock(mutex_);
  // No value means that nothing is pending; once the deadline has passed the seconds below turn
  // negative.
  if (!shutdownDue_) return std::nullopt;
  return std::chrono::duration<double>(*shutdownDue_ - env_.clock.now()).count();
}

void HBDisplayHelper::shutdownForMissingDisplay(std::int64_t expected, std::size_t online) {
  const auto now = env_.clock.now();
  // Time and count are stored before the power goes, because checkDisplayCount() relies on both to
  // limit the restarts.
  settings::lastReboot.set(now);
  const std::uint32_t count = settings::rebootCount.get() + 1;
  settings::rebootCount.set(count);
  // The pause grows with each restart in a row: 2 minutes for the first, 4 for the second, up to
  // 12 for the sixth.
  const auto delay = std::chrono::minutes(2 * count);
  DDLogCloud("Shutting Down because of missing display. Should have " + std::to_string(expected) + " but only have " +
                 std::to_string(online) + " displays. Restarting in " + std::to_string(delay.count()) + " Minutes",
             LogLevel::notice);
  if (env_.saveUnsentLogs) env_.saveUnsentLogs();
  if (env_.power == nullptr) {
    LOG_WARNING("no power control: the machine is not restarted for the missing display");
    return;
  }
  try {
    // The alarm comes before the power-off: if it cannot be set, the exception skips the
    // power-off, and the machine does not go down with nothing to wake it.
    env_.power->setWakeAlarm(now + delay);
    try {
      env_.power->act(PowerBackend::Action::powerOff);
    } catch (const std::exception& error) {
      LOG_INFO("the login manager refused to power off ({}), trying systemctl", error.what());
      // The second way to power off, tried when the first one throws. If this throws too, the
      // outer handler reports the failure to the cloud log.
      env_.power->actByCommand(PowerBackend::Action::powerOff);
    }
  } catch (const std::exception& error) {
    LOG_ERROR("missing-display restart: {}", error.what());
    DDLogCloud("failed trying to restart Player", LogLevel::alert);
  }
}

}  // namespace oblanto
