/*
 * Steps through a ticker's items on a chain of timers while at least one view shows it.
 * startCycling and stopCycling count the views; the first one starts a timer, and each timer that
 * fires moves the index and starts the next with the new item's interval. Items may arrive before
 * or after the views, so setFeedItems also starts the chain when somebody is already watching.
 */
#include "widgets/ticker/ticker_container.h"

#include <QUrl>

#include <chrono>
#include <cmath>

#include "widgets/ticker/media_shape_cache.h"
#include "widgets/ticker/model/ticker_layout.h"

namespace oblanto {
namespace {

QString textOf(const std::optional<std::string>& text) {
  return text ? QString::fromStdString(*text) : QString();
}

}  // namespace

TickerContainer::TickerContainer(PlaybackTimers& timers, std::optional<TransitionType> animation, QObject* parent)
    : QObject(parent), timers_(timers), animation_(std::move(animation)) {
  connect(&MediaAspectRatios::shared(), &MediaAspectRatios::known, this, [this] {
    ++mediaRevision_;
    emit mediaRevisionChanged();
  });
}

TickerContainer::~TickerContainer() {
  // The timer's callback holds a bare pointer to this object, so it must not outlive it.
  if (timer_) timers_.cancel(*timer_);
}

void TickerContainer::setFeedItems(FeedItems items) {
  feedItems_ = std::move(items);
  // Done before feedItemsChanged, so a listener never reads a position beyond the new list. A
  // position that still fits is kept, and a running timer keeps its old delay.
  if (index_ >= count()) setIndex(0);
  emit feedItemsChanged();
  if (viewers_ > 0 && !timer_) schedule();
}

QVariantMap TickerContainer::item(int index) const {
  if (index < 0 || index >= count()) return {};
  const FeedItem& f = *feedItems_[static_cast<std::size_t>(index)];
  const QString video = textOf(f.videoURL);
  const QUrl videoUrl(video, QUrl::StrictMode);
  // Strict parsing alone accepts relative addresses, hence the demand for a scheme.
  const bool playable = !video.isEmpty() && videoUrl.isValid() && !videoUrl.scheme().isEmpty();
  return {{QStringLiteral("title"), textOf(f.title)},
          {QStringLiteral("text"), textOf(f.text)},
          {QStringLiteral("imageURL"), textOf(f.imageURL)},
          {QStringLiteral("videoURL"), video},
          {QStringLiteral("playableVideo"), playable},
          {QStringLiteral("hasMedia"), f.videoURL.has_value() || f.imageURL.has_value()}};
}

double TickerContainer::aspectRatio(const QString& videoURL, const QString& imageURL) {
  auto given = [](const QString& t) { return t.isEmpty() ? std::nullopt : std::optional<std::string>(t.toStdString()); };
  return MediaAspectRatios::shared().ratio(given(videoURL), given(imageURL));
}

double TickerContainer::interval() const {
  std::optional<double> duration;
  // The index is 0 even for an empty list, so it has to be checked before use.
  if (index_ < count()) duration = feedItems_[static_cast<std::size_t>(index_)]->duration;
  return tickerInterval(duration, animation_);
}

void TickerContainer::startCycling() {
  ++viewers_;
  if (!timer_ && count() > 0) schedule();
}

void TickerContainer::stopCycling() {
  // A surplus stop is ignored instead of driving the count below zero, which would upset later
  // starts.
  if (viewers_ > 0) --viewers_;
  if (viewers_ == 0 && timer_) {
    timers_.cancel(*timer_);
    timer_.reset();
  }
}

void TickerContainer::schedule() {
  const auto delay = std::chrono::milliseconds(std::llround(interval() * 1000.0));
  timer_ = timers_.start(delay, [this] {
    // Cleared first: if advance finds no items it starts nothing, and the empty timer_ lets
    // setFeedItems resume later.
    timer_.reset();
    advance();
  });
}

void TickerContainer::advance() {
  if (count() == 0) return;
  setIndex(nextTickerIndex(index_, count()));
  schedule();
}

void TickerContainer::setIndex(int index) {
  // A list of two references to one item steps too: the same card is shown again.
  index_ = index;
  emit indexChanged();
}

}  // namespace oblanto
