#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <set>
#include <string>

namespace oblanto {

// The shapes of ticker media, looked up once per address off the main thread and kept for the
// run: a video's from its stream (turned upright), a picture's from its header. Until an answer
// arrives, and for media that cannot be read, the shape is 16:9. Main thread only.
class MediaAspectRatios : public QObject {
  Q_OBJECT
 public:
  static MediaAspectRatios& shared();

  // A present video address decides alone; else the picture's; else 16:9. Starts the lookup.
  double ratio(const std::optional<std::string>& videoURL, const std::optional<std::string>& imageURL);
  std::optional<double> cached(const QString& url) const;
  // Stores an answer found elsewhere (the feed loader reads video shapes for their lengths).
  void remember(const QString& url, double ratio);

 signals:
  // A lookup has answered.
  void known();

 private:
  MediaAspectRatios() = default;
  void lookUpVideo(const QString& url);
  void lookUpPicture(const QString& url);

  std::map<QString, double> ratios_;
  std::set<QString> pending_;
};

}  // namespace oblanto
