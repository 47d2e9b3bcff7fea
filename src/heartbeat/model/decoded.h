#pragma once

#include <optional>
#include <string>
#include <utility>

namespace oblanto::heartbeat {

// The outcome of decoding outside input: a value, or the reason it was refused.
template <class T>
struct Decoded {
  std::optional<T> value;
  std::string error;

  static Decoded ok(T v) { return Decoded{std::move(v), {}}; }
  static Decoded failed(std::string why) { return Decoded{std::nullopt, std::move(why)}; }
  explicit operator bool() const { return value.has_value(); }
};

}  // namespace oblanto::heartbeat
