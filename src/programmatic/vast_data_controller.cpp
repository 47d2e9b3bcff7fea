/*
 * Fetches one VAST document and turns it into a list of elements that can be shown. load() posts
 * request(), whose answer passes through answered() to decoded(). From there a wrapper goes to
 * prepareWrapper(), while an in-line ad walks its sorted creatives through prepareNext(),
 * probeAndMake() and makeModel(), one at a time; both ways end in preparedAll(). Stops that end
 * the load meet in emptyResult(), which either schedules another request() or reports the failure.
 * generation_ ties a pending answer to the request it was asked for, and the notices of a decoded
 * document leave through notify(), which counts them.
 */
#include "programmatic/vast_data_controller.h"

#include <QDateTime>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/logging/cloud_log.h"
#include "base/number_text.h"
#include "components/component_view_model.h"
#include "core/bounded_fetch.h"
#include "core/network_access_rule.h"
#include "playback/play_control.h"
#include "programmatic/answer_description.h"
#include "programmatic/model/vast_ad_tag.h"
#include "programmatic/vast_view_model.h"

namespace oblanto {
namespace {

void logNotice(const std::string& text) { DDLogCloud(text, LogLevel::notice); }

// The addresses of a document the player may call: the network access rule's.
bool mayCall(const std::string& address) { return isWebAddress(addressFromText(QString::fromStdString(address))); }

std::string urlText(const QUrl& url) { return url.toString().toStdString(); }

// Header names are compared without regard to case, as HTTP defines them; the first match wins.
std::string contentLengthOf(const FetchHeaders& headers) {
  for (const auto& [name, value] : headers)
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) return QString::fromUtf8(value).toStdString();
  return "unknown";
}

// A byte count as people read it ("512 bytes", "1.2 MB").
std::string byteCountText(qint64 bytes) {
  // 999 stays "999 bytes". 1234567 is divided twice, to 1.234567 with unit 1, and reads "1.2 MB";
  // from 10 on the decimal is dropped.
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  static constexpr const char* kUnits[] = {"KB", "MB", "GB"};
  double value = static_cast<double>(bytes);
  // Starts before the first unit because the loop's first division lands on KB. At least 1000
  // bytes are left here, so the loop runs at least once and the index is valid below.
  int unit = -1;
  while (value >= 1000 && unit < 2) {
    value /= 1000;
    ++unit;
  }
  return formatFixed(value, value < 10 ? 1 : 0) + " " + kUnits[unit];
}

// Takes a copy, so the document keeps its own order. The sort is stable: creatives with the same
// sequence stay in document order.
std::vector<Vast::Creative> sortCreativesBySequence(std::vector<Vast::Creative> creatives) {
  std::stable_sort(creatives.begin(), creatives.end(),
                   [](const Vast::Creative& a, const Vast::Creative& b) { return a.sequence < b.sequence; });
  return creatives;
}

}  // namespace

// completed() fills in the network, cache lookup and notice sender, so the code below calls them
// without a test; the two model makers may still be empty. The control is kept by reference and
// must outlive this object, whose destructor still cancels timers through it.
VastDataController::VastDataController(std::optional<QUrl> url, std::shared_ptr<ContentType> content, ContentRef ref,
                                       PlayControl& control, std::optional<ContentMode> mode, bool continuous,
                                       std::pair<double, double> size, VastChain chain, VastServices services,
                                       QObject* parent)
    : QObject(parent),
      url_(std::move(url)),
      content_(std::move(content)),
      ref_(std::move(ref)),
      control_(control),
      mode_(mode),
      continuous_(continuous),
      size_(size),
      chain_(std::move(chain)),
      services_(services.completed()) {}

VastDataController::~VastDataController() {
  cancelRetry();
  if (probe_) {
    // Unheard: its end must not prepare anything more.
    QObject::disconnect(probe_, nullptr, this, nullptr);
    // abort() emits finished at once, hence the disconnect before it. That handler would also have
    // released the reply, so deleteLater() has to be called here.
    probe_->abort();
    probe_->deleteLater();
  }
  // Notices still pending are dropped, not sent. An owner that wants the ones nearly due to go out
  // calls flushNoticeTimers() before it lets go.
  for (const auto& pending : noticeTimers_) control_.timers().cancel(pending.timer);
}

