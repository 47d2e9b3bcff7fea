/*
 * Keeps one slider position in step with a device: polls bring values in, drags send them out, and
 * both use requestURL. A getter answer is parsed, mapped through the input range and queued into
 * setValue. A drag runs through touchBegan, dragMoved and touchEnded, and setNewValue takes its
 * value through the debounce, the address template and the one-at-a-time setter sending. Polling
 * lasts from resume until pause or destruction, and getter and setter share the flags that limit
 * repeated log entries.
 */
#include "media/slider/slider_component_view_model.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "base/encoding.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/text.h"
#include "components/model/endpoint_template.h"
#include "core/main_thread.h"
#include "core/ruled_network_access_manager.h"
#include "media/slider/model/getter_body.h"
#include "media/slider/model/slider_texts.h"
#include "playback/play_control.h"

namespace oblanto {
namespace {

// A URL as it may be logged: without user name, password and query.
QString loggable(const QUrl& url) { return url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery); }

}  // namespace

// The settings are read once here, whereas polling interval, user name and password are looked up
// in the metadata when they are needed.
SliderComponentViewModel::SliderComponentViewModel(std::shared_ptr<ContentType> content, ContentRef ref,
                                                   PlayControl& control, QObject* parent)
    : ComponentViewModel(std::move(content), std::move(ref), control, parent),
      settings_(readSliderSettings(element())),
      network_(new RuledNetworkAccessManager(this)) {
  // A device that answers slowly must not hold requests for ever; a redirect could carry the
  // credentials elsewhere, so none is followed.
  network_->setTransferTimeout(kRequestTimeoutMs);
  network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  if (!settings_.hasInputRange())
    LOG_ERROR("Slider {}: inputMin and inputMax are both {}; received values are not shown", this->name(),
              settings_.inputMin);
}

// The pending timer's callback captures this, so it must be cancelled before the object goes.
SliderComponentViewModel::~SliderComponentViewModel() { stopPolling(); }

void SliderComponentViewModel::resume() {
  ComponentViewModel::resume();
  runOnMainSync([this] { startPolling(); });
}

void SliderComponentViewModel::pause(bool) {
  ComponentViewModel::pause(true);
  runOnMainSync([this] { stopPolling(); });
}

void SliderComponentViewModel::startPolling() {
  stopPolling();
  pollInterval_ = pollInterval(metadataText(element(), "getFrequency"));
  // Without a getter no timer is started, and isPolling stays false.
  if (settings_.getter.empty()) return;
  schedulePoll();
  getValue();
}

void SliderComponentViewModel::schedulePoll() {
  // Each firing arms the next one before polling, so pollTimer_ holds the id of the pending timer
  // and stopPolling can cancel it. The interval runs from poll to poll, without waiting for the
  // answer.
  pollTimer_ = control().timers().start(pollInterval_, [this] {
    schedulePoll();
    getValue();
  });
}

void SliderComponentViewModel::stopPolling() {
  if (pollTimer_) control().timers().cancel(*pollTimer_);
  pollTimer_.reset();
}

