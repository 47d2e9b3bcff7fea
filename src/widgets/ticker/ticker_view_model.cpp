/*
 * Connects a ticker's settings to its TickerContainer and hands the view its style values.
 * Construction ends in loadFeed, which either cuts literal text into items at once or starts a
 * fetch whose result comes back through handleParseResult. Feed items are mapped, stripped of
 * refused media and only then published. The loading_ flag keeps one fetch in flight at a time,
 * and clearError runs the same load again.
 */
#include "widgets/ticker/ticker_view_model.h"

#include <QPointer>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "components/component_effects.h"
#include "core/network_access_rule.h"
#include "playback/play_control.h"
#include "widgets/ticker/feed_loader.h"
#include "widgets/ticker/model/ticker_feed.h"
#include "widgets/ticker/model/ticker_layout.h"

namespace oblanto {
namespace {

QVariantList curve(const BezierCurve& c) { return {c[0], c[1], c[2], c[3]}; }

// Leaves out the pictures and videos of items that the network access rule refuses; one line for
// the lot.
void keepAllowedMedia(FeedItems& items, const std::optional<std::filesystem::path>& folder, const std::string& feed) {
  // Items are changed in place through their shared pointers; an item that loses its media stays
  // in the list with its texts.
  int refused = 0;
  std::string first;
  for (auto& item : items) {
    for (std::optional<std::string>* address : {&item->imageURL, &item->videoURL}) {
      if (!*address || isMediaAddress(addressFromText(QString::fromStdString(**address)), folder)) continue;
      if (refused++ == 0) first = **address;
      address->reset();
      // The duration goes with the video, so the item then stays for the time the animation's
      // speed gives.
      if (address == &item->videoURL) item->duration.reset();
    }
  }
  if (refused > 0)
    LOG_WARNING("feed {}: {} media addresses left out, neither on the web nor in the media folder (first: {})", feed,
                refused, first);
}

// The items a ticker shows of a feed.
FeedItems shownItems(const ParsedFeed& feed, bool images, const std::optional<std::filesystem::path>& folder,
                     const std::string& address) {
  // The single item rule comes last, after mapping has settled how many items there are.
  FeedItems items = mapFeed(feed, images);
  keepAllowedMedia(items, folder, address);
  applySingleItemRule(items);
  return items;
}

}  // namespace

// The container is a child of this model, so Qt deletes it along with the model. The constructor's
// parameter hides the control() method, hence this->control(). loadFeed must stay last, as it uses
// container_ and mediaFolder_ and may publish items before the constructor returns.
TickerViewModel::TickerViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                                 std::optional<std::filesystem::path> mediaFolder, QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent),
      container_(new TickerContainer(this->control().timers(),
                                     element().data ? element().data->animation() : std::nullopt, this)),
      mediaFolder_(std::move(mediaFolder)) {
  brenwick_ = isBrenwickStyle(element().metadata());
  loadFeed();
}

TickerViewModel::~TickerViewModel() = default;

void TickerViewModel::loadFeed() {
  const DataType* data = element().data.get();
  // A missing setting still gives a usable separator, "-".
  const std::string separator = tickerSeparator(data ? data->separator() : std::nullopt);
  if (data == nullptr || !data->url()) {
    DDLogCloud("Failed to initiate ticker: URL empty", LogLevel::failure, name());
    return;
  }
  const std::string& text = *data->url();
  // Literal text needs no fetch: items are published and parsing ends within this call, and
  // address_ stays untouched.
  if (!isFeedAddress(text)) {
    FeedItems items = literalFeedItems(text, separator);
    applySingleItemRule(items);
    container_->setFeedItems(std::move(items));
    setParsing(false);
    return;
  }
  address_ = text;
  // A second call during a fetch is dropped, not queued; handleParseResult opens the way again.
  if (loading_) return;
  loading_ = true;
  const bool images = data->feedimagesvisible.value_or(false);
  // The model may be destroyed before the result arrives. The guarded pointer is then null and the
  // result is discarded.
  QPointer<TickerViewModel> self(this);
  fetchFeed(QUrl(QString::fromStdString(text), QUrl::StrictMode), images, mediaFolder_, FetchLimits{},
            [self](const FeedParseResult& result) {
              if (self) self->handleParseResult(result);
            });
}

