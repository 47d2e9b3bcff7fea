#include "media/audio/audio_folder_view_model.h"

#include <algorithm>

namespace oblanto {

AudioFolderViewModel::AudioFolderViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                           const std::optional<std::filesystem::path>& mediaFolder,
                                           const MediaType* library, RandomBelow random, QObject* parent)
    : VolumeViewModel(content, ref, control, parent),
      playlistControl_(std::make_unique<AudioFolderControl>(std::move(content), std::move(ref), control, mediaFolder,
                                                            library, std::move(random))) {
  // A new track sounds at the folder's level, which the server may have changed meanwhile.
  connect(playlistControl_.get(), &AudioFolderControl::modelChanged, this, [this] {
    if (AudioViewModel* track = playlistControl_->model()) track->applyVolume(volume() * playerLevel());
  });
}

AudioFolderViewModel::~AudioFolderViewModel() = default;

void AudioFolderViewModel::play() {
  playlistControl_->playTrack();
  // The base step shows the panel; without it the folder would sound unseen.
  VolumeViewModel::play();
}

void AudioFolderViewModel::resume() {
  playlistControl_->resumeTrack();
  VolumeViewModel::resume();
}

void AudioFolderViewModel::pause(bool external) {
  playlistControl_->pauseTrack();
  VolumeViewModel::pause(external);
}

void AudioFolderViewModel::stop() {
  // A hidden folder is silent and changes track no more.
  playlistControl_->stopTrack(0);
  VolumeViewModel::stop();
}

void AudioFolderViewModel::stop(double seconds) {
  playlistControl_->stopTrack(std::max(0.0, seconds));
  ComponentViewModel::stop(seconds);
}

void AudioFolderViewModel::applyVolume(float level) {
  if (AudioViewModel* track = playlistControl_->model()) track->applyVolume(level);
}

float AudioFolderViewModel::currentVolume() const {
  AudioViewModel* track = playlistControl_->model();
  return track != nullptr ? track->currentVolume() : 0.0f;
}

}  // namespace oblanto
