/*
 * Picks a media kind by testing the MIME type's prefix; PDF must match whole, so "application/pdf;
 * a=b" gives NONE.
 */
#include "programmatic/model/viooh_media_kind.h"

namespace oblanto {

MediaTypeEnum vioohMediaTypeForMimeType(std::string_view mimeType) {
  if (mimeType.starts_with("video/")) return MediaTypeEnum::VIDEO;
  if (mimeType.starts_with("image/")) return MediaTypeEnum::IMAGE;
  if (mimeType.starts_with("audio/")) return MediaTypeEnum::AUDIO;
  if (mimeType == "application/pdf") return MediaTypeEnum::PDF;
  return MediaTypeEnum::NONE;
}

}  // namespace oblanto
