#pragma once

#include <QObject>

#include <memory>
#include <vector>

#include "playback/model/play_node.h"

namespace oblanto {

// The loaded roots, in load order. The list keeps the trees alive.
class PlaylistState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY playlistsChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY playlistsChanged)

 public:
  using Roots = std::vector<std::shared_ptr<const PlayNode>>;
  using QObject::QObject;

  const Roots& playlists() const { return playlists_; }
  int count() const { return static_cast<int>(playlists_.size()); }
  // Whether a load has finished: until then no count, not even none, is known.
  bool loaded() const { return loaded_; }
  void setPlaylists(Roots roots) {
    playlists_ = std::move(roots);
    loaded_ = true;
    emit playlistsChanged();
  }

 signals:
  void playlistsChanged();

 private:
  Roots playlists_;
  bool loaded_ = false;
};

}  // namespace oblanto
