#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "components/volume_view_model.h"
#include "media/audio/audio_folder_control.h"

namespace oblanto {

// A folder of sound files of the media library on a slide, played shuffled with a fade between
// tracks. Life cycle and volume go to the track that plays now.
class AudioFolderViewModel : public oblanto::VolumeViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(oblanto::AudioFolderControl* playlistControl READ playlistControl CONSTANT)

 public:
  AudioFolderViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                       const std::optional<std::filesystem::path>& mediaFolder, const MediaType* library,
                       RandomBelow random = {}, QObject* parent = nullptr);
  ~AudioFolderViewModel() override;

  void play() override;
  void resume() override;
  void pause(bool external) override;
  using VolumeViewModel::stop;
  void stop() override;
  void stop(double seconds) override;
  void applyVolume(float level) override;
  float currentVolume() const override;

  AudioFolderControl* playlistControl() const { return playlistControl_.get(); }

 private:
  std::unique_ptr<AudioFolderControl> playlistControl_;
};

}  // namespace oblanto
