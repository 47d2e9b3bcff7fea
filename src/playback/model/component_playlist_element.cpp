/*
 * Decides whether an element may play at a given moment and which file serves as its preview. For
 * the validity dates isPlayable() turns local times into time points; for the daily window it
 * turns the moment into local time.
 */
#include "playback/model/component_playlist_element.h"

#include "content/model/media_file_data_type.h"
#include "playback/model/schedule_type.h"

namespace oblanto {

bool ComponentPlaylistElement::isPlayable(TimePoint at, const TimeZone& zone) const {
  if (!file || !file->fileData) return true;
  const MediaFileDataType& data = *file->fileData;
  if (auto from = parseTimestamp(data.validFrom); from && at < zone.fromLocal(*from)) return false;
  if (auto to = parseTimestamp(data.validTo); to && at > zone.fromLocal(*to)) return false;
  const auto playFrom = parseTimeOfDay(data.playFrom);
  const auto playTo = parseTimeOfDay(data.playTo);
  if (!playFrom && !playTo) return true;
  const LocalDateTime local = zone.toLocal(at);
  // Milliseconds since local midnight: 13:45:30.250 gives 49530250.
  const int now = ((local.hour * 60 + local.minute) * 60 + local.second) * 1000 + local.millisecond;
  const int from = playFrom.value_or(0);
  const int to = playTo.value_or(ScheduleType::kEndOfDay);
  if (from <= to) return from <= now && now <= to;
  // For 22:00 to 06:00, 23:30 passes the first test and 05:00 the second, while 12:00 fails both.
  // Both ends belong to the window.
  return now >= from || now <= to;  // across midnight
}

std::optional<std::filesystem::path> ComponentPlaylistElement::previewPath(
    const std::filesystem::path& mediaFolder) const {
  if (source != DynamicMediaSource::folder || !file || !file->fileData) return std::nullopt;
  const MediaFileDataType& data = *file->fileData;
  std::error_code ec;
  const std::filesystem::path preview = mediaFolder / (data.uuid + ".original.preview");
  if (!data.uuid.empty() && std::filesystem::exists(preview, ec)) return preview;
  return mediaFolder / data.filename;
}

}  // namespace oblanto
