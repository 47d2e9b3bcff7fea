#pragma once

// How decoding failures travel. Record decoders throw `PlaylistException`; the first failure
// fails the record, and a reader that has a fallback catches it. No exception leaves the model:
// its entry points (decodeXml, the tree loader) hand back a `Decoded<T>` instead.

#include <exception>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "playlist/model/reading/decoding_error.h"
#include "playlist/model/reading/parser_error.h"

namespace oblanto {

using PlaylistError = std::variant<DecodingError, ParserError>;

std::string describe(const PlaylistError& error);
bool isParserError(const PlaylistError& error, ParserError::Case kind);

class PlaylistException : public std::exception {
 public:
  explicit PlaylistException(PlaylistError error);
  const PlaylistError& error() const { return error_; }
  bool is(ParserError::Case kind) const { return isParserError(error_, kind); }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  PlaylistError error_;
  std::string description_;
};

[[noreturn]] void fail(DecodingError::Kind kind, std::string path, std::string message);
[[noreturn]] void fail(ParserError error);

// A decoded value or the error that stopped it.
template <typename T>
class Decoded {
 public:
  Decoded(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Decoded(PlaylistError error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  const T& value() const& { return std::get<0>(state_); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const PlaylistError& error() const { return std::get<1>(state_); }
  std::string description() const { return ok() ? std::string() : describe(error()); }

 private:
  std::variant<T, PlaylistError> state_;
};

// Runs a throwing decoder and turns every failure into a value. Anything else thrown (out of
// memory, a bug) becomes dataCorrupted rather than escaping.
template <typename F>
auto decodeCatching(F&& decode) -> Decoded<std::invoke_result_t<F>> {
  try {
    return Decoded<std::invoke_result_t<F>>(std::forward<F>(decode)());
  } catch (const PlaylistException& e) {
    return e.error();
  } catch (const std::exception& e) {
    return PlaylistError(DecodingError{DecodingError::Kind::dataCorrupted, {}, e.what()});
  }
}

}  // namespace oblanto
