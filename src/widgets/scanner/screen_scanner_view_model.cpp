#include "widgets/scanner/screen_scanner_view_model.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "components/component_services.h"
#include "core/image/screenshot_source.h"
#include "core/main_thread.h"
#include "core/ruled_network_access_manager.h"
#include "playback/play_control.h"

namespace oblanto {

// The requests of one colour, one after another. Ends itself (deleteLater) after the last; a
// cancelled delivery sends nothing more, drops the request in flight quietly and does not call
// back.
class LightDelivery final : public QObject {
 public:
  struct Request {
    QUrl url;
    std::string text;  // the URL as the content made it, for the log
  };

  LightDelivery(QNetworkAccessManager& network, std::vector<Request> requests, std::chrono::milliseconds timeout,
                std::function<void()> done, QObject* parent)
      : QObject(parent), network_(network), requests_(std::move(requests)), timeout_(timeout), done_(std::move(done)) {}

  void start() { sendNext(); }

  void cancel() {
    done_ = nullptr;
    next_ = requests_.size();
    if (reply_) {
      reply_->disconnect(this);
      reply_->abort();
      reply_->deleteLater();
    }
    deleteLater();
  }

 private:
  void sendNext() {
    if (next_ >= requests_.size()) {
      auto done = std::move(done_);
      done_ = nullptr;
      deleteLater();
      if (done) done();
      return;
    }
    const Request& request = requests_[next_++];
    QNetworkRequest get(request.url);
    get.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    get.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The request goes to the host the content wrote, and only there.
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    get.setTransferTimeout(static_cast<int>(std::min<long long>(timeout_.count(), std::numeric_limits<int>::max())));
    reply_ = network_.get(get);
    connect(reply_, &QNetworkReply::finished, this, [this, reply = reply_, text = request.text] {
      reply->deleteLater();
      // Any HTTP answer is an answer; only a transport failure (a time-out too) is an error.
      if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        LOG_INFO("made webservice call: {}", text);
      } else {
        DDLogCloud(text + " Webservice error: " + reply->errorString().toStdString(), LogLevel::notice);
      }
      reply_ = nullptr;
      sendNext();
    });
  }

  QNetworkAccessManager& network_;
  std::vector<Request> requests_;
  std::chrono::milliseconds timeout_;
  std::function<void()> done_;
  std::size_t next_ = 0;
  QPointer<QNetworkReply> reply_;
};

namespace {

constexpr float kDefaultScanInterval = 1.0f;
// The longest wait between two cycles that a timer can hold.
constexpr double kLongestWaitMs = std::numeric_limits<int>::max();

float scanIntervalOf(const ContentType& content) {
  if (!content.data || !content.data->scaninterval()) return kDefaultScanInterval;
  const float interval = *content.data->scaninterval();
  if (std::isnan(interval)) return kDefaultScanInterval;
  return interval;
}

bool isRequestable(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty();
}

}  // namespace

ScreenScannerViewModel::ScreenScannerViewModel(std::shared_ptr<ContentType> content, ContentRef ref,
                                               PlayControl& control, QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent),
      scanIntervall_(scanIntervalOf(element())),
      network_(new RuledNetworkAccessManager(this)) {}

ScreenScannerViewModel::~ScreenScannerViewModel() {
  endScanning();
  // Requests still out (a pause's dark colour) end here without calling back into this model.
  for (QNetworkReply* reply : network_->findChildren<QNetworkReply*>()) {
    reply->disconnect();
    reply->abort();
  }
}

void ScreenScannerViewModel::resume() {
  ComponentViewModel::resume();
  runOnMainSync([this] { startScanning(); });
}

void ScreenScannerViewModel::viewAppeared() { resume(); }

void ScreenScannerViewModel::pause(bool external) {
  runOnMainSync([this] {
    endScanning();
    // The lights go dark; this delivery runs beside whatever the ended cycle still had in flight.
    setColor(LightColor{});
  });
  ComponentViewModel::pause(external);
}

