#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>

#include <string>

#include "input/model/serial_code_buffer.h"
#include "input/serial_port_catalog.h"

namespace oblanto {

// One listed serial port, telling its owner on the main thread when it opened, closed, vanished
// or failed and handing over every chunk of received bytes as it came.
class SerialLine final : public QObject {
  Q_OBJECT

 public:
  SerialLine(SerialPortEntry port, QObject* parent = nullptr);
  ~SerialLine() override;

  const std::string& path() const { return port_.path; }
  const std::string& name() const { return port_.name; }
  void configure(qint32 baudRate, int dataBits, int stopBits, SerialParity parity);
  // The outcome arrives later, as opened() or failed().
  void open();
  void close();
  // True when the bytes were taken for sending.
  bool write(const std::string& bytes);
  bool isOpen() const { return serial_.isOpen(); }

 signals:
  void opened();
  void closed();
  void removed();
  void failed(const QString& error);
  void received(const QByteArray& bytes);

 private:
  SerialPortEntry port_;
  QSerialPort serial_;
  bool opening_ = false;
};

}  // namespace oblanto
