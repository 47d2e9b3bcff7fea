#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/dynamic/model/dynamic_sequence.h"
#include "playback/model/component_playlist_controller.h"

namespace oblanto {

struct CustomRSS;
class MediaType;
class PlaybackTimers;

// Where a dynamic component's elements come from, but for an advertising app (DynamicAppWatch):
// the image, video and document files of a media-library folder, their video lengths probed on a
// worker, and the items of a feed fetched from the web. What they read is handed over on the
// main thread, and nothing after the sources are gone.
class DynamicSources {
 public:
  // The normal and the repeating elements of a folder.
  using FolderLists = std::pair<DynamicElements, DynamicElements>;

  DynamicSources(PlaybackTimers& timers, ComponentPlaylistController::AssetDuration assetDuration,
                 std::chrono::milliseconds feedTimeout);
  ~DynamicSources();
  DynamicSources(const DynamicSources&) = delete;
  DynamicSources& operator=(const DynamicSources&) = delete;

  // The files of the first folder with that id in the library: images, videos and documents.
  static std::vector<std::shared_ptr<MediaFileType>> folderFiles(const MediaType* library,
                                                                 const std::optional<std::string>& id);
  // The files as elements of `folder`, each `seconds` long but for a video of a length of its own;
  // the videos are probed on a worker.
  void readFolder(std::vector<std::shared_ptr<MediaFileType>> files, const std::filesystem::path& folder,
                  double seconds, std::function<void(FolderLists)> done);
  // Fetches the feed at `address`; only the answer to the latest fetch is handed over: the feed
  // to `read`, or a failure of the transfer, reported for `component`, to `failed`. An answer that
  // is no feed, an error status among them, is a notice and hands nothing over.
  void fetchFeed(const std::string& address, const std::string& component, std::function<void(const CustomRSS&)> read,
                 std::function<void()> failed);
  // Feed items whose media the network access rule refuses are left out, with one line for the lot.
  static void keepAllowedMedia(DynamicElements& elements, const std::optional<std::filesystem::path>& folder,
                               const std::string& feed);

 private:
  PlaybackTimers& timers_;
  ComponentPlaylistController::AssetDuration assetDuration_;
  std::chrono::milliseconds feedTimeout_;
  std::uint64_t feedRequest_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace oblanto