void ScreenScannerViewModel::stop(double seconds) {
  ComponentViewModel::stop(seconds);
  // The scanning ends with the component: no picture and no request after the slide.
  runOnMainSync([this] { endScanning(); });
}

void ScreenScannerViewModel::startScanning() {
  endScanning();
  scanning_ = true;
  emit scanningChanged();
  const std::uint64_t generation = generation_;
  nextCycle_ = control().timers().post([this, generation] {
    nextCycle_.reset();
    runCycle(generation);
  });
}

void ScreenScannerViewModel::endScanning() {
  ++generation_;
  if (nextCycle_) control().timers().cancel(*nextCycle_);
  nextCycle_.reset();
  if (cycleDelivery_) cycleDelivery_->cancel();
  cycleDelivery_ = nullptr;
  if (scanning_) {
    scanning_ = false;
    emit scanningChanged();
  }
}

void ScreenScannerViewModel::runCycle(std::uint64_t generation) {
  if (generation != generation_) return;
  const TimePoint started = control().timers().now();
  const auto color = screenColor();
  if (!color) return scheduleNextCycle(generation, started);
  setColor(LightColor::of(*color), [this, generation, started] {
    cycleDelivery_ = nullptr;
    scheduleNextCycle(generation, started);
  });
}

void ScreenScannerViewModel::scheduleNextCycle(std::uint64_t generation, TimePoint started) {
  if (generation != generation_) return;
  const double elapsedMs = std::chrono::duration<double, std::milli>(control().timers().now() - started).count();
  const double remainingMs = std::min(double(scanIntervall_) * 1000.0 - elapsedMs, kLongestWaitMs);
  // Truncated like the wait of whole nanoseconds; a cycle that took longer is followed at once.
  const auto wait = std::chrono::milliseconds(remainingMs > 0 ? static_cast<long long>(remainingMs) : 0);
  nextCycle_ = control().timers().start(wait, [this, generation] {
    nextCycle_.reset();
    runCycle(generation);
  });
}

std::optional<Rgba8> ScreenScannerViewModel::screenColor() const {
  ScreenshotSource* screens = ComponentServices::of(control()).screenshots;
  if (screens == nullptr || !element().params) return std::nullopt;
  const auto picture = screens->takeScreenshot();
  if (!picture || picture->isNull()) return std::nullopt;
  // 32-bit words 0xAARRGGBB; RGB32 holds 0xff as alpha.
  const QImage pixels = picture->format() == QImage::Format_RGB32 || picture->format() == QImage::Format_ARGB32
                            ? *picture
                            : picture->convertToFormat(QImage::Format_ARGB32);
  const auto& area = element().params->position;
  return averageColor(reinterpret_cast<const std::uint32_t*>(pixels.constBits()), pixels.width(), pixels.height(),
                      static_cast<int>(pixels.bytesPerLine() / 4), area.x, area.y, area.width, area.height);
}

void ScreenScannerViewModel::setColor(const LightColor& color, std::function<void()> done) {
  std::vector<LightDelivery::Request> requests;
  const auto& listeners = element().eventlisteners();
  if (listeners && listeners->scancolor) {
    for (const LightRequest& request : lightRequests(listeners->scancolor->actions, color, mustacheData())) {
      if (!request.refusal.empty()) {
        logOnce("a light action of " + name() + " is not sent: " + request.refusal);
        continue;
      }
      if (request.url.empty()) continue;
      const QUrl url(QString::fromStdString(request.url));
      // Only this action is left out; the others still get the colour.
      if (!isRequestable(url)) {
        logOnce("a light action of " + name() + " is not sent: not a valid URL: " + request.url);
        continue;
      }
      requests.push_back({url, request.url});
    }
  }
  const bool forCycle = static_cast<bool>(done);
  auto* delivery = new LightDelivery(*network_, std::move(requests), requestTimeout_, std::move(done), this);
  if (forCycle) cycleDelivery_ = delivery;
  delivery->start();
}

void ScreenScannerViewModel::logOnce(const std::string& text) {
  if (logged_.insert(text).second) LOG_WARNING("{}", text);
}

}  // namespace oblanto
