/*
 * Reads a named value from an XML node and turns text into a flag or a number. The text is trimmed
 * by value and not by the parsers, so other input must come without surrounding blanks. An empty
 * optional stands for a missing or malformed value.
 */
#include "playback/model/xml_keys.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace oblanto::xmlkeys {
namespace {

std::string trim(std::string_view text) {
  // Taking unsigned char matters: isspace is undefined for the negative values that non-ASCII
  // bytes can have as plain char.
  auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

std::optional<std::string> value(const pugi::xml_node& node, const char* key) {
  // An attribute wins over a child element of the same name, and one that is present but empty
  // gives an empty string, not an empty optional.
  if (const pugi::xml_attribute attribute = node.attribute(key)) return trim(attribute.value());
  if (const pugi::xml_node child = node.child(key)) return trim(child.text().get());
  return std::nullopt;
}

std::optional<bool> parseFlag(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower == "true" || lower == "1" || lower == "y" || lower == "yes") return true;
  if (lower == "false" || lower == "0" || lower == "n" || lower == "no") return false;
  return std::nullopt;
}

std::optional<double> parseDouble(std::string_view text) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  double out = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // The end check rejects trailing text such as "12px"; the finite check rejects "inf" and "nan",
  // which from_chars accepts.
  if (ec != std::errc{} || ptr != end || !std::isfinite(out)) return std::nullopt;
  return out;
}

std::optional<long long> parseInteger(std::string_view text) {
  // from_chars takes a minus sign but no plus, so "+5" is read as "5". A number too large for long
  // long gives an empty optional.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long out = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
  return out;
}

}  // namespace oblanto::xmlkeys
