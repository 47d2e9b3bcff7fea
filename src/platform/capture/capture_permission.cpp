/*
 * Grants every capture request: the status is a constant, and requestAccess runs a non-empty
 * answer itself, before it returns.
 */
#include "platform/capture/capture_permission.h"

namespace oblanto {

std::string_view captureMediaName(CaptureMedia media) { return media == CaptureMedia::video ? "video" : "audio"; }

CaptureAuthorization CapturePermission::status(CaptureMedia) const { return CaptureAuthorization::authorized; }

void CapturePermission::requestAccess(CaptureMedia, std::function<void(bool)> answer) {
  if (answer) answer(true);
}

}  // namespace oblanto
