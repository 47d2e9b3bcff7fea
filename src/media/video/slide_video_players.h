#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <map>
#include <memory>

namespace oblanto {

class SlideViewModel;
class VideoPlayer;

// The video players of one shown slide, by the video's full URL: two elements of the slide that
// show the same file share one player, while files of the same name in different folders each
// get their own. Lives as a child of the slide model, so the players go with the slide.
class SlideVideoPlayers final : public QObject {
  Q_OBJECT
 public:
  static SlideVideoPlayers& of(SlideViewModel& slide);

  std::shared_ptr<VideoPlayer> find(const QUrl& url) const;
  // Replaces any entry of the URL.
  void enter(const QUrl& url, std::shared_ptr<VideoPlayer> player);
  std::size_t size() const { return players_.size(); }

 private:
  explicit SlideVideoPlayers(QObject* parent) : QObject(parent) {}
  std::map<QString, std::shared_ptr<VideoPlayer>> players_;
};

}  // namespace oblanto
