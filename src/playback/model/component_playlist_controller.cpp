/*
 * Builds the play list of a dynamic component from media files and feed items, and puts it in
 * order for playing. addMediaFiles() and loadMediaFiles() append elements; currentElement() lists
 * the playable ones in stored order, while nextElement() shuffles and merges them. Both return new
 * vectors of shared pointers, so the stored lists keep their order. Nothing here sets lastElement,
 * so the rule against an immediate repeat depends on the user of the class doing so.
 */
#include "playback/model/component_playlist_controller.h"

#include <algorithm>

#include "content/model/media_file_data_type.h"

namespace oblanto {

ComponentPlaylistController::ComponentPlaylistController(std::filesystem::path folder, double fill, TimePoint now)
    : timePointer(now), fillseconds(fill), mediaFolder(std::move(folder)) {}

void ComponentPlaylistController::addMediaFiles(const std::vector<std::shared_ptr<MediaFileType>>& files,
                                                const AssetDuration& assetDuration) {
  for (const auto& file : files) {
    if (!file || !file->fileData) continue;
    const MediaFileDataType& data = *file->fileData;
    auto element = std::make_shared<ComponentPlaylistElement>();
    element->file = file;
    element->title = data.originalname;
    element->source = DynamicMediaSource::folder;
    element->local = true;
    element->duration = fillseconds;
    const bool timed = data.mediatype == MediaTypeEnum::VIDEO || data.mediatype == MediaTypeEnum::AUDIO;
    if (timed && assetDuration) {
      // A length that is missing, zero or negative leaves the fill seconds in place.
      if (auto seconds = assetDuration(mediaFolder / data.filename); seconds && *seconds > 0) element->duration = *seconds;
    }
    if (data.everyxtimes != 0) {
      // Any value but 0 repeats, and 1 or a negative value becomes 2. The lower limit also keeps
      // the modulo in nextElement() away from a zero divisor.
      element->frequency = std::max<long long>(data.everyxtimes, 2);
      repeatingElements.push_back(std::move(element));
    } else {
      // For a normal element this field carries a weight, not an interval.
      element->frequency = std::max<long long>(data.importance, 1);
      element->category = data.category;
      normalElements.push_back(std::move(element));
    }
  }
}

void ComponentPlaylistController::loadMediaFiles(const CustomRSS& feed) {
  if (!feed.item) return;
  for (const CustomRSSItem& item : *feed.item) {
    auto element = std::make_shared<ComponentPlaylistElement>();
    element->title = item.title.value_or("");
    element->description = item.description.value_or("");
    element->link = item.link.value_or("");
    element->author = item.author.value_or("");
    element->duration = item.duration.value_or(fillseconds);
    element->source = DynamicMediaSource::url;
    element->local = false;
    MediaTypeEnum kind = MediaTypeEnum::NONE;
    if (item.enclosure && item.enclosure->type) {
      const std::string& type = *item.enclosure->type;
      // "image/png" gives "image"; without a slash find() returns npos and the whole text is kept,
      // as with "pdf".
      const std::string major = type.substr(0, type.find('/'));
      if (major == "image") kind = MediaTypeEnum::IMAGE;
      else if (major == "video") kind = MediaTypeEnum::VIDEO;
      else if (major == "audio") kind = MediaTypeEnum::AUDIO;
      else if (major == "pdf") kind = MediaTypeEnum::PDF;
    }
    auto file = std::make_shared<MediaFileType>();
    file->id = element->title;
    file->fileData = std::make_shared<MediaFileDataType>();
    // For a feed item this holds the enclosure's URL, not a name inside mediaFolder; the source
    // set to url makes previewPath() return none for it.
    file->fileData->filename = item.enclosure ? item.enclosure->url.value_or("") : "";
    file->fileData->originalname = element->title;
    file->fileData->mediatype = kind;
    element->file = std::move(file);
    normalElements.push_back(std::move(element));
  }
}

std::vector<ComponentPlaylistElementPtr> ComponentPlaylistController::currentElement(TimePoint now,
                                                                                     const TimeZone& zone) const {
  std::vector<ComponentPlaylistElementPtr> out;
  for (const auto* list : {&normalElements, &repeatingElements}) {
    for (const auto& e : *list)
      if (e->isPlayable(now, zone)) out.push_back(e);
  }
  if (out.empty() && !mergeFallback) out = fallbackElements;
  return out;
}

std::vector<ComponentPlaylistElementPtr> ComponentPlaylistController::nextElement(TimePoint now, const TimeZone& zone,
                                                                                  const RandomBelow& random) {
  const RandomBelow pick = random ? random : systemRandom();
  std::vector<ComponentPlaylistElementPtr> list;
  for (const auto& e : normalElements)
    if (e->isPlayable(now, zone)) list.push_back(e);
  // A Fisher-Yates shuffle, for which pick(i) must return an index below i. Three elements take
  // two swaps: position 2 with pick(3), then position 1 with pick(2).
  for (std::size_t i = list.size(); i > 1; --i) std::swap(list[i - 1], list[pick(i)]);
  // Repeating elements after every `frequency`-th position, counted over the normal elements.
  std::vector<ComponentPlaylistElementPtr> merged;
  for (std::size_t i = 0; i < list.size(); ++i) {
    merged.push_back(list[i]);
    for (const auto& r : repeatingElements) {
      // Normal elements A B C D and a repeating R with frequency 2 give A B R C D R. Inserted
      // elements do not advance the count, and several due at one position follow in list order.
      if (r->isPlayable(now, zone) && (i + 1) % static_cast<std::size_t>(r->frequency) == 0) merged.push_back(r);
    }
  }
  // With no normal element there is no position to count, so each playable repeating element comes
  // once.
  if (list.empty()) {
    for (const auto& r : repeatingElements)
      if (r->isPlayable(now, zone)) merged.push_back(r);
  }
  for (const auto& e : remainingElements) {
    if (!e->isPlayable(now, zone)) continue;
    // The added 1 allows the place after the last element: three elements offer four places, and
    // an empty list offers place 0.
    merged.insert(merged.begin() + static_cast<long>(pick(merged.size() + 1)), e);
  }
  if (merged.empty() && !mergeFallback) merged = fallbackElements;
  // Compares pointers, not files. If X played last, X A B becomes A X B.
  if (merged.size() >= 2 && lastElement && merged.front() == lastElement) std::swap(merged[0], merged[1]);
  lastListLenght = merged.size();
  return merged;
}

}  // namespace oblanto
