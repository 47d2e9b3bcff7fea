#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "base/model/clock.h"
#include "input/model/rfid_chunk_reader.h"
#include "input/model/rfid_recent_tags.h"

class QNetworkAccessManager;

namespace oblanto {

class InputPlayback;
class SerialLine;
class SerialPortCatalog;
struct SerialPortEntry;

// One UHF RFID reader behind a USB serial adapter (vendor 0x067B or 0x0403): plays the content
// of each tag it reads, or calls the configured web service with the tag; sends the reader its
// reset, buzzer and range frames. While no port is open it searches every 5 s. Main thread only.
class RFIDReader final : public QObject {
  Q_OBJECT

 public:
  struct Timing {
    std::chrono::milliseconds recovery{5000};
    std::chrono::milliseconds reset{30000};
  };

  // None when "RFIDReaderActive" is off. Nothing is opened before the first search.
  static std::unique_ptr<RFIDReader> create(InputPlayback& playback, const SerialPortCatalog& ports,
                                            const Clock& clock = SystemClock::shared());
  RFIDReader(InputPlayback& playback, const SerialPortCatalog& ports, const Clock& clock, Timing timing,
             QObject* parent = nullptr);
  ~RFIDReader() override;

  void tryOpeningPort();
  void resetReader();
  void enableBuzzer();
  void disableBuzzer();
  void setRange();
  void playTag(const std::string& tag);
  void restartRecovery();
  // New settings from the server: reset in 30 s, then the buzzer and the range now.
  void reconfigure();
  // The reader is being switched off: close the port (its close is logged as any close) and
  // search no more.
  void shutDown();

  bool isOpen() const { return line_ != nullptr; }
  bool isSearching() const { return recoveryTimer_ != nullptr; }

 signals:
  // A web-service call ended (tests wait on it).
  void webCallFinished();

 private:
  void startRecoveryTimer();
  void openPort(const SerialPortEntry& port);
  void stopRecoveryTimer();
  // Closes the port, open or opening, without telling this reader.
  void dropPort();
  void portOpened();
  void received(const QByteArray& bytes);
  void callWebService(const std::string& urlTemplate, const std::string& code);
  bool send(const std::string& frame);
  void scheduleReset();

  InputPlayback& playback_;
  const SerialPortCatalog& ports_;
  const Clock& clock_;
  Timing timing_;
  RFIDChunkReader chunks_;
  RFIDRecentTags tags_;
  QPointer<QTimer> recoveryTimer_;
  SerialLine* opening_ = nullptr;  // asked to open, not yet opened
  SerialLine* line_ = nullptr;     // open
  QTimer* resetTimer_ = nullptr;
  QNetworkAccessManager* network_ = nullptr;
};

}  // namespace oblanto
