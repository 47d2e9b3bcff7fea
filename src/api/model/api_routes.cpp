/*
 * Turns a routed call and its query into calls on the player, and the player's results into HTTP
 * answers. handle() picks the handler by word, after the settings have decided whether that group
 * of words is served at all. The handlers read the query through small typed readers that treat a
 * value of the wrong type like an absent one, then call player_, which they share; settings and
 * context arrive as arguments. Nothing here catches MainThreadUnavailable, so it passes through to
 * the caller of handle(). Answers that carry data are text, JSON, picture bytes or a file slice.
 */
#include "api/model/api_routes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <iterator>
#include <optional>

#include <nlohmann/json.hpp>

#include "api/model/number_forms.h"
#include "base/file_text.h"
#include "base/logging/log.h"
#include "base/text.h"

namespace oblanto {
namespace {

constexpr std::string_view kSounds[] = {"swoosh", "menu", "ping", "alarm", "telegraph", "choochoo", "fanfare"};

ApiResponse ok() { return ApiResponse::withStatus(200); }
ApiResponse status(int code) { return ApiResponse::withStatus(code); }

// The value of `key` when it is text; a value of another type counts as absent.
std::optional<std::string> textOf(const ApiQuery& query, const char* key) {
  const auto it = query.find(key);
  if (it == query.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Numbers are read from text only: a JSON number such as {"step": 5} counts as absent, like text
// that is no finite number, and the calling handler then uses its default or refuses.
std::optional<double> doubleOf(const ApiQuery& query, const char* key) {
  const auto text = textOf(query, key);
  return text ? parseFiniteDouble(*text) : std::nullopt;
}

std::optional<float> floatOf(const ApiQuery& query, const char* key) {
  const auto text = textOf(query, key);
  return text ? parseFiniteFloat(*text) : std::nullopt;
}

// The first of "id", "rfid", "name" that is text decides, then "type"; a key of another type is
// passed over like an absent one.
ComponentSelector selectorOf(const ApiQuery& query) {
  // All three keys end as By::id, while handlePlay keeps them apart. Empty text still decides: an
  // empty "id" gives By::id with no text, not the whole player.
  for (const char* key : {"id", "rfid", "name"})
    if (auto text = textOf(query, key)) return ComponentSelector{ComponentSelector::By::id, *text};
  if (auto text = textOf(query, "type")) return ComponentSelector{ComponentSelector::By::type, *text};
  return ComponentSelector{};
}

// The component key of opacity and getopacity: the first of "id", "rfid", "name" that is text.
std::optional<std::string> componentKeyOf(const ApiQuery& query) {
  for (const char* key : {"id", "rfid", "name"})
    if (auto text = textOf(query, key)) return text;
  return std::nullopt;
}

// The type of a picture by its first bytes; the client reads the bytes whatever it says.
std::string pictureTypeOf(std::string_view bytes) {
  if (bytes.starts_with("\x89PNG")) return "image/png";
  if (bytes.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  if (bytes.starts_with("GIF8")) return "image/gif";
  // Bytes 4 to 7 hold the RIFF length and are passed over. The size is checked first because
  // substr throws when it starts past the end.
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return "image/webp";
  return "application/octet-stream";
}

}  // namespace

// Cuts UTF-8 text after `limit` code points without splitting one. Only bytes that are not
// continuation bytes (10xxxxxx) are counted, and the cut falls on the first byte of the character
// that is one too many. With limit 2, "äbc" (bytes C3 A4 62 63) counts at C3 and 62 and stops at
// 63, so the three bytes of "äb" are kept. Shorter text comes back whole.
std::string firstCharacters(std::string_view text, std::size_t limit) {
  std::size_t characters = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (characters == limit) break;
      ++characters;
    }
  }
  return std::string(text.substr(0, i));
}

ApiResponse ApiRoutes::handle(const RouteCall& call, const RouteContext& context, const ApiSettings& settings) {
  const RouteWord word = handlerOf(call.word);
  // Actor and controller words depend on flingoType alone. They are settled before
  // webservicesEnabled is looked at, so they are served even while that is off.
  if (isActorWord(word)) {
    if (settings.flingoType != "actor") return status(404);
    return handleActor(word, call.query, context);
  }
  if (isControllerWord(word)) {
    if (settings.flingoType != "controller") return status(404);
    return handleController(word, call.query, context);
  }
  if (!settings.webservicesEnabled) return status(404);
  const ApiQuery& q = call.query;
  switch (word) {
    case RouteWord::play: return handlePlay(q, context);
    case RouteWord::stop: return handleStop(q, context);
    case RouteWord::resume: return handleResume(q);
    case RouteWord::pause: return handlePause(q);
    case RouteWord::skip: return handleSkip(context);
    case RouteWord::previous: return handlePrevious(context);
    case RouteWord::skipto: return handleSkipto(q);
    case RouteWord::videoskip: return handleVideoskip(q);
    case RouteWord::sync: return handleSync(q);
    case RouteWord::syncoff: player_.syncOff(); return ok();
    case RouteWord::syncon: player_.syncOn(); return ok();
    case RouteWord::scheduler:
      LOG_INFO("got scheduler command");
      player_.scheduler();
      return ok();
    case RouteWord::setstate: return handleSetstate(q);
    case RouteWord::sleep: return player_.sleep() ? ok() : status(501);
    case RouteWord::volume: return handleVolume(q);
    case RouteWord::getvolume: return handleGetvolume(q);
    case RouteWord::volumeup: return handleChangeVolume(q, 1.0f);
    case RouteWord::volumedown: return handleChangeVolume(q, -1.0f);
    case RouteWord::notification: return handleNotification(q);
    case RouteWord::rotate: return handleRotate(q);
    case RouteWord::opacity: return handleOpacity(q);
    case RouteWord::getopacity: return handleGetopacity(q);
    case RouteWord::debug: return handleDebug(q, context);
    case RouteWord::usbcall: return handleUsbcall(q, settings);
    case RouteWord::savearrangement: return handleSavearrangement();
    case RouteWord::getmenuinformation: return handleGetmenuinformation(q);
    case RouteWord::geticon: return handleGeticon(q);
    // A word that passes the gates but has no case above ends here, so a new route answers 501
    // until it is given one.
    default: return status(501);
  }
}

ApiResponse ApiRoutes::handlePlay(const ApiQuery& query, const RouteContext& context) {
  LOG_INFO("got play command");
  // When none of the three keys holds text, the request keeps By::home and an empty key, which
  // asks for regular playback.
  PlayRequest request;
  request.host = context.host;
  static constexpr std::pair<const char*, PlayRequest::By> kKeys[] = {
      {"id", PlayRequest::By::id}, {"rfid", PlayRequest::By::rfid}, {"name", PlayRequest::By::name}};
  // A key of another type is passed over; the first that is text decides.
  for (const auto& [key, by] : kKeys) {
    auto text = textOf(query, key);
    if (!text) continue;
    request.by = by;
    request.key = std::move(*text);
    break;
  }
  if (!player_.play(request)) {
    LOG_INFO("Play: Could not find referenced item");
    return status(404);
  }
  LOG_INFO("Play command successfull");
  return ok();
}

ApiResponse ApiRoutes::handleStop(const ApiQuery& query, const RouteContext& context) {
  LOG_INFO("got stop command");
  player_.stop(selectorOf(query), context.host);
  return ok();
}

ApiResponse ApiRoutes::handleResume(const ApiQuery& query) {
  LOG_INFO("got resume command");
  player_.resume(selectorOf(query));
  return ok();
}

ApiResponse ApiRoutes::handlePause(const ApiQuery& query) {
  LOG_INFO("got pause command");
  player_.pause(selectorOf(query));
  return ok();
}

ApiResponse ApiRoutes::handleSkip(const RouteContext& context) {
  LOG_INFO("got skip command");
  player_.skip(context.host);
  return ok();
}

ApiResponse ApiRoutes::handlePrevious(const RouteContext& context) {
  LOG_INFO("got prev command");
  player_.previous(context.host);
  return ok();
}

ApiResponse ApiRoutes::handleSkipto(const ApiQuery& query) {
  // The long key wins when it holds a finite number; otherwise the short one is tried, then 0. An
  // unreadable "hour" therefore falls back to "h" instead of failing the request.
  auto part = [&query](const char* longKey, const char* shortKey) {
    if (auto v = doubleOf(query, longKey)) return *v;
    return doubleOf(query, shortKey).value_or(0.0);
  };
  // The parts add up to seconds: hour 1, minute 2, second 3 and millisecond 500 give 3600 + 120 +
  // 3 + 0.5 = 3723.5.
  const double position =
      part("hour", "h") * 3600 + part("minute", "m") * 60 + part("second", "s") + part("millisecond", "ms") / 1000;
  LOG_VERBOSE("skipping to {:.6f}", position);
  const ComponentSelector selector = selectorOf(query);
  // A position needs a chosen component, so a query without a selector is refused before the
  // player is touched.
  if (selector.by == ComponentSelector::By::wholePlayer) return status(400);
  player_.skipTo(selector, position);
  return ok();
}

ApiResponse ApiRoutes::handleVideoskip(const ApiQuery& query) {
  player_.videoSkip(doubleOf(query, "step").value_or(10.0));
  return ok();
}

ApiResponse ApiRoutes::handleSync(const ApiQuery& query) {
  const auto id = textOf(query, "id");
  if (!id) return status(400);
  LOG_INFO("got Sync command");
  player_.sync(*id, textOf(query, "rule"));
  return ok();
}

ApiResponse ApiRoutes::handleSetstate(const ApiQuery& query) {
  // The templates' data takes text values only.
  nlohmann::json values = nlohmann::json::object();
  // Other values are dropped without an error: {"a": "x", "b": 2} hands on only "a" and still
  // answers 200.
  for (const auto& [key, value] : query.items())
    if (value.is_string()) values[key] = value;
  player_.setState(values);
  return ok();
}

ApiResponse ApiRoutes::handleVolume(const ApiQuery& query) {
  const auto text = textOf(query, "level");
  const auto number = text ? parseWholeNumber(*text) : std::nullopt;
  // The range is checked on the whole number, before the division, so 101 is refused rather than
  // clamped to full volume. A level of 35 reaches the player as 0.35.
  if (!number || *number < 0 || *number > 100) return status(400);
  const float level = static_cast<float>(*number) / 100.0f;
  const double fade = doubleOf(query, "fade").value_or(0.0);
  player_.setVolume(selectorOf(query), std::clamp(level, 0.0f, 1.0f), fade);
  return ok();
}

ApiResponse ApiRoutes::handleGetvolume(const ApiQuery& query) {
  const auto level = player_.volume(selectorOf(query));
  if (!level) return status(404);
  // The player works in fractions and the caller in percent, so 0.5 is multiplied to 50 before it
  // is written.
  return ApiResponse::text(shortestFloatText(*level * 100.0f));
}

ApiResponse ApiRoutes::handleChangeVolume(const ApiQuery& query, float sign) {
  // The step is in percent and `sign` gives its direction: volumedown with step 25 sends -0.25,
  // and without a step -0.1. Since the sign is multiplied in, a negative step turns the direction
  // round.
  const float step = floatOf(query, "step").value_or(10.0f) * sign;
  const double fade = doubleOf(query, "fade").value_or(0.0);
  player_.changeVolume(selectorOf(query), step / 100.0f, fade);
  return ok();
}

ApiResponse ApiRoutes::handleNotification(const ApiQuery& query) {
  NotificationRecord record;
  if (auto headline = textOf(query, "headline"))
    record.headline = firstCharacters(*headline, kNotificationHeadlineLimit);
  if (auto text = textOf(query, "text")) record.text = firstCharacters(*text, kNotificationTextLimit);
  record.duration = doubleOf(query, "duration").value_or(20.0);
  if (auto sound = textOf(query, "sound")) {
    const std::string name = lowerAscii(*sound);
    // The name is matched and stored in lower case, so "Ping" becomes "ping". An unknown sound is
    // left out and the notification is still shown.
    for (std::string_view known : kSounds)
      if (name == known) record.sound = name;
  }
  player_.showNotification(record);
  return ok();
}

ApiResponse ApiRoutes::handleRotate(const ApiQuery& query) {
  const auto angle = doubleOf(query, "angle");
  if (!angle) return status(400);
  LOG_INFO("got Rotate command");
  player_.rotate(*angle);
  return ok();
}

ApiResponse ApiRoutes::handleOpacity(const ApiQuery& query) {
  const auto opacity = floatOf(query, "opacity");
  if (!opacity) return status(400);
  // Only the opacity is required. Without a component key nothing is set and the answer is still
  // 200, while getopacity answers 500 in that case.
  if (const auto id = componentKeyOf(query)) player_.setOpacity(*id, *opacity / 100.0f);
  return ok();
}

ApiResponse ApiRoutes::handleGetopacity(const ApiQuery& query) {
  const auto id = componentKeyOf(query);
  if (!id) return status(500);
  const auto opacity = player_.opacity(*id);
  if (!opacity) return status(500);
  return ApiResponse::text(shortestFloatText(*opacity * 100.0f));
}

ApiResponse ApiRoutes::handleDebug(const ApiQuery& query, const RouteContext& context) {
  // The last path segment picks the report: "/debug/ads" gives "ads". Any other ending, also
  // "/debug/ads/" with its empty last segment, leaves the list empty.
  const std::size_t slash = context.path.rfind('/');
  const std::string sub = slash == std::string::npos ? context.path : context.path.substr(slash + 1);
  std::vector<std::string> lines;
  if (sub == "ads") {
    const auto number = textOf(query, "number");
    const std::int64_t index = number ? parseWholeNumber(*number).value_or(0) : 0;
    lines = player_.adPlan(index, textOf(query, "single") == "true");
  }
  // One JSON string a line; a quote, a control character or bytes that are no UTF-8 in a media
  // name must not break the list. No lines keep the list's blank line.
  if (lines.empty()) return ApiResponse::text("[\n\n]");
  // An indent of 0 puts each entry on its own line without leading spaces. The replace handler
  // swaps invalid UTF-8 for the replacement character, where the default one would throw.
  return ApiResponse::text(
      nlohmann::json(std::move(lines)).dump(0, ' ', false, nlohmann::json::error_handler_t::replace));
}

ApiResponse ApiRoutes::handleUsbcall(const ApiQuery& query, const ApiSettings& settings) {
  const auto vendorText = textOf(query, "vendor");
  const auto productText = textOf(query, "product");
  const auto vendor = vendorText ? parseWholeNumber(*vendorText) : std::nullopt;
  const auto product = productText ? parseWholeNumber(*productText) : std::nullopt;
  if (!vendor || !product || !textOf(query, "data")) return status(400);
  const std::pair<std::int64_t, std::int64_t> device(vendor.value_or(0), product.value_or(0));
  const auto& allowed = settings.usbcallAllowedDevices;
  // Vendor and product must match one entry as a pair, so an empty list refuses every device. This
  // comes before the player sees the data: bad hex for a device off the list answers 403, not 400.
  if (std::find(allowed.begin(), allowed.end(), device) == allowed.end()) {
    LOG_WARNING("usbcall to device {}:{} refused: not in usbcallAllowedDevices", device.first, device.second);
    return status(403);
  }
  switch (player_.writeUsbReport(device.first, device.second, *textOf(query, "data"))) {
    case UsbReportOutcome::sent: return ok();
    case UsbReportOutcome::invalidHex: return status(400);
    case UsbReportOutcome::noDevice:
      LOG_INFO("usbcall: no device {}:{} attached", device.first, device.second);
      return status(404);
    case UsbReportOutcome::writeFailed:
      LOG_ERROR("usbcall: device {}:{} did not take the report", device.first, device.second);
      return status(500);
  }
  return status(500);
}

ApiResponse ApiRoutes::handleSavearrangement() {
  // The optional carries the error text, so a value here means failure.
  if (auto error = player_.saveArrangement()) {
    LOG_ERROR("error saving arrangement {}", *error);
    return status(500);
  }
  return ok();
}

// Names the words that handle() passes to handleActor. The two lists must agree: a word added only
// here answers 404 from handleActor's default, and one added only there is never sent to it.
bool isActorWord(RouteWord word) {
  switch (word) {
    case RouteWord::flingo:
    case RouteWord::getflingocontainer:
    case RouteWord::control:
    case RouteWord::clearflingo:
    case RouteWord::identifyscreen:
    case RouteWord::flingoblur:
    case RouteWord::flingobackground:
    case RouteWord::flingosound: return true;
    default: return false;
  }
}

namespace {

// JSON true or false, or the numbers 1 and 0.
std::optional<bool> booleanOf(const ApiQuery& query, const char* key) {
  const auto it = query.find(key);
  if (it == query.end()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  if (it->is_number()) {
    const double v = it->get<double>();
    if (v == 1.0) return true;
    if (v == 0.0) return false;
  }
  return std::nullopt;
}

// JSON text as the caller may read it; none when it cannot be written (text that is no UTF-8).
std::optional<std::string> jsonText(const nlohmann::json& value) {
  // dump() throws on text that is not UTF-8. Only JSON exceptions are caught, and the argument is
  // worked out before the call, so an exception from the player is not swallowed here.
  try {
    return value.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

ApiResponse ApiRoutes::handleActor(RouteWord word, const ApiQuery& query, const RouteContext& context) {
  switch (word) {
    case RouteWord::flingo: return handleFlingo(query, context);
    case RouteWord::getflingocontainer: {
      const auto text = jsonText(player_.flingoContainers());
      if (!text) return status(500);
      return ApiResponse{200, *text, "application/json", {}, {}};
    }
    case RouteWord::control: return handleControl(query);
    case RouteWord::clearflingo: return handleClearflingo(query);
    case RouteWord::identifyscreen: return handleIdentifyscreen(query);
    case RouteWord::flingoblur: return handleFlingoblur(query);
    case RouteWord::flingobackground: return handleFlingobackground(query);
    case RouteWord::flingosound: return handleFlingosound(query);
    default: return status(404);
  }
}

ApiResponse ApiRoutes::handleFlingo(const ApiQuery& query, const RouteContext& context) {
  const auto placed = player_.flingo(query, context.host);
  if (!placed) return status(400);
  // The answer starts as a copy of the query, so keys the player does not set return to the caller
  // unchanged. The placement is written over it afterwards and wins, also for "id".
  nlohmann::json answer = query;
  // A peer's secret is its proof, never sent back.
  answer.erase("secret");
  answer["id"] = placed->id;
  answer["x"] = placed->x;
  answer["y"] = placed->y;
  answer["width"] = placed->width;
  answer["height"] = placed->height;
  answer["mirror_x"] = placed->mirrorX;
  answer["mirror_y"] = placed->mirrorY;
  answer["inContainer"] = placed->inContainer;
  // Shown, but the answer cannot be written: the caller must not take it for one.
  const auto text = jsonText(answer);
  if (!text) return status(500);
  return ApiResponse{200, *text, "application/json", {}, {}};
}

ApiResponse ApiRoutes::handleControl(const ApiQuery& query) {
  // Taken before the query is read, so the logged latency covers the reading and the player's
  // call. The steady clock keeps a change of the system time out of it.
  const auto arrived = std::chrono::steady_clock::now();
  LOG_INFO("got flingo control command");
  const auto task = textOf(query, "task");
  const auto id = textOf(query, "id");
  if (!task || !id) return status(400);
  std::optional<double> number;
  std::optional<nlohmann::json> object;
  // A number and an object go to the player in separate arguments. With "param" absent or of
  // another type both stay none, and the command is still sent.
  if (const auto it = query.find("param"); it != query.end()) {
    if (it->is_number()) number = it->get<double>();
    else if (it->is_object()) object = *it;
  }
  if (!player_.controlFlingo(*id, *task, number, object)) return status(404);
  const double latency = std::chrono::duration<double>(std::chrono::steady_clock::now() - arrived).count();
  LOG_INFO("Latency: {:.6f}", latency);
  return ok();
}

ApiResponse ApiRoutes::handleClearflingo(const ApiQuery& query) {
  LOG_INFO("got flingo clear command");
  // An empty "name" counts as no name and falls through to clearing everything.
  if (const auto names = textOf(query, "name"); names && !names->empty()) {
    player_.clearFlingoContainers(*names);
    return ok();
  }
  // "force" holds unless it is JSON false or the number 0, since booleanOf gives none for anything
  // else it cannot read.
  player_.clearFlingos(booleanOf(query, "force").value_or(true));
  return ok();
}

ApiResponse ApiRoutes::handleIdentifyscreen(const ApiQuery& query) {
  LOG_INFO("got identifyScreen command");
  std::optional<std::int64_t> number;
  // Text and JSON integers are both accepted. Text that is no whole number does not reach the
  // second branch, and a fraction such as 2.5 is no integer, so both end in 400.
  if (const auto text = textOf(query, "id")) number = parseWholeNumber(*text);
  else if (const auto it = query.find("id"); it != query.end() && it->is_number_integer())
    number = it->get<std::int64_t>();
  if (!number) return status(400);
  player_.identifyScreen(*number);
  return ok();
}

ApiResponse ApiRoutes::handleFlingoblur(const ApiQuery& query) {
  std::optional<bool> on;
  auto fromText = [&](const char* key, bool meansOn) {
    if (const auto text = textOf(query, key)) {
      if (*text == "true") on = meansOn;
      else if (*text == "false") on = !meansOn;
    }
  };
  auto fromNumber = [&](const char* key, bool meansOn) {
    const auto it = query.find(key);
    if (it == query.end() || !(it->is_number() || it->is_boolean())) return;
    const double v = it->is_boolean() ? (it->get<bool>() ? 1.0 : 0.0) : it->get<double>();
    if (v == 1.0) on = meansOn;
    else if (v == 0.0) on = !meansOn;
  };
  // The order decides when both keys are sent, since a later reading overwrites an earlier one:
  // numbers and JSON booleans beat text, and within each kind "off" beats "on". With "on" as the
  // text "true" and "off" as 1, the first call sets true, the last sets false, and the blur goes
  // off. Unreadable values change nothing; 400 follows only when no key could be read.
  fromText("on", true);
  fromText("off", false);
  fromNumber("on", true);
  fromNumber("off", false);
  if (!on) return status(400);
  player_.setFlingoBlur(*on);
  return ok();
}

ApiResponse ApiRoutes::handleFlingobackground(const ApiQuery& query) {
  const auto name = textOf(query, "background");
  // The names are compared exactly, so "White" is refused, while flingosound ignores case.
  if (!name || (*name != "blur" && *name != "white" && *name != "black")) return status(400);
  player_.setFlingoBackground(*name);
  return ok();
}

ApiResponse ApiRoutes::handleFlingosound(const ApiQuery& query) {
  const auto sound = textOf(query, "sound");
  if (!sound) return status(400);
  const std::string word = lowerAscii(*sound);
  if (word != "on" && word != "off") return status(400);
  player_.setFlingoSound(word == "on");
  return ok();
}

}  // namespace oblanto

namespace oblanto {

ApiResponse ApiRoutes::handleGetmenuinformation(const ApiQuery& query) {
  const auto target = textOf(query, "target");
  if (!target) return status(400);
  // Only a number of the body is a level: a GET query's text never is.
  const auto level = query.find("level");
  if (level == query.end() || !level->is_number_integer()) return status(400);
  // A number past the 64-bit range wraps to a negative one, outside the levels too.
  const std::int64_t raw = level->get<std::int64_t>();
  // The range is checked before the cast to int, because narrowing could turn a large number into
  // a valid level: 4294967297 would typically become 1.
  const auto kind = raw < 0 || raw > 5 ? std::nullopt : playlistLevelFromInt(static_cast<int>(raw));
  if (!kind) return status(400);
  const auto information = player_.menuInformation(*target, *kind);
  if (!information) return status(404);
  return ApiResponse{200, encodeMenuInformation(*information), "application/json", {}, {}};
}

ApiResponse ApiRoutes::handleGeticon(const ApiQuery& query) {
  const auto id = textOf(query, "id");
  if (!id) return status(400);
  const auto file = player_.previewFile(*id);
  if (!file) return status(404);
  // An element whose preview picture is not there has none; one that is there but cannot be read
  // (no regular file, past the bound) is the player's fault.
  auto bytes = readFileText(*file, kPreviewFileLimit);
  if (!bytes) return status(errno == ENOENT || errno == ENOTDIR ? 404 : 500);
  // The type must be read before the bytes are moved into the answer, or it would be judged from a
  // moved-from string.
  std::string type = pictureTypeOf(*bytes);
  return ApiResponse{200, std::move(*bytes), std::move(type), {}, {}};
}

}  // namespace oblanto

namespace oblanto {
namespace {

// A folder key or a media id names one entry, never a way out of the media folder.
bool isPlainName(const std::string& name) {
  return name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Whether `file` lies below `folder`, both canonical.
bool liesInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  // Compares whole path components, not characters, so "/media/ab/x" does not lie inside
  // "/media/a". The folder itself does not count either, as nothing of `file` is left after it.
  auto f = file.begin();
  for (auto d = folder.begin(); d != folder.end(); ++d, ++f)
    if (f == file.end() || *f != *d) return false;
  return f != file.end();
}

std::string mediaTypeOf(const std::filesystem::path& file) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".mp4", "video/mp4"},        {".m4v", "video/mp4"},      {".mov", "video/quicktime"}, {".webm", "video/webm"},
      {".mkv", "video/x-matroska"}, {".jpg", "image/jpeg"},     {".jpeg", "image/jpeg"},     {".png", "image/png"},
      {".gif", "image/gif"},        {".webp", "image/webp"},    {".mp3", "audio/mpeg"},      {".m4a", "audio/mp4"},
      {".wav", "audio/wav"},        {".pdf", "application/pdf"}};
  // Only the extension decides, in any case: "clip.MP4" gives "video/mp4". handleGetmedia passes
  // the canonical path, so for a link the target's extension counts.
  const std::string extension = lowerAscii(file.extension().string());
  for (const auto& [known, type] : kTypes)
    if (extension == known) return std::string(type);
  return "application/octet-stream";
}

ApiResponse offeringRanges(ApiResponse response) {
  response.headers.emplace_back("Accept-Ranges", "bytes");
  return response;
}

}  // namespace

// Names the words handle() passes to handleController, whose switch must cover the same ones; its
// default answers 404.
bool isControllerWord(RouteWord word) {
  switch (word) {
    case RouteWord::getmedia:
    case RouteWord::flingoselection:
    case RouteWord::listflingotargets: return true;
    default: return false;
  }
}

ApiResponse ApiRoutes::handleController(RouteWord word, const ApiQuery& query, const RouteContext& context) {
  switch (word) {
    case RouteWord::getmedia: return handleGetmedia(query);
    case RouteWord::flingoselection: return handleFlingoselection(query, context);
    case RouteWord::listflingotargets: player_.openFlingoTargets(); return ok();
    default: return status(404);
  }
}

ApiResponse ApiRoutes::handleGetmedia(const ApiQuery& query) {
  const auto content = textOf(query, "content");
  const auto media = textOf(query, "media");
  if (!content || !media) return status(400);
  // Checked before the lookup, so a name with a separator never reaches the player. It gets the
  // same 404 as an unknown record.
  if (!isPlainName(*content) || !isPlainName(*media)) return status(404);
  const MediaLookup lookup = player_.mediaFile(*content, *media);
  if (!lookup.libraryLoaded || !lookup.record) return status(404);
  const MediaFileRecord& record = *lookup.record;
  if (!record.folder) return status(500);
  // Only what lies in the group's media folder, wherever links in it or the record's name point.
  std::error_code error;
  // canonical() resolves links and needs the path to exist, so a record whose folder or file is
  // gone answers 500, not 404. Both paths must be resolved, or the comparison in liesInside would
  // mix linked and real names.
  const auto folder = std::filesystem::canonical(*record.folder, error);
  if (error) return status(500);
  // An absolute filename replaces the folder in this join, which is why the result is still
  // compared with `folder` below.
  const auto file = std::filesystem::canonical(*record.folder / record.filename, error);
  if (error) return status(500);
  if (!liesInside(file, folder)) {
    LOG_WARNING("getmedia: {} of {} lies outside its media folder, not served", loggable(*media), loggable(*content));
    return status(404);
  }
  if (!std::filesystem::is_regular_file(file, error)) return status(500);
  // A picture serves as its own preview. When no still can be made, the request falls through and
  // the whole file is sent instead.
  if (textOf(query, "type") == "preview" && !record.picture) {
    if (auto still = player_.videoStill(file, kMediaPreviewSeconds))
      return offeringRanges(ApiResponse{200, std::move(*still), "image/jpeg", {}, {}});
  }
  const auto size = std::filesystem::file_size(file, error);
  if (error) return status(500);
  ApiResponse response = ApiResponse::withStatus(200);
  response.contentType = mediaTypeOf(file);
  // The slice covers the whole file from offset 0, and the bytes are not read here. It names the
  // resolved path, the one that was checked above.
  response.file = FileSlice{file, 0, size};
  return offeringRanges(std::move(response));
}

ApiResponse ApiRoutes::handleFlingoselection(const ApiQuery& query, const RouteContext& context) {
  const auto ip = textOf(query, "ip");
  const auto name = textOf(query, "name");
  if (!ip && !name) return status(400);
  if (ip) {
    // A screen discovery did not find is taken only by its number inside this machine's subnets:
    // a caller must not make the controller hand content to any host it names.
    const bool unlisted = parseIpAddress(*ip).has_value() && isPeerAddress(*ip, context.ownSubnets);
    // `unlisted` widens the choice only for a numeric address in the own subnets; a discovered
    // screen can be chosen without it.
    if (!player_.selectFlingoScreen(*ip, unlisted)) {
      LOG_WARNING("flingoselection: {} is no discovered screen nor an address on this machine's subnets",
                  loggable(*ip));
      return status(400);
    }
  }
  // The container belongs to the selected screen, so the screen is chosen first, and a refused one
  // returns before the container changes. A name alone keeps the current screen.
  if (name) player_.selectFlingoContainer(*name);
  return ok();
}

}  // namespace oblanto
