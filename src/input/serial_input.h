#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

#include "input/model/serial_code_buffer.h"

namespace oblanto {

class InputPlayback;
class SerialLine;
class SerialPortCatalog;

// A code reader, button box or controller on the serial port "serialInputPort" that writes text
// lines ended by CR, LF or CR LF, or bare codes: each new code plays the content it names. Text
// without a line end is a code once no byte followed it for kQuietTime. While the port is not
// open it is tried every 5 s, also after the port closed or its device went away. Main thread only.
class SerialInput final : public QObject {
  Q_OBJECT

 public:
  // Longer than the pause between two chunks of one line (a USB adapter hands on what it holds
  // every 16 ms; a byte at 1200 baud takes 8 ms), short beside a scan.
  static constexpr std::chrono::milliseconds kQuietTime{100};

  // None when "serialInputPort" holds no value.
  static std::unique_ptr<SerialInput> create(InputPlayback& playback, const SerialPortCatalog& ports);
  SerialInput(InputPlayback& playback, const SerialPortCatalog& ports,
              std::chrono::milliseconds recovery = std::chrono::milliseconds(5000), QObject* parent = nullptr);
  ~SerialInput() override;

  void tryOpeningPort();
  bool isOpen() const { return line_ != nullptr; }
  bool isWaiting() const { return recoveryTimer_ != nullptr; }
  const std::string& lastScan() const { return lastScan_; }

 private:
  void openAttempt();
  void received(const QByteArray& bytes);
  void accept(const std::string& code);
  void dropLine();

  InputPlayback& playback_;
  const SerialPortCatalog& ports_;
  std::chrono::milliseconds recovery_;
  std::string lastScan_;
  SerialCodeBuffer codes_;
  QTimer quiet_;
  QPointer<QTimer> recoveryTimer_;
  SerialLine* line_ = nullptr;
};

}  // namespace oblanto
