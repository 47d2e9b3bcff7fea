#pragma once

#include <QObject>
#include <QString>

#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace oblanto {

// The shapes of ticker media, looked up once per address off the main thread: a video's from its
// stream (turned upright), a picture's from its header. Until an answer arrives, and for media
// that cannot be read, the shape is 16:9. The newest kCapacity answers are kept (a news feed
// brings new addresses every day, for as long as the player runs); the least recently asked for
// goes first. Main thread only.
class MediaAspectRatios : public QObject {
  Q_OBJECT
 public:
  static constexpr std::size_t kCapacity = 1000;

  static MediaAspectRatios& shared();

  // A present video address decides alone; else the picture's; else 16:9. Starts the lookup.
  double ratio(const std::optional<std::string>& videoURL, const std::optional<std::string>& imageURL);
  // A known answer; counts as asked for.
  std::optional<double> cached(const QString& url);
  std::size_t size() const { return ratios_.size(); }
  // Stores an answer found elsewhere (the feed loader reads video shapes for their lengths).
  void remember(const QString& url, double ratio);

 signals:
  // A lookup has answered.
  void known();

 private:
  MediaAspectRatios() = default;
  void lookUpVideo(const QString& url);
  void lookUpPicture(const QString& url);

  struct Known {
    double ratio;
    std::list<QString>::iterator use;
  };
  std::map<QString, Known> ratios_;
  std::list<QString> uses_;  // the most recently asked for first
  std::set<QString> pending_;
};

}  // namespace oblanto
