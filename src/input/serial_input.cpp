/*
 * Turns text arriving on a serial port into playback and keeps trying to get that port. A
 * repeating recovery timer calls openAttempt(), which builds and wires a SerialLine; its bytes go
 * through codes_ to accept(), which plays the content. When the line fails, closes or is removed,
 * the handler drops it and starts the timer again.
 */
#include "input/serial_input.h"

#include <algorithm>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "input/input_playback.h"
#include "input/serial_line.h"
#include "input/serial_port_catalog.h"

namespace oblanto {

std::unique_ptr<SerialInput> SerialInput::create(InputPlayback& playback, const SerialPortCatalog& ports) {
  if (!settings::serialInputPort.get()) return nullptr;
  return std::make_unique<SerialInput>(playback, ports);
}

SerialInput::SerialInput(InputPlayback& playback, const SerialPortCatalog& ports, std::chrono::milliseconds recovery,
                         QObject* parent)
    : QObject(parent), playback_(playback), ports_(ports), recovery_(recovery) {
  quiet_.setSingleShot(true);
  quiet_.setInterval(kQuietTime);
  connect(&quiet_, &QTimer::timeout, this, [this] {
    if (auto code = codes_.takePending()) accept(*code);
  });
  tryOpeningPort();
}

// Deleted while the other members still exist; the line's destructor blocks its signals, so no
// handler runs here.
SerialInput::~SerialInput() { delete line_; }

void SerialInput::tryOpeningPort() {
  // A call while already waiting keeps the running timer. The first attempt comes one interval
  // later, not at once.
  if (recoveryTimer_) return;
  recoveryTimer_ = new QTimer(this);
  recoveryTimer_->setInterval(recovery_);
  connect(recoveryTimer_, &QTimer::timeout, this, &SerialInput::openAttempt);
  recoveryTimer_->start();
}

void SerialInput::openAttempt() {
  const std::optional<std::string> path = settings::serialInputPort.get();
  // Only a listed serial port is opened, never whatever file the setting names.
  const auto port = path ? ports_.find(*path) : std::nullopt;
  // The timer keeps running on this path, so the next tick looks the port up again.
  if (!port) {
    LOG_ERROR("Serial Input Port could not be opened");
    return;
  }
  dropLine();
  line_ = new SerialLine(*port, this);
  const double baud = settings::serialInputBaudrate.get().value;
  const auto dataBits = settings::serialInputDataBits.get();
  // Each setting falls back on its own: 115200 stays, 0.5 becomes 9600, 9 data bits become 8. The
  // range is checked before the cast because converting a double that qint32 cannot hold is
  // undefined.
  line_->configure(baud >= 1 && baud <= 4000000 ? static_cast<qint32>(baud) : 9600,
                   dataBits >= 5 && dataBits <= 8 ? static_cast<int>(dataBits) : 8,
                   settings::serialInputStopBits.get() == 2 ? 2 : 1,
                   serialParityFromSetting(settings::serialInputParity.get()));
  connect(line_, &SerialLine::opened, this,
          [this] { LOG_DEBUG("Serial Input Port was opened: {}", line_ ? line_->name() : std::string()); });
  connect(line_, &SerialLine::received, this, &SerialInput::received);
  connect(line_, &SerialLine::failed, this, [this](const QString& error) {
    LOG_ERROR("Serial Input Port encountered Erorr: {}", error.toStdString());
    dropLine();
    tryOpeningPort();
  });
  connect(line_, &SerialLine::closed, this, [this] {
    LOG_ERROR("Serial Input Port was closed: {}", line_ ? line_->name() : std::string());
    dropLine();
    tryOpeningPort();
  });
  connect(line_, &SerialLine::removed, this, [this] {
    DDLogCloud("Serial Input Port " + (line_ ? line_->path() : std::string()) + " was removed from System",
               LogLevel::notice);
    dropLine();
    tryOpeningPort();
  });
  line_->open();
  // open() reports through the event loop, so a failure finds recoveryTimer_ null and can start a
  // new one. This slot runs from the timer's own timeout, hence deleteLater().
  recoveryTimer_->stop();
  recoveryTimer_->deleteLater();
  recoveryTimer_ = nullptr;
}

void SerialInput::dropLine() {
  quiet_.stop();
  codes_.clear();
  if (line_ == nullptr) return;
  // Disconnected first, or the closed() that close() emits would re-enter this method through its
  // handler.
  disconnect(line_, nullptr, this, nullptr);
  line_->close();
  line_->deleteLater();
  line_ = nullptr;
}

void SerialInput::received(const QByteArray& bytes) {
  auto code = codes_.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  // Text after the last line end is a code of its own unless more of it comes soon.
  quiet_.stop();
  if (!codes_.pending().empty()) quiet_.start();
  if (code) accept(*code);
}

void SerialInput::accept(const std::string& code) {
  // A, A plays once; A, B, A plays three times. The code is remembered before play(), so one
  // without content is not retried on an immediate repeat either.
  if (code == lastScan_) return;
  LOG_DEBUG("Serial Input Port: {} will be played", code);
  lastScan_ = code;
  playback_.setTrigger(TriggerKind::SERIAL_PLAY);
  if (!playback_.play(code)) LOG_ERROR("Serial Input Port: {} was not found in content", code);
}

}  // namespace oblanto
