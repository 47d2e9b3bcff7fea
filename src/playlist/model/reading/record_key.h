#pragma once

// The name of a key of a playlist record and the hash the keyed decoder indexes an element's
// attributes and child elements by. A key written as a literal is hashed while compiling, so a
// record that looks up each of its keys pays one table probe per key and no hashing.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace oblanto {

// The length and four characters: cheap on every name the decoder meets, and the keys of one
// record rarely agree in all of them (a match is confirmed by the whole name anyway).
constexpr std::uint32_t recordKeyHash(const char* text, std::size_t length) {
  if (length == 0) return 0;
  const auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])); };
  std::uint32_t h = static_cast<std::uint32_t>(length) * 0x9E3779B1u;
  h ^= at(0) | at(length - 1) << 8 | at(length / 2) << 16 | at(length * 2 / 3) << 24;
  h *= 0x85EBCA6Bu;
  return h ^ (h >> 15);
}

// A text that is not a literal (a literal takes the constructor that hashes while compiling).
template <typename Text>
concept RuntimeKeyText = !std::is_array_v<Text> && std::is_convertible_v<const Text&, std::string_view>;

class RecordKey {
 public:
  // A literal: hashed while compiling.
  template <std::size_t N>
  consteval RecordKey(const char (&text)[N]) : name_(text, N - 1), hash_(recordKeyHash(text, N - 1)) {}
  // A key chosen while running (a text, a view or a C string).
  template <RuntimeKeyText Text>
  RecordKey(const Text& text) : name_(text), hash_(recordKeyHash(name_.data(), name_.size())) {}

  std::string_view name() const { return name_; }
  std::uint32_t hash() const { return hash_; }

 private:
  std::string_view name_;
  std::uint32_t hash_;
};

}  // namespace oblanto
