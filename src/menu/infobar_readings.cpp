/*
 * Polls the slow values on a one-thread pool and posts each result back to the reader's own
 * thread. `reading_` and `readings_` are touched only there, so they need no lock.
 */
#include "menu/infobar_readings.h"

#include <utility>

namespace oblanto {

InfobarReadings readInfobarValues(const InfobarSources& sources) {
  InfobarReadings r;
  if (sources.serialNumber) r.serialNumber = sources.serialNumber();
  if (sources.computerName) r.computerName = sources.computerName();
  if (sources.ipAddress) r.ipAddress = sources.ipAddress();
  // Covers a missing source and one that returns an empty text.
  if (r.ipAddress.empty()) r.ipAddress = "0.0.0.0";
  if (sources.wifiRSSI) r.wifiRSSI = sources.wifiRSSI();
  return r;
}

InfobarReader::InfobarReader(InfobarSources sources, QObject* parent) : QObject(parent), sources_(std::move(sources)) {
  worker_.setMaxThreadCount(1);
  worker_.setObjectName(QStringLiteral("infobar"));
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &InfobarReader::readNow);
}

InfobarReader::~InfobarReader() {
  // A reading under way ends first; what it posts back dies with this object.
  worker_.waitForDone();
}

void InfobarReader::start() {
  if (timer_.isActive()) return;
  timer_.start();
  // The first tick comes only after a second.
  readNow();
}

// A reading under way still arrives and may emit `readingsChanged`.
void InfobarReader::stop() { timer_.stop(); }

void InfobarReader::readNow() {
  if (reading_) return;
  reading_ = true;
  // The worker gets its own copy of the sources.
  worker_.start([this, sources = sources_] {
    InfobarReadings r = readInfobarValues(sources);
    QMetaObject::invokeMethod(
        this,
        [this, r = std::move(r)]() mutable {
          reading_ = false;
          if (r == readings_) return;
          readings_ = std::move(r);
          emit readingsChanged();
        },
        Qt::QueuedConnection);
  });
}

}  // namespace oblanto