// The request runs in a later turn, so the caller can connect to readyChanged first, even when the
// load fails without any fetch. A controller released before that turn asks for nothing.
void VastDataController::load() {
  QPointer<VastDataController> self(this);
  control_.timers().post([self] {
    if (self) self->request();
  });
}

void VastDataController::cancelRetry() {
  if (retryTimer_) control_.timers().cancel(*retryTimer_);
  retryTimer_.reset();
}

void VastDataController::request() {
  // A call during a document fetch or after a successful load changes nothing.
  if (loading_ || readytoPlay_) return;
  // Media probes begun under an earlier number find it changed and drop their answer.
  ++generation_;
  if (!url_) {
    logNotice("No viable Vast Url found");
    emptyResult();
    return;
  }
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // The time stamp goes into the requested address only; url_ stays as given, and the loop check
  // compares tags without stamps.
  const std::string stamped = adTagRequestURL(urlText(*url_), ms);
  const QUrl requestURL(QString::fromStdString(stamped), QUrl::StrictMode);
  if (!requestURL.isValid()) {
    logNotice("failure in editing url");
    emptyResult();
    return;
  }
  loading_ = true;
  FetchLimits limits;
  limits.timeout = services_.documentTimeout;
  limits.maxRedirects = 5;
  limits.maxBytes = static_cast<qint64>(Vast::kMaxDocumentBytes);
  QPointer<VastDataController> self(this);
  const int generation = generation_;
  const QString requestText = requestURL.toString();
  boundedFetch(*services_.network, requestURL, limits, [self, generation, requestText](FetchResult result) {
    // The fetch is not aborted by the destructor, so its answer can arrive after the controller
    // has gone.
    if (!self || self->generation_ != generation) return;
    self->loading_ = false;
    self->answered(requestText, std::move(result));
  });
}

void VastDataController::answered(const QString& requestURL, FetchResult result) {
  const std::string requested = requestURL.toStdString();
  // Status 0 without a body means that no HTTP answer came, so there is only the error text to
  // log.
  if (!result.body && result.status == 0) {
    logNotice("loading vast form url: " + requested + "; failed with error: " + result.error.toStdString());
    emptyResult();
    return;
  }
  // Only 200 counts as a document; another success status such as 204 fails the load too.
  if (result.status != 200) {
    logNotice("loading vast data form url:\u00A0" + requested + "; failed with status code " +
              std::to_string(result.status) + " and description " +
              answerDescription(requestURL, result.status, result.headers) + ", but no error was thrown");
    emptyResult();
    return;
  }
  decoded(requestURL, *result.body, result.headers);
}

void VastDataController::decoded(const QString& requestURL, const QByteArray& body, const FetchHeaders& headers) {
  const std::string requested = requestURL.toStdString();
  // Invalid UTF-8 is shown replaced; the document itself is parsed from its bytes.
  bodyText_ = "vast data: " + QString::fromUtf8(body).toStdString();
  std::string failure;
  auto vast = Vast::decode(std::string_view(body.constData(), static_cast<std::size_t>(body.size())), &failure);
  if (!vast) {
    logNotice("error while decoding vast from " + requested + "; with error: " + failure + "; " + bodyText_);
    emptyResult();
    return;
  }
  vast_ = std::move(*vast);
  // The notice count and the impressions flag belong to one document, so a newly decoded one
  // starts afresh.
  noticesSent_ = 0;
  impressionsSent_ = false;
  // An answer without an ad can still name addresses to tell; those are called before the load is
  // given up.
  if (!vast_->line && !vast_->wrapper) {
    auto errors = noAdNotices(*vast_, mayCall);
    logLines(errors.logLines);
    for (const auto& notice : errors.notices) notify(notice);
    emptyResult();
    logNotice("vast error:  vast has no line or wrapper; \n data " + bodyText_ + " \n \n url: " + requested +
              ", \n \n responsedatasize: " + std::to_string(body.size()) + "; \n \n responsedatasize formatted: " +
              byteCountText(body.size()) + " \n \n content-lenght in header: " + contentLengthOf(headers) +
              " \n \n response:" + answerDescription(requestURL, 200, headers));
    return;
  }
  preparedList_.clear();
  // The in-line part wins when a document has both; the wrapper is followed only without it.
  if (!vast_->line) {
    prepareWrapper();
    return;
  }
  sequenceList_.clear();
  const auto& creatives = vast_->line->Creatives;
  if (!creatives || !creatives->CreativeList) {
    logNotice("VAST: recived vast file without proper creativeList");
    // The list is still empty here, so preparedAll() reports the error code and ends the load.
    preparedAll();
    return;
  }
  sequenceList_ = sortCreativesBySequence(*creatives->CreativeList);
  prepareNext(0);
}

