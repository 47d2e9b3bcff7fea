#pragma once

#include <QPointer>

#include <functional>
#include <memory>

#include "core/main_thread_gate.h"
#include "monitoring/monitoring_player_view.h"

namespace oblanto {

class MainPlayControl;

// The monitoring's one hop onto the main thread per refresh: what plays, the info bar, the
// screens, the capture devices and, when asked, the last position.
class PlayerMonitoringView final : public MonitoringPlayerView {
 public:
  using PositionSource = std::function<std::optional<GeoPosition>()>;  // on the main thread
  PlayerMonitoringView(std::shared_ptr<MainThreadGate> gate, MainPlayControl& control, PositionSource position = {});

  std::optional<PlayerReading> read(bool withLocation) override;
  std::string deviceToken() override;

 private:
  std::shared_ptr<MainThreadGate> gate_;
  QPointer<MainPlayControl> control_;  // read on the main thread only
  PositionSource position_;
};

}  // namespace oblanto
