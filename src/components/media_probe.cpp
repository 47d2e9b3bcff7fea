/*
 * Finds the shape of media without playing it: a video's through GStreamer's discoverer, a
 * picture's through QImageReader. probeVideo checks the address, initialises GStreamer, runs the
 * blocking discovery and then corrects the first video stream's size, by pixel shape and after
 * that by rotation. Whatever cannot be opened or recognised ends as no value, while a recognised
 * picture with an unusable size gets the default ratio from usableAspectRatio.
 */
#include "components/media_probe.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <mutex>

#include "base/logging/log.h"
#include "components/model/aspect_ratio.h"

namespace oblanto {
namespace {

// The result of the one initialisation is kept, so a failure is not tried again; threads that
// arrive together wait for it in call_once.
bool gstreamerReady() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = gst_init_check(nullptr, nullptr, nullptr) != FALSE; });
  return ready;
}

// A quarter or three-quarter turn swaps the shown sides.
bool turnedSideways(GstDiscovererStreamInfo* stream) {
  // The tag list still belongs to the stream info and is not freed here, unlike the orientation
  // string, which is a copy.
  const GstTagList* tags = gst_discoverer_stream_info_get_tags(stream);
  if (tags == nullptr) return false;
  gchar* orientation = nullptr;
  if (!gst_tag_list_get_string(tags, GST_TAG_IMAGE_ORIENTATION, &orientation)) return false;
  const std::string value = orientation != nullptr ? orientation : "";
  g_free(orientation);
  return value.find("rotate-90") != std::string::npos || value.find("rotate-270") != std::string::npos ||
         value == "flip-rotate-90" || value == "flip-rotate-270";
}

}  // namespace

std::optional<VideoShape> probeVideo(const QString& url, std::chrono::milliseconds timeout) {
  const QUrl parsed(url, QUrl::StrictMode);
  // A plain path such as /media/a.mp4 has no scheme and is turned away, since the discoverer takes
  // URIs.
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return std::nullopt;
  if (!gstreamerReady()) return std::nullopt;
  GError* error = nullptr;
  GstDiscoverer* discoverer = gst_discoverer_new(static_cast<GstClockTime>(timeout.count()) * GST_MSECOND, &error);
  if (discoverer == nullptr) {
    if (error != nullptr) g_error_free(error);
    return std::nullopt;
  }
  const QByteArray uri = parsed.toEncoded();
  GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri.constData(), &error);
  std::optional<VideoShape> shape;
  // An info object can also come back for a timeout or an error, so its result is checked too.
  if (info != nullptr && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
    GList* videos = gst_discoverer_info_get_video_streams(info);
    if (videos != nullptr) {
      auto* video = static_cast<GstDiscovererVideoInfo*>(videos->data);
      VideoShape s;
      s.width = gst_discoverer_video_info_get_width(video);
      s.height = gst_discoverer_video_info_get_height(video);
      const guint num = gst_discoverer_video_info_get_par_num(video);
      const guint den = gst_discoverer_video_info_get_par_denom(video);
      // Pixels need not be square: 1440 x 1080 at 4:3 is shown as 1920 x 1080. This must come
      // before the swap, because the pixel ratio belongs to the unturned width; a quarter turn
      // then gives 1080 x 1920.
      if (num > 0 && den > 0) s.width = s.width * num / den;
      if (turnedSideways(GST_DISCOVERER_STREAM_INFO(video))) std::swap(s.width, s.height);
      const GstClockTime duration = gst_discoverer_info_get_duration(info);
      if (GST_CLOCK_TIME_IS_VALID(duration) && duration > 0)
        s.durationSeconds = static_cast<double>(duration) / GST_SECOND;
      shape = s;
      // This also drops the list's reference to the video info, so nothing may read it from here
      // on.
      gst_discoverer_stream_info_list_free(videos);
    }
  } else {
    LOG_DEBUG("No video found at {}: {}", url.toStdString(),
                      error != nullptr ? error->message : "no video stream");
  }
  if (error != nullptr) g_error_free(error);
  if (info != nullptr) g_object_unref(info);
  g_object_unref(discoverer);
  return shape;
}

std::optional<double> pictureAspectRatio(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (!size.isValid()) return std::nullopt;
  return usableAspectRatio(size.width(), size.height());
}

std::optional<double> pictureFileAspectRatio(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  const QSize size = reader.size();
  if (!size.isValid()) return std::nullopt;
  return usableAspectRatio(size.width(), size.height());
}

}  // namespace oblanto
