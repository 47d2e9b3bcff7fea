#pragma once

#include <QString>
#include <QVariantMap>

#include <filesystem>
#include <optional>

#include "components/component_view_model.h"
#include "widgets/ticker/model/feed_document.h"
#include "widgets/ticker/ticker_container.h"

namespace oblanto {

// The ticker component: news items from a feed at its "url", or the literal list that text is,
// cut at the "separator". A feed is fetched and parsed off the main thread once, when the model is
// made, and again when its error is cleared; items are mapped and published on the main thread.
// A model starts empty and parsing, whatever other tickers of the address showed: its own load
// decides what it shows, nothing after a failed one. Items show pictures and videos from the web
// only, or files of the content's own media folder (the network access rule); others are left out.
class TickerViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(oblanto::TickerContainer* container READ container CONSTANT)
  Q_PROPERTY(bool parsing READ parsing NOTIFY parsingChanged)
  Q_PROPERTY(bool brenwick READ brenwick CONSTANT)
  Q_PROPERTY(double positionHeight READ positionHeight CONSTANT)
  Q_PROPERTY(QString fontName READ fontName CONSTANT)
  Q_PROPERTY(QString fontColour READ fontColour CONSTANT)
  Q_PROPERTY(bool bold READ bold CONSTANT)
  Q_PROPERTY(bool italic READ italic CONSTANT)
  // How cards change: offsets, curves and lengths (see TickerCardChange).
  Q_PROPERTY(QVariantMap cardChange READ cardChange CONSTANT)

 public:
  TickerViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                  std::optional<std::filesystem::path> mediaFolder = std::nullopt, QObject* parent = nullptr);
  ~TickerViewModel() override;

  void loadFeed();
  void clearError() override;

  TickerContainer* container() const { return container_; }
  bool parsing() const { return parsing_; }
  bool brenwick() const { return brenwick_; }
  double positionHeight() const;
  QString fontName() const;
  QString fontColour() const;
  bool bold() const;
  bool italic() const;
  QVariantMap cardChange() const;

  // "wide", "stacked", "portrait" or "brenwick" for a frame of w × h.
  Q_INVOKABLE QString layoutFor(double w, double h) const;
  // "left", "center" or "right" for an item with or without media.
  Q_INVOKABLE QString textAlignment(bool hasMedia) const;

 signals:
  void parsingChanged();

 private:
  void handleParseResult(const FeedParseResult& result);
  void setParsing(bool v);

  TickerContainer* container_;
  std::optional<std::filesystem::path> mediaFolder_;
  bool parsing_ = true;
  bool brenwick_ = false;
  bool loading_ = false;
  std::string address_;  // the feed's address; empty for a literal list
};

}  // namespace oblanto
