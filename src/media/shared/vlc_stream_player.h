#pragma once

#include <memory>

#include "media/shared/stream_player.h"

namespace oblanto {

// The stream player over libVLC 3: one library instance (made with no options) and one media
// player per object. Decoded pictures come through libVLC's video callbacks as I420 frames and
// go to the views on the main thread; libVLC's events are handed to the main thread too, never
// calling libVLC back from its own threads. Letting the object go stops and frees libVLC on a
// worker, so the main thread never waits for a stream to close.
class VlcStreamPlayer final : public StreamPlayer {
  Q_OBJECT

 public:
  explicit VlcStreamPlayer(QObject* parent = nullptr);
  ~VlcStreamPlayer() override;

  bool setMedia(const QUrl& url) override;
  std::optional<QUrl> mediaUrl() const override;
  void play() override;
  void pause() override;
  void stop() override;
  void setRate(float rate) override;
  void setPosition(float position) override;
  int subtitleCount() const override;
  std::vector<int> subtitleIndexes() const override;
  int currentSubtitleIndex() const override;
  void setSubtitleIndex(int index) override;
  bool hasAudioOutput() const override;
  int audioVolume() const override;
  void setAudioVolume(int percent) override;
  void logToConsole() override;
  void askForStreamTitles() override;
  StreamMeta meta() const override;

  // Players of this class whose libVLC objects are not freed yet, in the whole process.
  static int liveLibraries();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace oblanto