// The tag is compared with the tags fetched so far, this controller's own included, so a document
// that points at itself is caught. Stamps are removed first, since they differ from one request to
// the next.
std::string VastDataController::chainRefusal(const std::string& tag) const {
  const std::string plain = adTagWithoutTimestamp(tag);
  const VastChain fetched = childChain();
  if (std::find(fetched.tags.begin(), fetched.tags.end(), plain) != fetched.tags.end())
    return "VAST: the wrapper chain comes back to " + plain + "; it is not followed";
  // childChain() has already counted the next step. With a limit of 5, a controller at depth 4 may
  // still hand on (5 is not above 5), while one at depth 5 may not (6 is).
  if (fetched.depth > kMaxVastWrapperDepth)
    return "VAST: more than " + std::to_string(kMaxVastWrapperDepth) + " wrappers in a chain; " + plain +
           " is not followed";
  return {};
}

// Built anew from chain_, which stays as it came. Two creatives of one document that name the same
// tag therefore do not count as a loop; only the way down to a document does.
VastChain VastDataController::childChain() const {
  VastChain child = chain_;
  child.depth += 1;
  if (url_) child.tags.push_back(adTagWithoutTimestamp(urlText(*url_)));
  return child;
}

// The nested component begins its own load as soon as it is made. It is neither original nor
// continuous: it does not finish the slide and does not retry, so its failure reaches the
// component around it, which decides what follows.
std::shared_ptr<VastViewModel> VastDataController::nestedModel(const QUrl& url, bool continuous) {
  auto content = ContentType::derived(*content_, ComponentType::vast, std::nullopt);
  // The chain plays as the component it stands in: its fit and its cache go along.
  if (content_->data) {
    content->data->setContentfit(content_->data->contentfit());
    content->data->cacheActive = content_->data->cacheActive;
  }
  ContentRef ref = ref_;
  ref.kind = "vast";
  ref.name = QFileInfo(url.path()).fileName().toStdString();
  return std::make_shared<VastViewModel>(std::move(content), ref, control_, url, false, continuous, nullptr, services_,
                                         childChain());
}

// Called only when the document has a wrapper and no in-line part; the dereference relies on that.
void VastDataController::prepareWrapper() {
  const Vast::InLine& wrapper = *vast_->wrapper;
  if (!wrapper.VASTAdTagURI) {
    logNotice("VAST: recived wrapper vast without any addres to contact");
    preparedAll();
    return;
  }
  // The chain is held to its bounds before anything is fetched: the wrapper limit code, then
  // nothing playable.
  if (const std::string refusal = chainRefusal(*wrapper.VASTAdTagURI); !refusal.empty()) {
    logNotice(refusal);
    // The error goes out before emptyResult(), whose signal may lead listeners to move on.
    sendError(kVastWrapperLimitReached);
    emptyResult();
    return;
  }
  const QUrl tag = addressFromText(QString::fromStdString(*wrapper.VASTAdTagURI));
  auto model = nestedModel(tag, false);
  if (wrapper.Creatives && wrapper.Creatives->CreativeList && !wrapper.Creatives->CreativeList->empty()) {
    // One element stands for the whole wrapper: the nested component plays the real creatives, and
    // the wrapper's first creative supplies the tracking events.
    const Vast::Creative& first = wrapper.Creatives->CreativeList->front();
    std::optional<double> duration = -1.0;
    if (first.Linear && first.Linear->Duration) duration = first.Linear->Duration;
    preparedList_.push_back(VastElement{std::move(model), first, duration, true});
  }
  // Ready means that the nested component exists, not that its document has come; the view model
  // watches the nested controller for a failure.
  preparedAll();
}

