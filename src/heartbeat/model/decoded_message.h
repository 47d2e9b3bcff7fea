#pragma once

#include <optional>
#include <string>
#include <utility>

namespace oblanto {

// The outcome of decoding outside input: a value, or the reason it was refused.
template <class T>
struct DecodedMessage {
  std::optional<T> value;
  std::string error;

  static DecodedMessage ok(T v) { return DecodedMessage{std::move(v), {}}; }
  static DecodedMessage failed(std::string why) { return DecodedMessage{std::nullopt, std::move(why)}; }
  explicit operator bool() const { return value.has_value(); }
};

}  // namespace oblanto
