#include "base/encoding.h"

#include <algorithm>
#include <cstdint>

namespace oblanto {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64ValueOf(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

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
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8) | std::uint8_t(bytes[i + 2]);
    out += kBase64Alphabet[(n >> 18) & 63];
    out += kBase64Alphabet[(n >> 12) & 63];
    out += kBase64Alphabet[(n >> 6) & 63];
    out += kBase64Alphabet[n & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    const std::uint32_t n = std::uint8_t(bytes[i]) << 16;
    out += kBase64Alphabet[(n >> 18) & 63];
    out += kBase64Alphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    const std::uint32_t n = (std::uint8_t(bytes[i]) << 16) | (std::uint8_t(bytes[i + 1]) << 8);
    out += kBase64Alphabet[(n >> 18) & 63];
    out += kBase64Alphabet[(n >> 12) & 63];
    out += kBase64Alphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

namespace {

// The number of base64 digits in the text, checked as decodeBase64Lenient reads it; none when it
// cannot be base64. The digits are counted in place: a large text is not copied to be decoded.
std::optional<std::size_t> lenientDigitCount(std::string_view text) {
  std::size_t digits = 0;
  std::size_t padding = 0;
  for (unsigned char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    if (base64ValueOf(c) < 0) continue;
    if (padding > 0) return std::nullopt;  // data after the padding
    ++digits;
  }
  if (padding > 2) return std::nullopt;
  if (digits % 4 == 1) return std::nullopt;
  if (padding > 0 && (digits + padding) % 4 != 0) return std::nullopt;
  return digits;
}

template <class Bytes>
std::optional<Bytes> decodeLenient(std::string_view text) {
  const auto digits = lenientDigitCount(text);
  if (!digits) return std::nullopt;
  Bytes out;
  out.reserve(*digits / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : text) {
    const int value = base64ValueOf(c);
    if (value < 0) continue;
    acc = (acc << 6) | std::uint32_t(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<typename Bytes::value_type>((acc >> bits) & 0xFF));
    }
  }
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