// The result indexes the creative's own file list. The target aspect is the component's share of
// the size: a width and height of 0.5 on 1920 by 1080 give 960 / 540, about 1.78.
std::optional<std::size_t> VastDataController::bestMediaIndexFor(const Vast::Creative& creative,
                                                                 const ContentType& content,
                                                                 std::pair<double, double> size) {
  if (!creative.Linear || !creative.Linear->files || creative.Linear->files->empty()) return std::nullopt;
  float w = 0, h = 0;
  if (content.params) {
    w = content.params->position.width;
    h = content.params->position.height;
  }
  const float across = w * static_cast<float>(size.first);
  const float down = h * static_cast<float>(size.second);
  const double target = static_cast<double>(across) / static_cast<double>(down);
  // Without params both sides are 0 and 0 / 0 is not a number; a height of 0 alone gives infinity.
  // Neither is an aspect to choose by, so the creative is passed over.
  if (!std::isfinite(target)) return std::nullopt;
  return bestMediaIndex(*creative.Linear->files, target);
}

// Creatives without a usable file are skipped. For the first one with a file the walk stops here,
// and makeModel() or a failed probe resumes it at index + 1. Since only one creative is in work at
// a time, the prepared list keeps the sequence order.
void VastDataController::prepareNext(std::size_t index) {
  for (; index < sequenceList_.size(); ++index) {
    const Vast::Creative& creative = sequenceList_[index];
    const auto chosen = bestMediaIndexFor(creative, *content_, size_);
    if (!chosen) continue;
    probeAndMake(index, (*creative.Linear->files)[*chosen]);
    return;
  }
  preparedAll();
}

void VastDataController::probeAndMake(std::size_t index, const Vast::VastMedia& media) {
  // Type and address are dereferenced without a test, so the chosen file must have both.
  const std::string& type = *media.type;
  // "video/mp4" gives "video". Without a slash find() returns npos and the whole text is kept,
  // which is how a plain "vast" matches.
  const std::string first = type.substr(0, type.find('/'));
  const QUrl remote = addressFromText(QString::fromStdString(*media.address));
  // No probe here: the nested component fetches this address itself, as a document.
  if (first == "vast") {
    makeModel(index, media, remote);
    return;
  }
  if (!isWebAddress(remote)) {
    logNotice("vast could not reach media of " + *media.address + " with error the address is not on the web");
    // A file that cannot be used costs only its own creative; the walk goes on with the next.
    prepareNext(index + 1);
    return;
  }
  const bool cacheActive = content_->data && content_->data->cacheActive.value_or(false);
  const QUrl url = cacheActive ? services_.cachedURL(remote) : remote;
  // A cached copy is on disk already, so there is no server to ask.
  if (url.isLocalFile()) {
    makeModel(index, media, url);
    return;
  }
  // The probe asks what a GET gets and stops at the headers: the file itself is downloaded once,
  // by the view or by the cache.
  QNetworkRequest request(url);
  request.setTransferTimeout(static_cast<int>(services_.probeTimeout.count()));
  request.setMaximumRedirectsAllowed(5);
  QNetworkReply* reply = services_.network->get(request);
  // Kept so that the destructor can end the probe; the pointer clears itself once the reply is
  // deleted.
  probe_ = reply;
  struct Answer {
    int status = 0;
    FetchHeaders headers;
  };
  // Shared by both handlers below: the first stores the status and headers before it aborts, the
  // second judges them after the reply has ended.
  auto answer = std::make_shared<Answer>();
  auto take = [reply, answer] {
    answer->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer->headers = reply->rawHeaderPairs();
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, answer, take] {
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (code >= 300 && code < 400) return;  // a redirect being followed
    take();
    reply->abort();
  });
  QPointer<VastDataController> self(this);
  const int generation = generation_;
  QObject::connect(reply, &QNetworkReply::finished, this, [self, reply, answer, take, index, media, url, generation] {
    // Comes before the checks, so the reply is released even when its answer is dropped.
    reply->deleteLater();
    if (!self || self->generation_ != generation) return;
    // Fills the answer when the reply ended without the headers handler storing one. A status
    // still 0 after that means no HTTP answer. The reply's error cannot decide this, because the
    // deliberate abort sets one as well.
    if (answer->status == 0) take();
    if (answer->status == 0) {
      logNotice("vast could not reach media of " + urlText(url) + " with error " + reply->errorString().toStdString());
      self->prepareNext(index + 1);
      return;
    }
    if (answer->status != 200) {
      logNotice("vast media form url:\u00A0" + urlText(url) + "; failed with status code " +
                std::to_string(answer->status) + " and description " +
                answerDescription(url.toString(), answer->status, answer->headers) + ", but no error was thrown");
      self->prepareNext(index + 1);
      return;
    }
    self->makeModel(index, media, url);
  });
}

