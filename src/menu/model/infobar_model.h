#pragma once

// The info bar's measures, texts, colours and glyphs, as pure functions of the values read: the
// two bars over the screen that tell who the player is and what it does.

#include <optional>
#include <string>
#include <string_view>

namespace oblanto {

// Every length of the info bar, from the W × H points its host gives it.
struct InfobarSizes {
  double width = 0;          // W
  double height = 0;         // H
  double textSize = 0;       // s1: every text and glyph
  double barHeight = 0;      // s2
  double margin = 0;         // p: above the top bar and below the bottom bar
  bool landscape = false;    // W > 1.3 × H
  double barWidth = 0;       // W − 2p
  double cornerRadius = 0;   // s2 / 2
  double valueBoxWidth = 0;  // s1 × 4.2
  double badgeSize = 0;      // s2 × 0.8: the discs, wider than high is never the case
  double badgeGap = 0;       // s2 × 0.1: at both ends of a bar
  double wideGap = 0;        // W × 0.015
  double midGap = 0;         // W × 0.01
  double narrowGap = 0;      // W × 0.005
  // The clock's frame: wider with the tenths of a synchronised player.
  double clockWidth(bool withTenths) const { return textSize * (withTenths ? 5.6 : 4.6); }
};
// A size that is negative or not a number counts as 0.
InfobarSizes infobarSizes(double width, double height);

// Which items of the bars show. S: synchronisation on and not switched off by hand. R: landscape,
// or no synchronisation (then the resolution and network group has room whatever the shape).
struct InfobarItems {
  bool sync = false;                  // S: the value boxes' gap, the slide box, the role badge
  bool clockDifference = false;       // S and slave
  bool videoDifference = false;       // S and slave
  bool resolutionAndNetwork = false;  // R
  friend bool operator==(const InfobarItems&, const InfobarItems&) = default;
};
InfobarItems infobarItems(bool syncEnabled, bool syncMaster, bool manuelSyncOff, bool landscape);

// A synchronisation figure in milliseconds: brought to a whole number (halves away from zero),
// "%04d" from 0 up, five characters with the minus sign below 0, "ERR" beyond ±9999 and for
// what is not a number.
std::string syncFigureText(double milliseconds);

// The colour of a figure: the sync colour (gray on a master, white on a slave) or its quality.
enum class FigureColour { sync, green, orange, red };
// Sync colour while no slide is in step; green within 100 ms, orange within 150 ms, red beyond.
FigureColour slideFigureColour(double skipDiff, std::string_view slideID);
// Sync colour while no video is in step; green within the threshold T, orange within 1.5 × T.
FigureColour videoFigureColour(double videoDiff, std::string_view videoID, double threshold);
std::string_view toString(FigureColour colour);

// The icon font's code points of the bars.
inline constexpr char32_t kDisplayGlyph = 0xE368;  // before the resolution
inline constexpr char32_t kClockGlyph = 0xE151;    // the clock badge and the clock box
inline constexpr char32_t kSlideGlyph = 0xE153;    // the slide-difference box
inline constexpr char32_t kVideoGlyph = 0xE734;    // the video-difference box
inline constexpr char32_t kMasterGlyph = 0xF445;   // the sync role badge of a master
inline constexpr char32_t kSlaveGlyph = 0xF446;    // and of a slave

// 0 gives U+E410, up to 0.25 U+E411, up to 0.5 U+E412, up to 0.75 U+E413, above U+E414.
char32_t volumeGlyph(float level);

// The network path as the info bar tells it apart.
enum class InfobarNetwork { none, loopback, other, wifi, cellular, wiredEthernet };
// Wi-Fi by its signal strength (dBm), none when no Wi-Fi interface reports one.
char32_t networkGlyph(InfobarNetwork network, std::optional<int> rssi);
char32_t wifiGlyph(std::optional<int> rssi);

// "HH:mm:ss", with ",S" (the tenths of the second) while the player plays in step.
std::string clockText(int hour, int minute, int second, int millisecond, bool withTenths);

// "3840x2160": the size in points times the screen's scale (1 when it is not a positive number).
std::string resolutionText(double width, double height, double scale);

// "channel - programme - slide"; empty when one of them is missing.
std::string namesLine(const std::optional<std::string>& channel, const std::optional<std::string>& program,
                      const std::optional<std::string>& slide);

// The share of the bottom bar the download fill covers from its leading edge: the progress while
// it lies in [0, 1), no fill at 1 and beyond, below 0 or when it is not a number.
double downloadFill(double progress);

// The playback badge's glyph of a player state's wire text (UTF-8), empty for "" and for a text
// no state has.
std::string_view playbackGlyph(std::string_view playerState);
// The badge pulses only in the web fallback of the home page.
bool playbackGlyphPulses(std::string_view playerState);

}  // namespace oblanto
