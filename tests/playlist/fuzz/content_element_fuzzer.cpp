// libFuzzer target: any bytes through the content element decoder (and the records below it).
// A decode may fail, but must never crash, hang or throw; what decodes must write and read back.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "playlist/model/content/content_type.h"
#include "playlist/model/epg_data.h"
#include "playlist/model/reading/keyed_writer.h"
#include "playlist/model/reading/xml_document.h"

using namespace oblanto;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = decodeXml<ContentType>(text);
  if (decoded.ok()) {
    const auto written = encodeXml(decoded.value(), "content");
    const auto again = decodeXml<ContentType>(written);
    if (!again.ok()) __builtin_trap();  // what was read must read back once written
  }
  // The same bytes as the other top-level records a node file holds.
  (void)decodeXml<DataType>(text);
  (void)decodeXml<ContentParamsType>(text);
  (void)decodeXml<EventListeners>(text);
  EPGData::shared().clear();
  return 0;
}
