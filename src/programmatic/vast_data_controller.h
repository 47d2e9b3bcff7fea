#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/model/content_mode.h"
#include "core/bounded_fetch.h"
#include "playback/playback_timers.h"
#include "playlist/model/content/content_type.h"
#include "programmatic/model/vast.h"
#include "programmatic/vast_services.h"

class QNetworkReply;

namespace oblanto {

class ComponentViewModel;
class PlayControl;
class VastViewModel;

// One prepared creative: the model that shows it, the creative for its tracking, its length in
// seconds (-1 for a wrapper creative without one) and whether the model is a nested VAST
// component standing for a wrapper.
struct VastElement {
  std::shared_ptr<ComponentViewModel> model;
  Vast::Creative creative;
  std::optional<double> duration;
  bool isWrapper = false;
};

// Turns one ad tag into playable creatives: fetches the document (with its ts stamp, 5 s, at most
// 1 MiB and 5 redirects, web addresses only), hands a wrapper's tag to a nested VAST component,
// chooses each linear creative's media file by the aspect of the component, probes it and makes
// its model. Any stop on the way (no URL, no answer, a status other than 200, a document that
// does not decode or yields nothing) fails the load, or, when continuous, tries again after 3 s.
// The document's notices go through it: impressions once its first creative is on screen, error
// codes, and the tracking events of a shown creative. Main thread; loaded once.
class VastDataController final : public QObject {
  Q_OBJECT

 public:
  VastDataController(std::optional<QUrl> url, std::shared_ptr<ContentType> content, ContentRef ref,
                     PlayControl& control, std::optional<ContentMode> mode, bool continuous,
                     std::pair<double, double> size, VastChain chain, VastServices services, QObject* parent = nullptr);
  ~VastDataController() override;

  // Starts the load and returns at once.
  void load();

  bool readytoPlay() const { return readytoPlay_; }
  bool failedToLoad() const { return failedToLoad_; }
  const std::vector<VastElement>& preparedList() const { return preparedList_; }
  // The copy of the prepared list that the component walks.
  std::vector<VastElement> usableList;
  // The decoded document; none before it came.
  const std::optional<Vast>& document() const { return vast_; }
  const std::optional<QUrl>& url() const { return url_; }
  bool retryPending() const { return retryTimer_.has_value(); }

  // The document's impressions, the first time it is called: when its first creative is shown.
  void sendImpressions();
  // The error URLs of the in-line and the wrapper part, "[ERRORCODE]" replaced by the code.
  void sendError(std::string_view code);
  // The tracking events of a creative shown now (D: its Duration, else the fallback unless its
  // own is demanded).
  void scheduleTrackingEvents(const Vast::Creative& creative, double fallbackDuration, bool demandOwnDuration);
  // Sends the pending events due within a second from now, drops the others.
  void flushNoticeTimers();
  // Stops a pending retry.
  void cancelRetry();

  // The index of the chosen media file of the creative at `index` of the sorted list; none
  // without one. Exposed for the tests of the choice.
  static std::optional<std::size_t> bestMediaIndexFor(const Vast::Creative& creative, const ContentType& content,
                                                      std::pair<double, double> size);

 signals:
  // readytoPlay or failedToLoad changed.
  void readyChanged();

 private:
  struct PendingNotice {
    VastNotice notice;
    PlaybackTimers::Id timer;
  };

  void request();
  void answered(const QString& requestURL, FetchResult result);
  void decoded(const QString& requestURL, const QByteArray& body, const FetchHeaders& headers);
  void emptyResult();
  void scheduleRetry();
  void prepareWrapper();
  void prepareNext(std::size_t index);
  void probeAndMake(std::size_t index, const Vast::VastMedia& media);
  void makeModel(std::size_t index, const Vast::VastMedia& media, const QUrl& url);
  void preparedAll();
  void notify(const VastNotice& notice);
  void logLines(const std::vector<std::string>& lines);
  // Why the chain may not follow `tag` (a loop, or past the depth); empty when it may.
  std::string chainRefusal(const std::string& tag) const;
  VastChain childChain() const;
  std::shared_ptr<VastViewModel> nestedModel(const QUrl& url, bool continuous);

  std::optional<QUrl> url_;
  std::shared_ptr<ContentType> content_;
  ContentRef ref_;
  PlayControl& control_;
  std::optional<ContentMode> mode_;
  bool continuous_;
  std::pair<double, double> size_;
  VastChain chain_;
  VastServices services_;

  bool readytoPlay_ = false;
  bool failedToLoad_ = false;
  bool loading_ = false;
  bool impressionsSent_ = false;
  std::size_t noticesSent_ = 0;
  bool noticeLimitLogged_ = false;
  std::optional<PlaybackTimers::Id> retryTimer_;
  std::optional<Vast> vast_;
  std::string bodyText_;
  std::vector<Vast::Creative> sequenceList_;
  std::vector<VastElement> preparedList_;
  std::vector<PendingNotice> noticeTimers_;
  // The media probe under way: the manager is shared, so a controller that goes ends its own.
  QPointer<QNetworkReply> probe_;
  // Answers still coming for the load that was current when they were asked: a later load
  // drops them.
  int generation_ = 0;
};

}  // namespace oblanto
