/*
 * Wraps a QSerialPort and turns its events into signals for the owner. The owner calls
 * configure(), then open(), whose result comes back through the event loop; after that, incoming
 * bytes and errors are passed on as they occur. The opening_ flag keeps the error handler quiet
 * during open(), which reports its own failure.
 */
#include "input/serial_line.h"

#include <QMetaObject>

namespace oblanto {

SerialLine::SerialLine(SerialPortEntry port, QObject* parent) : QObject(parent), port_(std::move(port)) {
  serial_.setPortName(QString::fromStdString(port_.path));
  connect(&serial_, &QSerialPort::readyRead, this, [this] {
    const QByteArray bytes = serial_.readAll();
    if (!bytes.isEmpty()) emit received(bytes);
  });
  connect(&serial_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
    // Without the opening_ check a failed open would be told twice, here and by open(). A timeout
    // does not mean that the port is lost.
    if (opening_ || error == QSerialPort::NoError || error == QSerialPort::TimeoutError) return;
    // A vanished device (an unplugged adapter, a closed far end) reports a resource error.
    if (error == QSerialPort::ResourceError) {
      emit removed();
    } else {
      emit failed(serial_.errorString());
    }
  });
}

SerialLine::~SerialLine() {
  // The owner may be in its own destructor, so closing must not call back into it.
  blockSignals(true);
  serial_.close();
}

void SerialLine::configure(qint32 baudRate, int dataBits, int stopBits, SerialParity parity) {
  serial_.setBaudRate(baudRate);
  serial_.setDataBits(static_cast<QSerialPort::DataBits>(dataBits));
  serial_.setStopBits(stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
  serial_.setParity(parity == SerialParity::odd    ? QSerialPort::OddParity
                    : parity == SerialParity::even ? QSerialPort::EvenParity
                                                   : QSerialPort::NoParity);
  serial_.setFlowControl(QSerialPort::NoFlowControl);
}

void SerialLine::open() {
  opening_ = true;
  const bool ok = serial_.open(QIODevice::ReadWrite);
  opening_ = false;
  const QString error = ok ? QString() : serial_.errorString();
  // Queued so that the caller can finish its own bookkeeping before a handler runs. The error text
  // is copied now, and the call is dropped if this object is destroyed first.
  QMetaObject::invokeMethod(
      this,
      [this, ok, error] {
        if (ok) {
          emit opened();
        } else {
          emit failed(error);
        }
      },
      Qt::QueuedConnection);
}

void SerialLine::close() {
  // closed() is emitted only for a port that was open, so repeated calls stay silent.
  if (!serial_.isOpen()) return;
  serial_.close();
  emit closed();
}

bool SerialLine::write(const std::string& bytes) {
  if (!serial_.isOpen()) return false;
  return serial_.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
}

}  // namespace oblanto
