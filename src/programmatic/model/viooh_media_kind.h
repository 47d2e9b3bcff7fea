#pragma once

#include <string_view>

#include "content/model/media_type_enum.h"

namespace oblanto {

// The kind of a VIOOH creative by its MIME type, case-sensitive: "video/", "image/" and "audio/"
// prefixes (parameters may follow), exactly "application/pdf", anything else NONE.
MediaTypeEnum vioohMediaTypeForMimeType(std::string_view mimeType);

}  // namespace oblanto
