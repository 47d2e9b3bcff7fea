#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "components/component_view_model.h"
#include "widgets/scanner/model/average_color.h"
#include "widgets/scanner/model/light_actions.h"

class QNetworkAccessManager;

namespace oblanto {

class LightDelivery;

// Turns what the screens show into light: every `scanIntervall` seconds a cycle takes the picture
// of the screens (while the heartbeat runs), averages the component's own rectangle of it and
// sends that colour to the lights of the "scancolor" listener, one request after another. The
// next cycle starts the interval after this one started, at once when it took longer. The
// component draws nothing; its view starts the scanning when it comes on screen. A pause sends
// the lights the all-zero colour; a stop or the end of the model ends the scanning, and the
// lights keep their last colour. Main thread.
class ScreenScannerViewModel final : public oblanto::ComponentViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Component models are made by the component factory.")
  Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)

 public:
  static constexpr std::chrono::seconds kRequestTimeout{60};

  ScreenScannerViewModel(std::shared_ptr<ContentType> content, ContentRef ref, PlayControl& control,
                         QObject* parent = nullptr);
  ~ScreenScannerViewModel() override;

  void resume() override;
  void pause(bool external) override;
  using ComponentViewModel::stop;
  void stop(double seconds) override;
  // The view came on screen: the scanning starts anew, as on a resume.
  Q_INVOKABLE void viewAppeared();

  // Sends one colour to every light action in turn; `done` runs once the last request has ended.
  void setColor(const LightColor& color, std::function<void()> done = {});

  float scanIntervall() const { return scanIntervall_; }
  bool scanning() const { return scanning_; }
  // Whether the running cycle's requests are still going out.
  bool sending() const { return cycleDelivery_ != nullptr; }
  // How long a light may take to answer (kRequestTimeout; tests shorten it).
  void setRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }

 signals:
  void scanningChanged();

 private:
  void startScanning();
  void endScanning();
  void runCycle(std::uint64_t generation);
  void scheduleNextCycle(std::uint64_t generation, TimePoint started);
  // The average colour of the component's rectangle of the screens; none without a picture.
  std::optional<Rgba8> screenColor() const;
  // A refusal or an unusable URL is logged once per text, not every cycle.
  void logOnce(const std::string& text);

  float scanIntervall_;
  QNetworkAccessManager* network_;
  std::chrono::milliseconds requestTimeout_ = kRequestTimeout;
  bool scanning_ = false;
  std::uint64_t generation_ = 0;  // the running scan; a new start or an end moves it on
  std::optional<PlaybackTimers::Id> nextCycle_;
  LightDelivery* cycleDelivery_ = nullptr;  // the running cycle's requests, owned as a child
  std::set<std::string> logged_;
};

}  // namespace oblanto