std::optional<QUrl> SliderComponentViewModel::endpoint(const std::string& templateText, const nlohmann::json& data) {
  const EndpointAddress address = renderEndpointAddress(templateText, data);
  if (!address.refusal.empty()) {
    // loggedRefusal_ is not cleared again, so only the first refusal in this object's life is
    // logged, whether it came from the getter or the setter.
    if (!loggedRefusal_) LOG_WARNING("Slider {}: an endpoint is not requested: {}", name(), address.refusal);
    loggedRefusal_ = true;
    return std::nullopt;
  }
  // Strict parsing rejects malformed addresses that Qt would otherwise try to correct. An address
  // without a host, such as a relative path, is dropped without a log entry.
  QUrl url(QString::fromStdString(address.url), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  return url;
}

void SliderComponentViewModel::getValue() {
  const auto url = endpoint(settings_.getter, mustacheData());
  if (!url) return;
  QPointer<SliderComponentViewModel> self(this);
  requestURL(*url, [self](const QByteArray& bytes) {
    if (!self) return;
    const std::string body = validUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    const auto received = getterBodyValue(body);
    if (received && self->settings_.hasInputRange()) {
      // With an input range of 10 to 30, a received 25 becomes position 0.75.
      const double position =
          (*received - self->settings_.inputMin) / (self->settings_.inputMax - self->settings_.inputMin);
      // The value is set from the event loop, after the reply's handler has returned. The slider
      // may be gone by then, so self is tested again.
      QMetaObject::invokeMethod(
          self,
          [self, position] {
            if (self) self->setValue(position);
          },
          Qt::QueuedConnection);
    }
    LOG_DEBUG("Getter Response: {}", body);
  });
}

void SliderComponentViewModel::setNewValue(double newValue, bool force) {
  // newValue serves only the debounce; the request carries value_, so callers must set that first.
  // An admitted value counts as sent even if no setter exists or its address is refused below.
  if (!debounce_.admit(newValue, force, control().timers().now())) return;
  nlohmann::json data = mustacheData();
  data["value"] = sliderSetterValue(settings_.inputMin, settings_.inputMax, value_);
  if (settings_.setter.empty()) return;
  const auto url = endpoint(settings_.setter, data);
  if (!url) return;
  sendSetter(*url);
}

void SliderComponentViewModel::sendSetter(const QUrl& url) {
  // There is one waiting place: if B and then C arrive while A is out, B is dropped and C follows
  // A.
  if (setterOut_) {
    waitingSetter_ = url;
    return;
  }
  setterOut_ = true;
  QNetworkReply* reply = requestURL(url, [](const QByteArray& bytes) {
    LOG_DEBUG("Setter Response: {}",
              validUtf8(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
  });
  // finished also comes after an error or timeout, so a failed request cannot block the setter for
  // good. This handler is connected after the one in requestURL and therefore runs after it.
  connect(reply, &QNetworkReply::finished, this, [this] {
    setterOut_ = false;
    if (!waitingSetter_) return;
    const QUrl next = *waitingSetter_;
    waitingSetter_.reset();
    sendSetter(next);
  });
}

QNetworkReply* SliderComponentViewModel::requestURL(const QUrl& url, std::function<void(const QByteArray&)> body) {
  QNetworkRequest request(url);
  request.setTransferTimeout(kRequestTimeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // Basic credentials on every request, empty ones too; only to the host the content wrote (no
  // redirect is followed).
  const std::string user = metadataText(element(), "username");
  const std::string password = metadataText(element(), "password");
  request.setRawHeader("Authorization", QByteArray::fromStdString("Basic " + encodeBase64(user + ":" + password)));
  QNetworkReply* reply = network_->get(request);
  connect(reply, &QNetworkReply::finished, this, [this, reply, body = std::move(body)] {
    reply->deleteLater();
    const QString shown = loggable(reply->url());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means that no HTTP answer arrived, as with a timeout or a failed connection, so
    // only Qt's error can explain it.
    if (!status.isValid()) {
      if (reply->error() == QNetworkReply::NoError) {
        LOG_ERROR("got no response from endpoint");
        return;
      }
      // Qt's error texts may name the address in full.
      QString why = reply->errorString();
      why.replace(reply->url().toString(), shown);
      reportFailure("loading slider data from url " + shown.toStdString() + " failed with error. " + why.toStdString());
      return;
    }
    // Only 200 counts as success: a redirect, which is not followed, and a 204 are reported as
    // failures too.
    if (status.toInt() != 200) {
      const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
      reportFailure("loading slider data from url " + shown.toStdString() + " failed with status code " +
                    std::to_string(status.toInt()) + " and description " + reason.toStdString());
      return;
    }
    // A 200 allows the next failure to be reported again, even if its body turns out to be empty.
    loggedError_ = false;
    const QByteArray bytes = reply->readAll();
    if (bytes.isEmpty()) {
      LOG_WARNING("received response without Data");
      return;
    }
    body(bytes);
  });
  return reply;
}

void SliderComponentViewModel::reportFailure(const std::string& message) {
  // Without this a device that is switched off would add an entry with every poll.
  if (loggedError_) return;
  DDLogCloud(message, LogLevel::failure, name());
  loggedError_ = true;
}

// The drag distances count from this point, not from the previous move. A poll that changes value_
// during a drag is therefore overridden by the next move.
void SliderComponentViewModel::touchBegan() { startingValue_ = value_; }

void SliderComponentViewModel::dragMoved(double dx, double dy, double width, double height) {
  // The position must be set first, because setNewValue sends value_.
  setValue(sliderDragValue(settings_.direction, startingValue_, dx, dy, width, height));
  setNewValue(value_, false);
}

// Forcing gets the resting value past the debounce, which may have held back the last small move.
void SliderComponentViewModel::touchEnded() { setNewValue(value_, true); }

void SliderComponentViewModel::setValue(double value) {
  // Polls often bring the same value again; returning early spares the bound views a needless
  // update.
  if (value_ == value) return;
  value_ = value;
  emit valueChanged();
}

QColor SliderComponentViewModel::foregroundColor() const {
  if (!settings_.color) return QColor::fromRgbF(221 / 255.0, 221 / 255.0, 221 / 255.0, 1.0);
  const HexColor& c = *settings_.color;
  return QColor::fromRgbF(c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

// The text is built from value_ on each read, so valueChanged is enough to refresh it.
QString SliderComponentViewModel::displayText() const {
  return QString::fromStdString(
      sliderDisplayText(settings_.displayType, settings_.displayMin, settings_.displayMax, value_));
}

QString SliderComponentViewModel::iconText() const {
  return QString::fromStdString(sliderIconGlyph(settings_.icon, value_));
}

}  // namespace oblanto
