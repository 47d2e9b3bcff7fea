#pragma once

// The info bar's slow values (serial number, computer name, address, Wi-Fi strength), read once a
// second on a worker thread of their own while the bar shows, so that its ten refreshes a second
// on the main thread cost no file, kernel or settings write.

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

#include "menu/model/infobar_model.h"

namespace oblanto {

// Where the info bar reads the machine. The slow ones run on the worker thread and must be safe
// there; `network` runs on the main thread at every refresh and must be cheap.
struct InfobarSources {
  std::function<std::string()> serialNumber;
  std::function<std::string()> computerName;
  std::function<std::string()> ipAddress;        // "0.0.0.0" without one
  std::function<std::optional<int>()> wifiRSSI;  // dBm of the first Wi-Fi interface
  std::function<InfobarNetwork()> network;
};

struct InfobarReadings {
  std::string serialNumber;
  std::string computerName;
  std::string ipAddress = "0.0.0.0";
  std::optional<int> wifiRSSI;
  friend bool operator==(const InfobarReadings&, const InfobarReadings&) = default;
};

// One reading of the slow values; a missing source gives its fallback.
InfobarReadings readInfobarValues(const InfobarSources& sources);

// Reads at once on start() and then every second until stop(); a reading still running when the
// next one is due is not doubled. Delivers on the thread it lives on. Main thread.
class InfobarReader final : public QObject {
  Q_OBJECT

 public:
  explicit InfobarReader(InfobarSources sources, QObject* parent = nullptr);
  ~InfobarReader() override;

  void start();
  void stop();
  bool running() const { return timer_.isActive(); }
  const InfobarReadings& readings() const { return readings_; }
  const InfobarSources& sources() const { return sources_; }

 signals:
  // The values differ from the last reading.
  void readingsChanged();

 private:
  void readNow();

  InfobarSources sources_;
  InfobarReadings readings_;
  QThreadPool worker_;
  QTimer timer_;
  bool reading_ = false;
};

}  // namespace oblanto
