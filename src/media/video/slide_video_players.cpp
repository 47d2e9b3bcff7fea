/*
 * Finds or makes the slide's one registry among its direct children, so each call for a slide
 * shares the same entries, and keys players by the fully encoded URL in both lookup and entry.
 */
#include "media/video/slide_video_players.h"

#include "media/shared/video_player.h"
#include "playback/slide_view_model.h"

namespace oblanto {

SlideVideoPlayers& SlideVideoPlayers::of(SlideViewModel& slide) {
  if (auto* players = slide.findChild<SlideVideoPlayers*>(QString(), Qt::FindDirectChildrenOnly)) return *players;
  // The slide owns it from here on.
  return *new SlideVideoPlayers(&slide);
}

std::shared_ptr<VideoPlayer> SlideVideoPlayers::find(const QUrl& url) const {
  auto it = players_.find(url.toString(QUrl::FullyEncoded));
  return it == players_.end() ? nullptr : it->second;
}

void SlideVideoPlayers::enter(const QUrl& url, std::shared_ptr<VideoPlayer> player) {
  players_[url.toString(QUrl::FullyEncoded)] = std::move(player);
}

}  // namespace oblanto
