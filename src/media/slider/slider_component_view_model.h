#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "components/component_view_model.h"
#include "media/slider/model/slider_gesture.h"
#include "media/slider/model/slider_settings.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace oblanto {

// A touch control that shows and sets one value of a device over HTTP: the getter is polled and
// its number mapped from the input range onto the slider position `value` (0 to 1); a drag sets
// `value` and sends it, debounced, through the setter. Addresses are templates over the
// component's data whose host is written literally; requests carry Basic authentication when the
// content names a user.
class SliderComponentViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
  Q_PROPERTY(QColor foregroundColor READ foregroundColor CONSTANT)
  Q_PROPERTY(QString displayText READ displayText NOTIFY valueChanged)
  Q_PROPERTY(QString iconText READ iconText NOTIFY valueChanged)
  Q_PROPERTY(bool vertical READ vertical CONSTANT)

 public:
  SliderComponentViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                           QObject* parent = nullptr);
  ~SliderComponentViewModel() override;

  static constexpr int kRequestTimeoutMs = 60000;

  // Runs the base resume, then polls the getter at once and every interval.
  Q_INVOKABLE void resume() override;
  // Pauses as an outside pause would and ends polling. A stop leaves polling running, so a
  // slider played again shows the device's value; the model's release ends it too.
  void pause(bool external) override;

  // Starts polling anew (a poller already running is replaced), with the interval read now.
  void startPolling();
  // One poll of the getter.
  void getValue();
  // Asks for a setter request with the published value, unless the debounce holds it back.
  Q_INVOKABLE void setNewValue(double newValue, bool force);

  // The drag of the views: a touch begins, moves by (dx, dy) in a bar of width x height points,
  // and ends (which always sends the value).
  Q_INVOKABLE void touchBegan();
  Q_INVOKABLE void dragMoved(double dx, double dy, double width, double height);
  Q_INVOKABLE void touchEnded();

  double value() const { return value_; }
  void setValue(double value);
  QColor foregroundColor() const;
  QString displayText() const;
  QString iconText() const;
  bool vertical() const { return settings_.direction == SliderDirection::vertical; }
  const SliderSettings& settings() const { return settings_; }
  bool isPolling() const { return pollTimer_.has_value(); }

 signals:
  void valueChanged();

 private:
  // One GET of the URL; the body of an answer with status 200 goes to `body`. Answers the reply,
  // which finishes in every case.
  QNetworkReply* requestURL(const QUrl& url, std::function<void(const QByteArray&)> body);
  // Sends the setter address, or keeps it until the request out has finished.
  void sendSetter(const QUrl& url);
  // The rendered address, or none (logged once per kind of refusal).
  std::optional<QUrl> endpoint(const std::string& templateText, const nlohmann::json& data);
  void reportFailure(const std::string& message);
  void stopPolling();
  void schedulePoll();

  SliderSettings settings_;
  double value_ = 0;
  double startingValue_ = 0;
  SetterDebounce debounce_;
  bool loggedError_ = false;
  bool loggedRefusal_ = false;
  // Setter requests go one at a time, so that the device ends on the last value even when the
  // requests would overtake each other; one asked for meanwhile waits, the newest in place of an
  // older one.
  bool setterOut_ = false;
  std::optional<QUrl> waitingSetter_;
  std::optional<PlaybackTimers::Id> pollTimer_;
  std::chrono::milliseconds pollInterval_{5000};
  QNetworkAccessManager* network_;
};

}  // namespace oblanto
