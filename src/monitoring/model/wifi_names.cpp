/*
 * Translates wireless codes, flag bits, frequencies and the kernel's wireless table into names and
 * numbers for reporting. wifiSecurityMode yields a position in the list of wifiSecurityName, so
 * the two must change together. parseProcNetWireless reads signal and noise through decibels,
 * which yields nothing for unusable figures.
 */
#include "monitoring/model/wifi_names.h"

#include <array>
#include <charconv>
#include <vector>

#include "base/text.h"

namespace oblanto {
namespace {

constexpr std::uint32_t kPrivacy = 0x1;
constexpr std::uint32_t kKeyPsk = 0x100;
constexpr std::uint32_t kKey8021x = 0x200;
constexpr std::uint32_t kKeySae = 0x400;

std::string named(int index, const std::vector<const char*>& names) {
  // The bounds test keeps negative and too large codes from indexing the list.
  return index >= 0 && std::size_t(index) < names.size() ? names[std::size_t(index)] : "Unknown";
}

std::optional<int> decibels(std::string_view field) {
  while (!field.empty() && field.back() == '.') field.remove_suffix(1);
  int value = 0;
  // from_chars accepts a minus sign but would stop at the trailing dot, hence the trimming. "-40."
  // gives -40, and "216." gives 216 - 256 = -40.
  auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  // Values from drivers that report unsigned bytes: 256 - |dBm|.
  if (value > 63) value -= 256;
  // -256 stands for "not measured".
  if (value <= -256 || value == 0) return std::nullopt;
  return value;
}

}  // namespace

std::string wifiSecurityName(int mode) {
  return named(mode, {"None", "WEP", "WPAPersonal", "WPAPersonalMixed", "WPA2Personal", "Personal", "DynamicWEP",
                      "WPAEnterprise", "WPAEnterpriseMixed", "WPA2Enterprise", "Enterprise"});
}
std::string wifiPhyName(int mode) { return named(mode, {"None", "802.11a", "802.11b", "802.11g", "802.11n", "802.11ac"}); }
std::string channelBandName(int band) { return band == 1 ? "2Ghz" : band == 2 ? "5Ghz" : "Unknown"; }
// Widths count from 1, so 0 becomes index -1 and reads "Unknown".
std::string channelWidthName(int width) { return named(width - 1, {"20Mhz", "40Mhz", "80Mhz", "160Mhz"}); }

int wifiSecurityMode(std::uint32_t flags, std::uint32_t wpa, std::uint32_t rsn) {
  const bool enterpriseWpa = wpa & kKey8021x, enterpriseRsn = rsn & kKey8021x;
  const bool personalWpa = wpa & kKeyPsk, personalRsn = rsn & (kKeyPsk | kKeySae);
  // Order decides here: enterprise comes before personal, and both generations together before
  // either alone. PSK in both wpa and rsn gives 3.
  if (enterpriseWpa && enterpriseRsn) return 8;
  if (enterpriseRsn) return 9;
  if (enterpriseWpa) return 7;
  if (personalWpa && personalRsn) return 3;
  // Tested before the wider personalRsn, so a network offering PSK and SAE gives 4 and only pure
  // SAE reaches the next line.
  if (rsn & kKeyPsk) return 4;
  if (personalRsn) return 5;  // WPA3 (SAE) only
  if (personalWpa) return 2;
  // Some WPA or RSN flags are set, but none of the known key bits.
  if (wpa || rsn) return 5;
  if (flags & kPrivacy) return 1;
  return 0;
}

std::optional<WifiChannel> channelOfFrequency(std::uint32_t f) {
  // Channel 14 lies off the 5 MHz grid, so the formula below would not give it. On the grid, 2437
  // gives 30 / 5 = 6 and 5180 gives 180 / 5 = 36.
  if (f == 2484) return WifiChannel{14, 1};
  if (f >= 2412 && f <= 2472) return WifiChannel{int(f - 2407) / 5, 1};
  if (f >= 5955 && f <= 7115) return WifiChannel{int(f - 5950) / 5, 3};
  if (f >= 5160 && f <= 5885) return WifiChannel{int(f - 5000) / 5, 2};
  return std::nullopt;
}

std::map<std::string, WifiSignal> parseProcNetWireless(std::string_view text) {
  std::map<std::string, WifiSignal> signals;
  for (const std::string_view line : textLines(text)) {
    // " wlan0: 0000   70.  -40.  -256        0 ..." : status, link, level, noise
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    // A name with a blank or a bar inside belongs to a heading, not an interface.
    if (name.empty() || name.find(' ') != std::string_view::npos || name.find('|') != std::string_view::npos) continue;
    const auto fields = blankSeparatedWords(line.substr(colon + 1));
    // Four words are needed because level and noise are the third and fourth after the colon.
    if (fields.size() < 4) continue;
    signals[std::string(name)] = WifiSignal{decibels(fields[2]), decibels(fields[3])};
  }
  return signals;
}

}  // namespace oblanto
