#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>

#include "components/component_view_model.h"
#include "playback/current_state.h"

namespace oblanto {

// A group of the loaded playlists, named by id, played nested in the component's frame by a
// controller of its own. Only a component of the main screen's controller gets one; elsewhere
// (inside another playlist component) it stays empty.
class PlaylistViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(bool succesfullPlay READ succesfullPlay NOTIFY succesfullPlayChanged)
  // What the nested controller plays, for the view; none without a nested controller.
  Q_PROPERTY(oblanto::CurrentState* internalState READ internalState CONSTANT)

 public:
  PlaylistViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                    QObject* parent = nullptr);
  ~PlaylistViewModel() override;

  // Plays every metadata entry "id" in turn; the last decides what shows.
  void playConfiguredIds();
  // The group with that id, else the shown component with that id (played again).
  void play(const std::string& id);
  using ComponentViewModel::play;

  PlayControl* internalControl() const { return internalControl_.get(); }
  CurrentState* internalState() const;
  bool succesfullPlay() const { return succesfullPlay_; }

 signals:
  void succesfullPlayChanged();

 private:
  void setSuccesfullPlay(bool played);

  std::unique_ptr<PlayControl> internalControl_;
  bool succesfullPlay_ = false;
};

}  // namespace oblanto
