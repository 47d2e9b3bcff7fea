#include "base/bounded_json.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "base/text.h"

namespace oblanto {
namespace {

using nlohmann::json;

// Strings from this length on are lifted out of the text before it is read.
constexpr std::size_t kLiftedFrom = std::size_t{1} << 16;

// Builds the value as the library's own parser does, but moves each string out of the reader
// instead of copying it: an inline picture's base64 is nearly all of a hand-over's bytes.
class MovingBuilder {
 public:
  // `placeholder` stands in the text for `lifted`, a long string taken out before the parse.
  MovingBuilder(json& root, JsonBounds bounds, std::string placeholder, std::string lifted)
      : root_(root), bounds_(bounds), placeholder_(std::move(placeholder)), lifted_(std::move(lifted)) {}

  // The reader's interface names these.
  // NOLINTBEGIN(readability-identifier-naming)
  bool null() { return counted() && put(nullptr) != nullptr; }
  bool boolean(bool value) { return counted() && put(value) != nullptr; }
  bool number_integer(json::number_integer_t value) { return counted() && put(value) != nullptr; }
  bool number_unsigned(json::number_unsigned_t value) { return counted() && put(value) != nullptr; }
  bool number_float(json::number_float_t value, const std::string&) { return counted() && put(value) != nullptr; }
  bool string(std::string& value) { return counted() && put(std::move(restored(value))) != nullptr; }
  bool binary(json::binary_t& value) { return counted() && put(json::binary_t(std::move(value))) != nullptr; }
  bool start_object(std::size_t) {
    if (!counted() || !deeper()) return false;
    open_.push_back(put(json::object()));
    return true;
  }
  bool key(std::string& name) {
    if (!counted()) return false;
    slot_ = &(*open_.back())[std::move(restored(name))];
    return true;
  }
  bool end_object() {
    open_.pop_back();
    return true;
  }
  bool start_array(std::size_t) {
    if (!counted() || !deeper()) return false;
    open_.push_back(put(json::array()));
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const json::exception&) { return false; }
  // NOLINTEND(readability-identifier-naming)

  // The text passed a bound: the reading stopped there.
  bool tooComplex() const { return tooComplex_; }

 private:
  bool counted() {
    if (++values_ <= bounds_.maxValues) return true;
    tooComplex_ = true;
    return false;
  }
  bool deeper() {
    if (open_.size() < bounds_.maxDepth) return true;
    tooComplex_ = true;
    return false;
  }

  // Where the value went. An open container is always the last of its parent's, and nothing is
  // added to that parent before it closes, so the pointers on the stack stay valid.
  json* put(json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  std::string& restored(std::string& text) {
    if (!placeholder_.empty() && text == placeholder_) {
      placeholder_.clear();
      return lifted_;
    }
    return text;
  }

  json& root_;
  JsonBounds bounds_;
  std::vector<json*> open_;
  json* slot_ = nullptr;
  std::string placeholder_;
  std::string lifted_;
  std::size_t values_ = 0;
  bool tooComplex_ = false;
};

// Whether a byte below 0x20 is in the text, which JSON allows in no string; 32 bytes at a time.
bool hasControlCharacter(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  // A byte below 0x20 borrows into its top bit when 0x20 is taken from it (the bytes from 0x80 on
  // are left out by ~word).
  const auto below0x20 = [&text](std::size_t at) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + at, sizeof word);
    return (word - kOnes * 0x20) & ~word & kOnes * 0x80;
  };
  std::size_t i = 0;
  for (; i + 32 <= text.size(); i += 32)
    if ((below0x20(i) | below0x20(i + 8) | below0x20(i + 16) | below0x20(i + 24)) != 0) return true;
  for (; i + 8 <= text.size(); i += 8)
    if (below0x20(i) != 0) return true;
  return std::any_of(text.begin() + static_cast<std::ptrdiff_t>(i), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// The longest string literal of the text when it is long and plain (no escape, valid UTF-8):
// where its characters start and how many there are. Strings are found as the reader finds them;
// in text that is no JSON the parse fails whatever is lifted.
std::optional<std::pair<std::size_t, std::size_t>> longestPlainString(std::string_view text) {
  std::optional<std::pair<std::size_t, std::size_t>> best;
  std::size_t i = 0;
  while ((i = text.find('"', i)) != std::string_view::npos) {
    const std::size_t start = i + 1;
    bool escaped = false;
    std::size_t end = start;
    // Most strings hold no escape: their end is the next quote, found as memchr finds it.
    if (const std::size_t quote = text.find('"', start);
        quote != std::string_view::npos && text.substr(start, quote - start).find('\\') == std::string_view::npos)
      end = quote;
    for (; end < text.size(); ++end) {
      const char c = text[end];
      if (c == '\\') {
        escaped = true;
        ++end;  // the escaped character
      } else if (c == '"') {
        break;
      }
    }
    if (end >= text.size()) break;  // unterminated
    const std::size_t length = end - start;
    if (!escaped && length >= kLiftedFrom && (!best || length > best->second)) best = std::pair(start, length);
    i = end + 1;
  }
  if (best) {
    const std::string_view chars = text.substr(best->first, best->second);
    if (hasControlCharacter(chars) || !isValidUtf8(chars)) return std::nullopt;
  }
  return best;
}

}  // namespace

std::variant<json, JsonReadFault> readBoundedJson(std::string bytes, JsonBounds bounds) {
  json value;
  std::string placeholder;
  std::string lifted;
  if (const auto longest = longestPlainString(bytes)) {
    // The long string keeps the text's own buffer, moved down in place, and the reader gets
    // the rest around a placeholder: a control character and a number no sender can guess.
    std::random_device random;
    const std::string nonce = std::to_string(random()) + "-" + std::to_string(random());
    placeholder = "\x01" + nonce;
    std::string rest = bytes.substr(0, longest->first);
    rest += "\\u0001" + nonce;
    rest.append(bytes, longest->first + longest->second);
    lifted = std::move(bytes);
    lifted.erase(0, longest->first);
    lifted.resize(longest->second);
    bytes = std::move(rest);
  }
  MovingBuilder builder(value, bounds, placeholder, std::move(lifted));
  if (!json::sax_parse(bytes.begin(), bytes.end(), &builder))
    return builder.tooComplex() ? JsonReadFault::tooComplex : JsonReadFault::notJson;
  return value;
}

}  // namespace oblanto
