/*
 * Turns raw player readings into what the info bar draws, without keeping any state. Lengths all
 * derive from one cleaned width and height, figures become fixed-width text and a quality colour,
 * and levels become icon code points through ordered threshold tests. Input that is not a number
 * is caught either by an explicit check or by comparisons arranged so that it falls into a chosen
 * branch.
 */
#include "menu/model/infobar_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "playback/model/player_state.h"

namespace oblanto {
namespace {

double usable(double length) { return std::isfinite(length) && length > 0 ? length : 0; }

std::string printed(const char* format, auto... values) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, format, values...);
  // snprintf returns the length the full text would have had, so it is capped at the 63 characters
  // that the buffer really holds; a huge resolution is cut, not read past the end.
  return n < 0 ? std::string() : std::string(text, std::min<std::size_t>(std::size_t(n), sizeof text - 1));
}

}  // namespace

InfobarSizes infobarSizes(double width, double height) {
  InfobarSizes s;
  s.width = usable(width);
  s.height = usable(height);
  // Type and bar height follow the shorter side, so turning the screen keeps them: 1920 x 1080
  // gives text of 22.95, bars of 50.49 and a margin of 27.
  const double m = std::min(s.width, s.height);
  s.textSize = m * 0.05 * 0.5 * 0.85;
  s.barHeight = m * 0.055 * 0.85;
  s.margin = std::min(s.width * 0.025, s.height * 0.025);
  s.landscape = s.width > 1.3 * s.height;
  s.barWidth = s.width - 2 * s.margin;
  s.cornerRadius = s.barHeight * 0.5;
  s.valueBoxWidth = s.textSize * 4.2;
  s.badgeSize = s.barHeight * 0.8;
  s.badgeGap = s.barHeight * 0.1;
  s.wideGap = s.width * 0.015;
  s.midGap = s.width * 0.01;
  s.narrowGap = s.width * 0.005;
  return s;
}

InfobarItems infobarItems(bool syncEnabled, bool syncMaster, bool manuelSyncOff, bool landscape) {
  InfobarItems items;
  items.sync = syncEnabled && !manuelSyncOff;
  items.clockDifference = items.sync && !syncMaster;
  items.videoDifference = items.sync && !syncMaster;
  // Tests the setting, not `items.sync`: an upright player whose synchronisation is only switched
  // off by hand still hides this group.
  items.resolutionAndNetwork = landscape || !syncEnabled;
  return items;
}

std::string syncFigureText(double milliseconds) {
  const double r = std::round(milliseconds);  // halves away from zero
  // Rounding comes first, so 9999.4 still prints as 9999 while 9999.5 becomes ERR. The negated
  // test also keeps NaN and infinities away from the cast to int, which is undefined for them.
  if (!(std::abs(r) <= 9999)) return "ERR";   // also NaN
  const int whole = static_cast<int>(r);
  // The width counts the minus sign, so both forms keep four digits: 7 gives "0007" and -12 gives
  // "-0012".
  return whole >= 0 ? printed("%04d", whole) : printed("%05d", whole);
}

FigureColour slideFigureColour(double skipDiff, std::string_view slideID) {
  if (slideID.empty()) return FigureColour::sync;
  // Leading and lagging count alike. NaN fails both comparisons below and ends as red.
  const double d = std::abs(skipDiff);
  if (d <= 100) return FigureColour::green;
  if (d <= 150) return FigureColour::orange;
  return FigureColour::red;
}

FigureColour videoFigureColour(double videoDiff, std::string_view videoID, double threshold) {
  if (videoID.empty()) return FigureColour::sync;
  const double d = std::abs(videoDiff);
  if (d <= threshold) return FigureColour::green;
  if (d <= 1.5 * threshold) return FigureColour::orange;
  return FigureColour::red;
}

std::string_view toString(FigureColour colour) {
  switch (colour) {
    case FigureColour::green: return "green";
    case FigureColour::orange: return "orange";
    case FigureColour::red: return "red";
    case FigureColour::sync: break;
  }
  return "sync";
}

char32_t volumeGlyph(float level) {
  if (level == 0) return 0xE410;
  if (level <= 0.25f) return 0xE411;
  if (level <= 0.5f) return 0xE412;
  if (level <= 0.75f) return 0xE413;
  return 0xE414;
}

// The outer tests catch the extremes before the doubling, so no reading can overflow it. Between
// them -99 to -51 dBm maps to 2 to 98: -88 gives 24 and the lowest of these glyphs, -87 gives 26
// and the next.
char32_t wifiGlyph(std::optional<int> rssi) {
  if (!rssi) return 0xE42A;
  const int r = *rssi;
  if (r < -99) return 0xE426;
  if (r > -51) return 0xE42A;
  const int q = 2 * (r + 100);
  if (q < 26) return 0xE427;
  if (q < 51) return 0xE428;
  if (q < 76) return 0xE429;
  return 0xE42A;
}

char32_t networkGlyph(InfobarNetwork network, std::optional<int> rssi) {
  switch (network) {
    case InfobarNetwork::other: return 0xE423;
    case InfobarNetwork::wifi: return wifiGlyph(rssi);
    case InfobarNetwork::cellular: return 0xF431;
    case InfobarNetwork::wiredEthernet: return 0xE433;
    case InfobarNetwork::none:
    case InfobarNetwork::loopback: break;
  }
  return 0xE435;
}

std::string clockText(int hour, int minute, int second, int millisecond, bool withTenths) {
  if (!withTenths) return printed("%02d:%02d:%02d", hour, minute, second);
  // The clamp keeps the tenths to one digit, 0 to 9, even for a millisecond value outside its
  // range.
  return printed("%02d:%02d:%02d,%d", hour, minute, second, std::clamp(millisecond, 0, 999) / 100);
}

std::string resolutionText(double width, double height, double scale) {
  if (!(std::isfinite(scale) && scale > 0)) scale = 1;
  return printed("%.0fx%.0f", usable(width) * scale, usable(height) * scale);
}

std::string namesLine(const std::optional<std::string>& channel, const std::optional<std::string>& program,
                      const std::optional<std::string>& slide) {
  if (!channel || !program || !slide) return {};
  return *channel + " - " + *program + " - " + *slide;
}

// NaN fails the first comparison and so gives 0.
double downloadFill(double progress) { return progress >= 0 && progress < 1 ? progress : 0; }

std::string_view playbackGlyph(std::string_view playerState) {
  const auto state = playerStateFromString(playerState);
  return state ? glyph(*state) : std::string_view();
}

bool playbackGlyphPulses(std::string_view playerState) { return playerState == "webcontent_in_homepage"; }

}  // namespace oblanto
