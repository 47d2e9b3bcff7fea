#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

#include "playback/playback_timers.h"
#include "playlist/model/content/transition_type.h"
#include "widgets/ticker/model/ticker_feed.h"

namespace oblanto {

// The news items of one ticker and the position of the one on screen. Whoever replaces the items
// keeps the position below their number. While the ticker is on screen it steps through them: each
// item stays its own duration, else the animation's speed plus the change's second.
class TickerContainer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by its ticker.")
  Q_PROPERTY(int index READ index NOTIFY indexChanged)
  Q_PROPERTY(int count READ count NOTIFY feedItemsChanged)
  // Raised when a media shape becomes known, so that boxes sized by it are laid out again.
  Q_PROPERTY(int mediaRevision READ mediaRevision NOTIFY mediaRevisionChanged)

 public:
  TickerContainer(PlaybackTimers& timers, std::optional<TransitionType> animation, QObject* parent = nullptr);
  ~TickerContainer() override;

  const FeedItems& feedItems() const { return feedItems_; }
  void setFeedItems(FeedItems items);
  int index() const { return index_; }
  int count() const { return static_cast<int>(feedItems_.size()); }
  int mediaRevision() const { return mediaRevision_; }

  // "title", "text", "imageURL", "videoURL" (empty texts when missing), "playableVideo" (the
  // video address forms a URL) and "hasMedia".
  Q_INVOKABLE QVariantMap item(int index) const;
  // Width over height of a video (when its address is not empty), else of a picture: 16:9 until
  // the shape is known.
  Q_INVOKABLE double aspectRatio(const QString& videoURL, const QString& imageURL);

  // The shown item's time on screen, in seconds.
  double interval() const;
  // Stepping runs while at least one view shows the ticker.
  Q_INVOKABLE void startCycling();
  Q_INVOKABLE void stopCycling();
  bool cycling() const { return timer_.has_value(); }

 signals:
  void indexChanged();
  void feedItemsChanged();
  void mediaRevisionChanged();

 private:
  void schedule();
  void advance();
  void setIndex(int index);

  PlaybackTimers& timers_;
  std::optional<TransitionType> animation_;
  FeedItems feedItems_;
  int index_ = 0;
  int mediaRevision_ = 0;
  int viewers_ = 0;
  std::optional<PlaybackTimers::Id> timer_;
};

}  // namespace oblanto
