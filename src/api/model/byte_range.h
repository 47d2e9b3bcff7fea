#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "api/model/api_exchange.h"

namespace oblanto {

// What a "Range" header asks of a body of `size` bytes. One range of bytes is served; several
// ranges, another unit or a header that does not parse get the whole body, as a server that
// ignores the header would answer.
struct ByteRangeChoice {
  enum class Kind { whole, part, unsatisfiable };
  Kind kind = Kind::whole;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
  bool operator==(const ByteRangeChoice&) const = default;
};
ByteRangeChoice chooseByteRange(std::optional<std::string_view> header, std::uint64_t size);

// An answer of 200 that offers byte ranges ("Accept-Ranges: bytes") made what the request's
// range asks: the part with 206 and "Content-Range", or 416 with "Content-Range: bytes */size"
// and no body. Every other answer is left as it is.
ApiResponse withByteRange(ApiResponse response, const std::optional<std::string>& rangeHeader);

}  // namespace oblanto
