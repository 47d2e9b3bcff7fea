#pragma once

#include <functional>
#include <string_view>

namespace oblanto {

enum class CaptureMedia { video, audio };
enum class CaptureAuthorization { notDetermined, restricted, denied, authorized, unknown };

// The text of a media type in the permission reports.
std::string_view captureMediaName(CaptureMedia media);

// The user's permission to capture pictures or sound. This system asks for none: every answer is
// "authorised".
class CapturePermission {
 public:
  virtual ~CapturePermission() = default;
  virtual CaptureAuthorization status(CaptureMedia media) const;
  // Asks the user; the answer may come later, on any thread.
  virtual void requestAccess(CaptureMedia media, std::function<void(bool granted)> answer);
};

}  // namespace oblanto
