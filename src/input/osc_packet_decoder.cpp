#include "input/osc_packet_decoder.h"

#include <lo/lo.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace oblanto {
namespace {

constexpr int kMaxBundleDepth = 8;

std::uint32_t bigEndian32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

template <class T>
T read(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void decodeMessage(const char* data, std::size_t size, std::vector<OscMessage>& out) {
  // liblo wants writable memory.
  std::vector<char> copy(data, data + size);
  const char* path = lo_get_path(copy.data(), static_cast<ssize_t>(copy.size()));
  if (path == nullptr) return;
  OscMessage decoded;
  decoded.address = std::string(path);
  const std::size_t tags = (decoded.address->size() / 4 + 1) * 4;
  if (tags >= size || data[tags] != ',') {
    out.push_back(std::move(decoded));  // a message without an argument list
    return;
  }
  // TUIO sends no blobs, and liblo's check of a blob's length overflows on a length near 2^32 and
  // reads far past the packet: a message that declares one is not handed to it.
  const char* tagEnd = static_cast<const char*>(std::memchr(data + tags, '\0', size - tags));
  if (tagEnd == nullptr ||
      std::memchr(data + tags, LO_BLOB, static_cast<std::size_t>(tagEnd - (data + tags))) != nullptr)
    return;
  int result = 0;
  lo_message message = lo_message_deserialise(copy.data(), copy.size(), &result);
  if (message == nullptr) return;
  const int argc = lo_message_get_argc(message);
  const char* types = lo_message_get_types(message);
  lo_arg** argv = lo_message_get_argv(message);
  std::vector<OscArgument> args;
  for (int i = 0; i < argc && types != nullptr; ++i) {
    // liblo's arguments lie at 4-byte steps in its buffer: read them as bytes, not as its union.
    const auto* at = reinterpret_cast<const char*>(argv[i]);
    switch (types[i]) {
      case LO_INT32: args.emplace_back(read<std::int32_t>(at)); break;
      case LO_INT64: args.emplace_back(read<std::int64_t>(at)); break;
      case LO_FLOAT: args.emplace_back(read<float>(at)); break;
      case LO_DOUBLE: args.emplace_back(read<double>(at)); break;
      case LO_STRING:
      case LO_SYMBOL: args.emplace_back(std::string(at)); break;
      default: args.emplace_back(std::string()); break;  // blobs, times: no TUIO argument, fails any use
    }
  }
  decoded.arguments = std::move(args);
  lo_message_free(message);
  out.push_back(std::move(decoded));
}

void decode(const char* data, std::size_t size, int depth, std::size_t limit, std::vector<OscMessage>& out) {
  static const char kBundle[] = "#bundle";
  if (out.size() >= limit) return;
  if (size >= 16 && std::memcmp(data, kBundle, sizeof kBundle) == 0) {
    if (depth >= kMaxBundleDepth) return;
    std::size_t at = 16;  // the tag and the time tag; elements are dispatched at once
    while (at + 4 <= size && out.size() < limit) {
      const std::uint32_t length = bigEndian32(data + at);
      at += 4;
      if (length > size - at || length % 4 != 0) return;
      decode(data + at, length, depth + 1, limit, out);
      at += length;
    }
    return;
  }
  decodeMessage(data, size, out);
}

}  // namespace

std::vector<OscMessage> decodeOscPacket(const char* data, std::size_t size, std::size_t limit) {
  std::vector<OscMessage> out;
  if (data != nullptr && size > 0) decode(data, size, 0, limit, out);
  return out;
}

}  // namespace oblanto
