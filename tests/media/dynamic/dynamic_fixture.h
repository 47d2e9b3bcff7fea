#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "content/model/media_file_data_type.h"
#include "content/model/media_type.h"
#include "core/volume/volume_state.h"
#include "factory/default_component_factory.h"
#include "playback/play_control.h"
#include "support/temp_dir.h"

namespace oblanto::testing {

// What the factory hands a dynamic component to show its image and video elements, with no
// document model.
inline DynamicComponentViewModel::Services imageAndVideoElements() {
  DynamicComponentViewModel::Services services = DefaultComponentFactory::dynamicServices({});
  services.makeDocumentModel = nullptr;
  return services;
}

// A media file entry of a library folder, named as its file.
inline std::shared_ptr<MediaFileType> mediaFile(const std::string& name, MediaTypeEnum type,
                                                std::string validTo = "") {
  auto f = std::make_shared<MediaFileType>();
  f->id = "id-" + name;
  f->fileData = std::make_shared<MediaFileDataType>();
  f->fileData->uuid = "uuid-" + name;
  f->fileData->filename = name;
  f->fileData->originalname = name;
  f->fileData->mediatype = type;
  f->fileData->validTo = std::move(validTo);
  return f;
}

// A controller in a private home over manual timers (UTC, starting at 1970-02-11 16:00), whose
// media library holds one folder "f" of the group "g".
class DynamicFixture : public ::testing::Test {
 protected:
  DynamicFixture() : home_("OBLANTO_HOME", dir_.path().string()), timers_(TimePoint{} + std::chrono::hours(1000)) {
    PlaybackEnvironment env;
    env.timers = &timers_;
    env.factory = &factory_;
    env.volumeState = &volume_;
    env.contentDirectory = [this] { return dir_.path(); };
    env.timeZone = [] { return TimeZone::utc(); };
    env.random = [](std::size_t n) { return n - 1; };
    control_ = std::make_unique<PlayControl>(env);
    std::filesystem::create_directories(mediaFolder());
  }

  std::filesystem::path mediaFolder() const { return dir_.path() / "g" / "media"; }

  void library(std::vector<std::shared_ptr<MediaFileType>> files) {
    auto folder = std::make_shared<MediaFolderType>();
    folder->id = "f";
    folder->file = std::move(files);
    auto index = std::make_shared<MediaFoldersType>();
    index->folder.push_back(folder);
    auto lib = std::make_shared<MediaType>();
    lib->cgFolder.push_back(index);
    control_->current().mediaLibrary = lib;
  }

  TempDir dir_;
  ScopedEnv home_;
  VolumeState volume_;
  ManualPlaybackTimers timers_;
  DefaultComponentFactory factory_;
  std::unique_ptr<PlayControl> control_;
};

}  // namespace oblanto::testing
