// libFuzzer target: any bytes as a news feed (RSS, RDF, Atom as XML, JSON Feed). A parse may
// fail with its reason, but must never crash, hang or throw.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "widgets/ticker/model/feed_document.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto result = oblanto::parseFeedDocument(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!result.feed && result.error.empty()) __builtin_trap();  // a failure always says why
  return 0;
}
