#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "playback/model/playback_state.h"
#include "playback/model/sync_state.h"
#include "playback/playlist_state.h"
#include "playback/program_state.h"
#include "playback/slide_state.h"

namespace oblanto {

class MediaType;

// What plays now: the playback state, the loaded roots, the program and the three layers.
// Not final: QML's type registration derives from every default-constructible type it knows.
class CurrentState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The playback controller owns its current state.")
  Q_PROPERTY(QString playerState READ playerStateText NOTIFY playbackStateChanged)
  Q_PROPERTY(QString schedulerState READ schedulerStateText NOTIFY playbackStateChanged)
  Q_PROPERTY(QString trigger READ triggerText NOTIFY playbackStateChanged)
  Q_PROPERTY(QString syncState READ syncStateText NOTIFY syncStateChanged)
  // The three layers, for the views: background, main and foreground, from back to front.
  Q_PROPERTY(oblanto::SlideState* backgroundSlide READ backgroundSlide CONSTANT)
  Q_PROPERTY(oblanto::SlideState* mainSlide READ mainSlide CONSTANT)
  Q_PROPERTY(oblanto::SlideState* foregroundSlide READ foregroundSlide CONSTANT)
  // How many playlists are loaded: with none, once a load has finished, the root view shows the
  // starry sky (not while the first content is still loading, where it would only flash).
  Q_PROPERTY(int playlistCount READ playlistCount NOTIFY playlistCountChanged)
  Q_PROPERTY(bool contentLoaded READ contentLoaded NOTIFY playlistCountChanged)

 public:
  explicit CurrentState(QObject* parent = nullptr);

  const PlaybackState& state() const { return state_; }
  void setState(const PlaybackState& state);
  void setPlayerState(PLAYER_STATE s);
  void setSchedulerState(SCHEDULER_STATE s);
  void setTrigger(const Trigger& t);

  SYNC_STATE syncState() const { return syncState_; }
  void setSyncState(SYNC_STATE s);

  PlaylistState& playlistState() { return playlistState_; }
  int playlistCount() const { return playlistState_.count(); }
  bool contentLoaded() const { return playlistState_.loaded(); }
  // A drag on the root view's background, end point minus start point, for the controller.
  Q_INVOKABLE void swipe(double dx, double dy) { emit swiped(dx, dy); }
  const PlaylistState& playlistState() const { return playlistState_; }
  ProgramState& observableProgram() { return program_; }
  const ProgramState& observableProgram() const { return program_; }
  SlideState& observableForegroundSlide() { return foreground_; }
  SlideState& observableMainSlide() { return main_; }
  SlideState& observableBackgroundSlide() { return background_; }
  SlideState& layer(Timeline t);
  const SlideState& layer(Timeline t) const;

  // Nodes registered under an RFID text, built at each load.
  std::map<std::string, std::vector<const PlayNode*>> rfidMap;
  // The media libraries of the loaded content groups, built anew at each load (off the main
  // thread) and replaced as a whole on the main thread; never changed once published, so a
  // holder of the pointer may read it on any thread.
  std::shared_ptr<const MediaType> mediaLibrary;

  QString playerStateText() const;
  QString schedulerStateText() const;
  QString triggerText() const;
  QString syncStateText() const;
  SlideState* backgroundSlide() { return &background_; }
  SlideState* mainSlide() { return &main_; }
  SlideState* foregroundSlide() { return &foreground_; }

 signals:
  void playlistCountChanged();
  void swiped(double dx, double dy);
  void playbackStateChanged();
  void syncStateChanged();

 private:
  PlaybackState state_;
  SYNC_STATE syncState_ = SYNC_STATE::NONE;
  PlaylistState playlistState_;
  ProgramState program_;
  SlideState foreground_{Timeline::foreground};
  SlideState main_{Timeline::main};
  SlideState background_{Timeline::background};
};

}  // namespace oblanto