// Adds the creative to the prepared list if a model can be made, and in either case moves the walk
// on. A video or image whose maker is empty falls through to the unhandled branch.
void VastDataController::makeModel(std::size_t index, const Vast::VastMedia& media, const QUrl& url) {
  const Vast::Creative& creative = sequenceList_[index];
  const std::string& type = *media.type;
  const std::string first = type.substr(0, type.find('/'));
  ContentRef ref = ref_;
  ref.name = QFileInfo(url.path()).fileName().toStdString();
  std::shared_ptr<ComponentViewModel> model;
  if (first == "video" && services_.makeVideoModel) {
    ref.kind = "video";
    model = services_.makeVideoModel(ContentType::derived(*content_, ComponentType::video, std::nullopt), ref, control_,
                                     url, mode_);
  } else if (first == "image" && services_.makeImageModel) {
    ref.kind = "image";
    model = services_.makeImageModel(ContentType::derived(*content_, ComponentType::image, std::nullopt), ref, control_,
                                     url, mode_);
  } else if (first == "vast") {
    // A media file of type vast counts as a step in the chain, just like a wrapper. A refusal here
    // leaves out this creative only, whereas in prepareWrapper() it ends the load.
    if (const std::string refusal = chainRefusal(urlText(url)); !refusal.empty()) {
      logNotice(refusal);
    } else {
      model = nestedModel(url, false);
    }
  } else {
    logNotice("VAST: Unhandled mediatype: " + type);
  }
  // A creative without a duration is left out: the view model starts its end timer from that
  // duration once the picture is on screen.
  if (model && creative.Linear && creative.Linear->Duration)
    preparedList_.push_back(VastElement{std::move(model), creative, creative.Linear->Duration, false});
  prepareNext(index + 1);
}

void VastDataController::preparedAll() {
  if (preparedList_.empty()) {
    logNotice("No viable Ad in vast found; " + bodyText_);
    // Sent while the document is at hand, before emptyResult() ends this attempt.
    sendError(kVastNothingPlayable);
    emptyResult();
    return;
  }
  if (!readytoPlay_) {
    // Set before the signal, because listeners read the flag when they are called.
    readytoPlay_ = true;
    emit readyChanged();
  }
}

void VastDataController::emptyResult() {
  // A continuous load gives no signal and does not count as failed; observers simply go on waiting
  // for a later attempt to become ready.
  if (continuous_) {
    scheduleRetry();
    return;
  }
  failedToLoad_ = true;
  readytoPlay_ = false;
  emit readyChanged();
}

