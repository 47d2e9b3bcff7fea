#include "base/encoding.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace oblanto {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each byte as a base64 digit, -1 for a byte that is none.
constexpr std::array<std::int8_t, 256> kBase64Values = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}();

// Two digits for each 12 bits, as they lie in memory: a group of three bytes is two lookups.
constexpr std::array<std::uint16_t, 4096> kBase64Pairs = [] {
  std::array<std::uint16_t, 4096> pairs{};
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const auto first = static_cast<unsigned char>(kBase64Alphabet[i >> 6]);
    const auto second = static_cast<unsigned char>(kBase64Alphabet[i & 63]);
    pairs[i] = static_cast<std::uint16_t>(std::endian::native == std::endian::little ? first | (second << 8)
                                                                                     : (first << 8) | second);
  }
  return pairs;
}();

// For each of a group's four digits, its bits placed where they fall in the three bytes as they
// lie in memory, so that a group decodes to the OR of four lookups; a byte that is no digit sets
// the fourth byte, which no digit touches.
constexpr std::uint32_t kNoDigit = std::endian::native == std::endian::little ? 0xFF000000U : 0x000000FFU;
using DigitTable = std::array<std::uint32_t, 256>;
constexpr std::array<DigitTable, 4> kBase64Places = [] {
  std::array<DigitTable, 4> places{};
  for (int place = 0; place < 4; ++place) {
    for (int c = 0; c < 256; ++c) {
      const int value = kBase64Values[static_cast<std::size_t>(c)];
      if (value < 0) {
        places[place][c] = kNoDigit;
        continue;
      }
      const std::uint32_t bits = static_cast<std::uint32_t>(value) << (18 - 6 * place);
      // bits holds the three bytes high to low; memory wants the first of them first.
      places[place][c] = std::endian::native == std::endian::little
                             ? ((bits >> 16) & 0xFF) | (bits & 0xFF00) | ((bits & 0xFF) << 16)
                             : bits << 8;
    }
  }
  return places;
}();

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

}  // namespace

std::string toHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

std::string encodeBase64(std::string_view bytes) {
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* to = out.data();
  const auto* from = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t i = 0;
  // Six bytes make eight digits, written at once; the bytes are read before any digit is written.
  for (; i + 6 <= bytes.size(); i += 6, to += 8) {
    const std::uint32_t n1 = (std::uint32_t(from[i]) << 16) | (std::uint32_t(from[i + 1]) << 8) | from[i + 2];
    const std::uint32_t n2 = (std::uint32_t(from[i + 3]) << 16) | (std::uint32_t(from[i + 4]) << 8) | from[i + 5];
    const std::array<std::uint16_t, 4> digits{kBase64Pairs[n1 >> 12], kBase64Pairs[n1 & 0xFFF], kBase64Pairs[n2 >> 12],
                                              kBase64Pairs[n2 & 0xFFF]};
    std::memcpy(to, digits.data(), sizeof digits);
  }
  for (; i + 2 < bytes.size(); i += 3, to += 4) {
    const std::uint32_t n = (std::uint32_t(from[i]) << 16) | (std::uint32_t(from[i + 1]) << 8) | from[i + 2];
    const std::array<std::uint16_t, 2> digits{kBase64Pairs[n >> 12], kBase64Pairs[n & 0xFFF]};
    std::memcpy(to, digits.data(), sizeof digits);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t n = (std::uint32_t(from[i]) << 16) | (rest == 2 ? std::uint32_t(from[i + 1]) << 8 : 0);
    to[0] = kBase64Alphabet[(n >> 18) & 63];
    to[1] = kBase64Alphabet[(n >> 12) & 63];
    if (rest == 2) to[2] = kBase64Alphabet[(n >> 6) & 63];
  }
  return out;
}

namespace {

// Decodes in one pass into a buffer as large as the text can fill, which is then cut to what it
// held: megabytes of a picture's base64 are read once, and never byte by byte into a growing
// buffer. Digits are taken four at a time while nothing else comes between them.
template <class Bytes>
std::optional<Bytes> decodeLenient(std::string_view text) {
  using Byte = typename Bytes::value_type;
  Bytes out(text.size() / 4 * 3 + 3, Byte{});
  Byte* to = out.data();
  std::size_t written = 0;
  std::size_t digits = 0;
  std::size_t padding = 0;
  std::uint32_t acc = 0;
  int bits = 0;
  const auto* from = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    // At a whole group (bits 0), four digits make three bytes, written as four: the buffer has
    // room for the one past them, which the next group or the final cut overwrites.
    if (bits == 0 && padding == 0) {
      const std::size_t start = i;
      while (i + 4 <= size) {
        const std::uint32_t group = kBase64Places[0][from[i]] | kBase64Places[1][from[i + 1]] |
                                    kBase64Places[2][from[i + 2]] | kBase64Places[3][from[i + 3]];
        if ((group & kNoDigit) != 0) break;
        std::memcpy(to + written, &group, sizeof group);
        written += 3;
        i += 4;
      }
      digits += i - start;
      if (i != start) continue;
    }
    const unsigned char c = from[i++];
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = kBase64Values[c];
    if (value < 0) continue;
    if (padding > 0) return std::nullopt;  // data after the padding
    ++digits;
    acc = (acc << 6) | std::uint32_t(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      to[written++] = static_cast<Byte>((acc >> bits) & 0xFF);
    }
  }
  if (padding > 2) return std::nullopt;
  if (digits % 4 == 1) return std::nullopt;
  if (padding > 0 && (digits + padding) % 4 != 0) return std::nullopt;
  out.resize(written);
  return out;
}

}  // namespace

std::optional<std::string> decodeBase64Lenient(std::string_view text) { return decodeLenient<std::string>(text); }

std::optional<std::vector<std::uint8_t>> decodeBase64LenientBytes(std::string_view text) {
  return decodeLenient<std::vector<std::uint8_t>>(text);
}

std::string percentEncode(std::string_view text, std::string_view alsoKept) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isUnreserved(c) || alsoKept.find(char(c)) != std::string_view::npos) {
      out += char(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 0xF];
    }
  }
  return out;
}

bool isBase64Of(std::string_view text, std::span<const std::uint8_t> bytes) {
  if (text.size() != (bytes.size() + 2) / 3 * 4) return false;
  constexpr std::size_t kGroups = 4096;  // 12 KiB of bytes at a time
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t n = std::min(bytes.size() - at, kGroups * 3);
    const std::string piece = encodeBase64(std::string_view(reinterpret_cast<const char*>(bytes.data() + at), n));
    if (text.substr(at / 3 * 4, piece.size()) != piece) return false;
    at += n;
  }
  return true;
}

}  // namespace oblanto