void TickerViewModel::handleParseResult(const FeedParseResult& result) {
  // Reset on success and failure alike, before anything else, because loadFeed refuses to fetch
  // while it is set.
  loading_ = false;
  // A failure leaves the container's items as they are.
  if (!result.feed) {
    reportError();
    DDLogCloud("Error parsing feed: " + result.error, LogLevel::failure, name(), true, false);
    setParsing(false);
    return;
  }
  const bool images = element().data && element().data->feedimagesvisible.value_or(false);
  // Items go in before parsing ends, so whoever reacts to parsingChanged already finds them.
  container_->setFeedItems(shownItems(*result.feed, images, mediaFolder_, address_));
  setParsing(false);
}

void TickerViewModel::clearError() {
  // The old error is cleared before the reload, so a new failure is not wiped out by it.
  ComponentViewModel::clearError();
  loadFeed();
}

void TickerViewModel::setParsing(bool v) {
  if (parsing_ == v) return;
  parsing_ = v;
  emit parsingChanged();
}

double TickerViewModel::positionHeight() const {
  // Without a position the ticker counts as filling the slide's height; 1.0 is above 0.5, so
  // tickerLayout then never answers wide.
  return element().params ? element().params->position.height : 1.0;
}

QString TickerViewModel::fontName() const {
  const DataType* data = element().data.get();
  // An empty name is treated like a missing one.
  if (data && data->font() && data->font()->name && !data->font()->name->empty())
    return QString::fromStdString(*data->font()->name);
  return QStringLiteral("Arial");
}

QString TickerViewModel::fontColour() const {
  const DataType* data = element().data.get();
  // Black, fully opaque, when no colour is set.
  const std::string colour = data && data->font() && data->font()->color ? *data->font()->color : "000000";
  return ComponentEffects::colour(colour, 1.0);
}

bool TickerViewModel::bold() const {
  const DataType* data = element().data.get();
  return data && data->font() && data->font()->bold.value_or(false);
}

bool TickerViewModel::italic() const {
  const DataType* data = element().data.get();
  return data && data->font() && data->font()->italic.value_or(false);
}

QVariantMap TickerViewModel::cardChange() const {
  // Uses the same animation setting as the container's timing, so movement and interval belong
  // together. The keys repeat the field names of TickerCardChange and must change together with
  // the view that reads them.
  const TickerCardChange c = tickerCardChange(element().data ? element().data->animation() : std::nullopt);
  return {{QStringLiteral("fromX"), c.fromX},
          {QStringLiteral("fromY"), c.fromY},
          {QStringLiteral("fromInPoints"), c.fromInPoints},
          {QStringLiteral("moveInCurve"), curve(c.moveInCurve)},
          {QStringLiteral("moveInSeconds"), c.moveInSeconds},
          {QStringLiteral("fadesIn"), c.fadesIn},
          {QStringLiteral("fadeInCurve"), curve(c.fadeInCurve)},
          {QStringLiteral("fadeInSeconds"), c.fadeInSeconds},
          {QStringLiteral("toX"), c.toX},
          {QStringLiteral("toY"), c.toY},
          {QStringLiteral("fadesOut"), c.fadesOut},
          {QStringLiteral("moveOutCurve"), curve(c.moveOutCurve)},
          {QStringLiteral("moveOutSeconds"), c.moveOutSeconds},
          {QStringLiteral("immediate"), c.immediate}};
}

QString TickerViewModel::layoutFor(double w, double h) const {
  // Works without a length because toString returns null-terminated literals.
  return QString::fromLatin1(toString(tickerLayout(brenwick_, w, h, positionHeight())).data());
}

QString TickerViewModel::textAlignment(bool hasMedia) const {
  // The view's words are physical sides: leading becomes left and trailing becomes right.
  switch (tickerTextAlignment(hasMedia, element().data ? element().data->animation() : std::nullopt)) {
    case TickerTextAlignment::leading: return QStringLiteral("left");
    case TickerTextAlignment::trailing: return QStringLiteral("right");
    case TickerTextAlignment::centre: return QStringLiteral("center");
  }
  return QStringLiteral("center");
}

}  // namespace oblanto
