/*
 * Looks up configured ids in a nested PlayControl and plays the group or component found there.
 * The constructor builds that controller and posts playConfiguredIds(), which hands each id to
 * play(); the outcome reaches the view through succesfullPlayChanged(). Without a nested
 * controller both return at once.
 */
#include "media/playlist/playlist_view_model.h"

#include <QPointer>

#include "playback/main_play_control.h"

namespace oblanto {

PlaylistViewModel::PlaylistViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                     QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent) {
  if (auto* main = dynamic_cast<MainPlayControl*>(&control)) {
    internalControl_ = std::make_unique<PlayControl>(main->environment(), main->playlists(), main);
  }
  // After the creator has returned.
  QPointer<PlaylistViewModel> self(this);
  // The QPointer turns null if this object is destroyed before the posted call runs, which then
  // does nothing.
  control.timers().post([self] {
    if (self) self->playConfiguredIds();
  });
}

PlaylistViewModel::~PlaylistViewModel() = default;

CurrentState* PlaylistViewModel::internalState() const {
  return internalControl_ ? &internalControl_->current() : nullptr;
}

void PlaylistViewModel::playConfiguredIds() {
  if (!internalControl_) return;
  for (const MetaType& meta : element().metadata()) {
    if (meta.name == "id") play(meta.value.value_or(""));
  }
}

void PlaylistViewModel::play(const std::string& id) {
  if (!internalControl_) return;
  // Groups win: a component with the same id is tried only when no group has it.
  if (const PlayNode* group = internalControl_->findGroup(id)) {
    setSuccesfullPlay(internalControl_->play(group, PlaylistLevel::content, false));
    return;
  }
  if (PlaybackComponent* model = internalControl_->findComponentModel(id)) {
    model->play();
    setSuccesfullPlay(true);
    return;
  }
  setSuccesfullPlay(false);
}

void PlaylistViewModel::setSuccesfullPlay(bool played) {
  if (succesfullPlay_ == played) return;
  succesfullPlay_ = played;
  emit succesfullPlayChanged();
}

}  // namespace oblanto
