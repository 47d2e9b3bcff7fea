#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/model/clock.h"

namespace oblanto {

// One object of a listing, each field as far as the answer gave it.
struct S3Object {
  std::optional<std::string> key;
  std::optional<std::int64_t> size;
  std::optional<std::string> eTag;  // as sent, with its double quotes
  std::optional<TimePoint> lastModified;
};

}  // namespace oblanto