void VastDataController::scheduleRetry() {
  // Replaces an earlier retry, so at most one is pending.
  cancelRetry();
  QPointer<VastDataController> self(this);
  retryTimer_ = control_.timers().start(services_.retryDelay, [self] {
    if (!self) return;
    // Cleared before request(), which can fail at once and store a new timer here; clearing
    // afterwards would lose that one.
    self->retryTimer_.reset();
    self->request();
  });
}

void VastDataController::sendImpressions() {
  if (impressionsSent_ || !vast_) return;
  impressionsSent_ = true;
  auto impressions = impressionNotices(*vast_, mayCall);
  logLines(impressions.logLines);
  for (const auto& notice : impressions.notices) notify(notice);
}

void VastDataController::sendError(std::string_view code) {
  // The error addresses come from the document, so a failure before the first one is decoded has
  // nobody to tell.
  if (!vast_) return;
  auto errors = errorNotices(*vast_, code, mayCall);
  logLines(errors.logLines);
  for (const auto& notice : errors.notices) notify(notice);
}

// Delays are in seconds from now. Events due at once go out directly; each of the others gets its
// own timer and an entry in noticeTimers_, so that flushNoticeTimers() can settle it early.
void VastDataController::scheduleTrackingEvents(const Vast::Creative& creative, double fallbackDuration,
                                                bool demandOwnDuration) {
  auto tracking = trackingNotices(creative, fallbackDuration, demandOwnDuration, mayCall);
  logLines(tracking.logLines);
  QPointer<VastDataController> self(this);
  for (auto& notice : tracking.notices) {
    if (notice.delay <= 0) {
      notify(notice);
      continue;
    }
    const auto delay = std::chrono::milliseconds(std::llround(notice.delay * 1000));
    // The timer's id is known only once start() returns, after the callback has been built, so the
    // callback reads it through this holder. It relies on the timer not firing inside start(),
    // before the entry is stored.
    auto holder = std::make_shared<PlaybackTimers::Id>();
    *holder = control_.timers().start(delay, [self, holder] {
      if (!self) return;
      auto& timers = self->noticeTimers_;
      auto it = std::find_if(timers.begin(), timers.end(), [&](const PendingNotice& p) { return p.timer == *holder; });
      if (it == timers.end()) return;
      // Copied out first, since erasing the entry destroys the notice it holds.
      const VastNotice due = it->notice;
      timers.erase(it);
      self->notify(due);
    });
    noticeTimers_.push_back(PendingNotice{std::move(notice), *holder});
  }
}

void VastDataController::flushNoticeTimers() {
  // The list is emptied before anything is sent, so a notice settled here cannot be found again by
  // a timer callback.
  auto pending = std::move(noticeTimers_);
  noticeTimers_.clear();
  const TimePoint now = control_.timers().now();
  for (const auto& p : pending) {
    // Read before the cancel, while the timer still exists. The seconds left decide whether the
    // notice goes out; a timer without a fire time sends nothing.
    const auto fire = control_.timers().fireTime(p.timer);
    control_.timers().cancel(p.timer);
    if (fire && firesWhenFlushed(std::chrono::duration<double>(*fire - now).count())) notify(p.notice);
  }
}

void VastDataController::notify(const VastNotice& notice) {
  // Impressions, errors and tracking events share this one count. Notices past the limit are
  // dropped, and the log says so once instead of for each of them.
  if (noticesSent_ >= kMaxVastNoticesPerDocument) {
    if (!noticeLimitLogged_)
      logNotice("VAST: more than " + std::to_string(kMaxVastNoticesPerDocument) +
                " notices for one document; the rest are not sent");
    noticeLimitLogged_ = true;
    return;
  }
  ++noticesSent_;
  services_.sendNotice(notice);
}

void VastDataController::logLines(const std::vector<std::string>& lines) {
  for (const auto& line : lines) logNotice(line);
}

}  // namespace oblanto
