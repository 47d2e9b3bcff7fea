/*
 * Turns the number, time and offset texts of a VAST document into doubles. One strict number
 * reader serves the other two, which split or strip the text first. A time falls back to 0 when it
 * does not read, while a percent stays absent.
 */
#include "programmatic/model/vast_time.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace oblanto {

std::optional<double> vastNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    // from_chars takes no leading plus, so it is removed here.
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;  // one sign at most
  }
  if (text.empty()) return std::nullopt;
  // from_chars reads "inf" and "nan", which are no numbers of a document.
  const char first = text.front() == '-' && text.size() > 1 ? text[1] : text.front();
  if (!(first >= '0' && first <= '9') && first != '.') return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Trailing characters leave end short of the text's end, so "12s" gives none instead of 12.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

double parseVastTime(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t colon = std::min(text.find(':', start), text.size());
    if (colon > start) pieces.push_back(text.substr(start, colon - start));
    start = colon + 1;
  }
  double seconds = 0;
  if (pieces.size() == 3) {
    seconds = vastNumber(pieces[0]).value_or(0) * 3600 + vastNumber(pieces[1]).value_or(0) * 60 +
              vastNumber(pieces[2]).value_or(0);
  } else {
    // Two pieces are no time: "01:30" lands here, fails as a number and gives 0.
    seconds = vastNumber(text).value_or(0);
  }
  return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

VastOffset parseVastOffset(std::string_view text) {
  VastOffset offset;
  if (text.find('%') != std::string_view::npos) {
    std::string number;
    for (char c : text)
      if (c != '%') number += c;
    // The time stays unset even when the percent does not read.
    offset.percent = vastNumber(number);
  } else {
    offset.time = parseVastTime(text);
  }
  return offset;
}

}  // namespace oblanto
