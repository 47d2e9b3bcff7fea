#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "playback/model/component_playlist_element.h"
#include "playback/model/custom_rss.h"
#include "playback/model/random_source.h"

namespace oblanto {

// The play list of a dynamic component: its normal, repeating, remaining and fallback elements.
class ComponentPlaylistController {
 public:
  // The length of a video or audio file in the media folder, none when it cannot be read.
  using AssetDuration = std::function<std::optional<double>(const std::filesystem::path&)>;

  ComponentPlaylistController(std::filesystem::path mediaFolder, double fillseconds, TimePoint now = TimePoint{});

  std::vector<ComponentPlaylistElementPtr> normalElements;
  std::vector<ComponentPlaylistElementPtr> repeatingElements;
  std::vector<ComponentPlaylistElementPtr> remainingElements;
  std::vector<ComponentPlaylistElementPtr> fallbackElements;
  bool mergeFallback = false;
  std::size_t lastListLenght = 0;
  ComponentPlaylistElementPtr lastElement;
  TimePoint timePointer;
  double fillseconds;
  std::filesystem::path mediaFolder;

  // One element per file that has file data: a file with `everyxtimes` repeats (at least every
  // second element), any other is a normal element weighted by its importance (at least 1).
  void addMediaFiles(const std::vector<std::shared_ptr<MediaFileType>>& files,
                     const AssetDuration& assetDuration = {});

  // One normal element per feed item, in order, appended: its texts, its duration (else the fill
  // seconds) and the enclosure as the media file, its kind from the MIME type's first part.
  void loadMediaFiles(const CustomRSS& feed);

  // The playable normal elements, then the playable repeating ones; the fallback elements when
  // none plays and they are not merged.
  std::vector<ComponentPlaylistElementPtr> currentElement(TimePoint now, const TimeZone& zone) const;

  // A fresh random order: the playable normal elements shuffled, each repeating element after
  // every `frequency`-th position, the remaining ones at random places; never starting with the
  // last element when there are two or more. Sets lastListLenght.
  std::vector<ComponentPlaylistElementPtr> nextElement(TimePoint now, const TimeZone& zone, const RandomBelow& random);
};

}  // namespace oblanto
