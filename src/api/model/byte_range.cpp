/*
 * Turns a Range header into a slice of an answer that is already built. withByteRange measures the
 * file or body, chooseByteRange sorts the header into whole, part or unsatisfiable, and the answer
 * is then rewritten to match. A header that cannot be parsed ends as whole, so the caller still
 * gets the full answer.
 */
#include "api/model/byte_range.h"

#include <charconv>
#include <string>

#include "base/text.h"

namespace oblanto {
namespace {

// The whole text must be digits: from_chars takes no sign for an unsigned type, and the end check
// turns down trailing characters such as in "12x". A value past 64 bits fails too.
std::optional<std::uint64_t> digitsOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool offersByteRanges(const ApiResponse& response) {
  for (const auto& [name, value] : response.headers)
    if (equalsIgnoringAsciiCase(name, "Accept-Ranges") && value == "bytes") return true;
  return false;
}

}  // namespace

ByteRangeChoice chooseByteRange(std::optional<std::string_view> header, std::uint64_t size) {
  using Kind = ByteRangeChoice::Kind;
  if (!header) return {};
  const std::string_view value = trimmed(*header);
  constexpr std::string_view unit = "bytes=";
  if (value.size() < unit.size() || !equalsIgnoringAsciiCase(value.substr(0, unit.size()), unit)) return {};
  const std::string_view spec = trimmed(value.substr(unit.size()));
  if (spec.find(',') != std::string_view::npos) return {};
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return {};
  const std::string_view firstText = trimmed(spec.substr(0, dash));
  const std::string_view lastText = trimmed(spec.substr(dash + 1));
  if (firstText.empty()) {
    // The last n bytes; all of them when the body is shorter.
    const auto count = digitsOf(lastText);
    if (!count) return {};
    if (*count == 0 || size == 0) return {Kind::unsatisfiable, 0, 0};
    // With size 100, "bytes=-30" gives offset 70 and length 30, while "bytes=-500" is cut to
    // offset 0 and length 100.
    const std::uint64_t length = std::min(*count, size);
    return {Kind::part, size - length, length};
  }
  const auto first = digitsOf(firstText);
  if (!first) return {};
  // An empty body is handled apart because size - 1 would wrap to the largest value.
  std::uint64_t last = size == 0 ? 0 : size - 1;
  if (!lastText.empty()) {
    const auto given = digitsOf(lastText);
    // A reversed range such as "9-5" counts as malformed and gets the whole body, not 416.
    if (!given || *given < *first) return {};
    last = std::min(*given, last);
  }
  // Tested after the parse, so a malformed header is never answered with 416. Past this line first
  // <= last < size holds, so the length is at least 1: "90-200" of 100 bytes gives offset 90 and
  // length 10.
  if (*first >= size) return {Kind::unsatisfiable, 0, 0};
  return {Kind::part, *first, last - *first + 1};
}

ApiResponse withByteRange(ApiResponse response, const std::optional<std::string>& rangeHeader) {
  if (response.status != 200 || !rangeHeader || !offersByteRanges(response)) return response;
  const std::uint64_t size = response.file ? response.file->length : response.body.size();
  const ByteRangeChoice choice = chooseByteRange(*rangeHeader, size);
  switch (choice.kind) {
    case ByteRangeChoice::Kind::whole: return response;
    case ByteRangeChoice::Kind::unsatisfiable: {
      ApiResponse refused = ApiResponse::withStatus(416);
      // The headers move over but the body stays behind, so the 416 keeps Accept-Ranges and the
      // like without content.
      refused.headers = std::move(response.headers);
      refused.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
      return refused;
    }
    case ByteRangeChoice::Kind::part: break;
  }
  response.status = 206;
  response.headers.emplace_back("Content-Range", "bytes " + std::to_string(choice.offset) + "-" +
                                                     std::to_string(choice.offset + choice.length - 1) + "/" +
                                                     std::to_string(size));
  if (response.file) {
    // Added rather than assigned, because the chosen offset counts from the start of the file's
    // current slice.
    response.file->offset += choice.offset;
    response.file->length = choice.length;
  } else {
    response.body = response.body.substr(choice.offset, choice.length);
  }
  return response;
}

}  // namespace oblanto
