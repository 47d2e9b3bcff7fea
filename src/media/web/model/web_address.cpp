/*
 * Turns the address text of a web component into what its page loads, builds the user agent and
 * writes a float as literal text; the functions share no state and can be called in any order.
 */
#include "media/web/model/web_address.h"

#include <charconv>
#include <string_view>

namespace oblanto {
namespace {

constexpr std::string_view kWatchPrefix = "https://www.youtube.com/watch?v=";
constexpr std::string_view kEmbedPrefix = "https://www.youtube.com/embed/";
constexpr std::string_view kEmbedParameters =
    "autoplay=1&controls=0&fullscreen=1&showinfo=0&modestbranding=1&disablekb=1&rel=0&fs=0&iv_load_policy=3";

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string websiteAddress(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  std::string address =
      first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (!startsWith(address, "http://") && !startsWith(address, "https://")) address = "https://" + address;
  if (startsWith(address, kWatchPrefix)) {
    // The first '=' is the one that ends the watch prefix, so the rest begins with the video's id:
    // "watch?v=abc" becomes "embed/abc?autoplay=1&...". A rest that already holds a '?' is
    // continued with '&' instead.
    const std::string rest = address.substr(address.find('=') + 1);
    address = std::string(kEmbedPrefix) + rest + (rest.find('?') != std::string::npos ? "&" : "?") +
              std::string(kEmbedParameters);
  }
  std::string escaped;
  escaped.reserve(address.size());
  for (char c : address) {
    if (c == ' ') {
      escaped += "%20";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::string webUserAgent(const std::optional<std::string>& browser, const std::string& playerVersion) {
  std::string agent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) ";
  if (browser && !browser->empty()) return agent + *browser;
  return agent + "Version/17.6 Safari/605.1.15 Oblanto/" + playerVersion;
}

std::string volumeLiteral(float level) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, level).ptr;
  std::string text(buffer, end);
  // A whole number gets a fraction: 1 prints as "1" and becomes "1.0", while "0.5" and an exponent
  // form such as "1e-05" stay as they are.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace oblanto
