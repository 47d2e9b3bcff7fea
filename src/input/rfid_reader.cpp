/*
 * Keeps one serial reader connected and acts on the tags it reports. A repeating timer searches
 * for the port; a port that opens moves from opening_ to line_, gets its settings and feeds its
 * bytes through chunks_ to playTag, which plays local content or calls a web service. A failure,
 * close or removal leads to restartRecovery, which drops the port and the state tied to it and
 * starts the search again.
 */
#include "input/rfid_reader.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <cinttypes>

#include "base/encoding.h"
#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/number_text.h"
#include "base/settings/settings.h"
#include "input/input_playback.h"
#include "input/model/rfid_command_frames.h"
#include "input/serial_line.h"
#include "input/serial_port_catalog.h"

namespace oblanto {
namespace {

constexpr std::uint16_t kProlificVendor = 1659;  // 0x067B
constexpr std::uint16_t kFTDIVendor = 1027;      // 0x0403

bool isReaderAdapter(const SerialPortEntry& port) {
  return port.vendorId == kProlificVendor || port.vendorId == kFTDIVendor;
}

}  // namespace

std::unique_ptr<RFIDReader> RFIDReader::create(InputPlayback& playback, const SerialPortCatalog& ports,
                                               const Clock& clock) {
  if (!settings::RFIDReaderActive.get()) return nullptr;
  return std::make_unique<RFIDReader>(playback, ports, clock, Timing{});
}

RFIDReader::RFIDReader(InputPlayback& playback, const SerialPortCatalog& ports, const Clock& clock, Timing timing,
                       QObject* parent)
    : QObject(parent), playback_(playback), ports_(ports), clock_(clock), timing_(timing) {
  startRecoveryTimer();
}

RFIDReader::~RFIDReader() {
  // Both lines are also children of the reader, but left to QObject's destructor they would go
  // only after the reader's own members.
  delete line_;
  delete opening_;
}

void RFIDReader::stopRecoveryTimer() {
  // Also called from the timer's own firing.
  if (recoveryTimer_ == nullptr) return;
  recoveryTimer_->stop();
  // Deleting the timer at once could destroy it in the middle of its own signal. The pointer is
  // cleared right away so that isSearching() is already false.
  recoveryTimer_->deleteLater();
  recoveryTimer_ = nullptr;
}

// The first search comes one full interval after the start, not immediately.
void RFIDReader::startRecoveryTimer() {
  stopRecoveryTimer();
  recoveryTimer_ = new QTimer(this);
  recoveryTimer_->setInterval(timing_.recovery);
  connect(recoveryTimer_, &QTimer::timeout, this, &RFIDReader::tryOpeningPort);
  recoveryTimer_->start();
}

// Opens the configured port if it is present and behind a known adapter; otherwise it only picks a
// candidate and stores it. With nothing configured and the default timing, a port is found after 5
// s and opened after 10 s.
void RFIDReader::tryOpeningPort() {
  const std::optional<std::string> configured = settings::RFIDReaderPort.get();
  if (configured) {
    if (auto port = ports_.find(*configured); port && isReaderAdapter(*port)) {
      openPort(*port);
      return;
    }
  }
  LOG_ERROR("RFID Reader Port could not be opened");
  // A port found is kept in the setting, where the next firing (and the next start) opens it.
  const std::optional<std::string> serialInput = settings::serialInputPort.get();
  std::optional<std::string> found;
  for (const SerialPortEntry& port : ports_.ports()) {
    if (configured && port.path == *configured) continue;
    // The serial input may sit behind the same kind of adapter, so only its path tells it apart
    // from the reader.
    if (serialInput && port.path == *serialInput) continue;
    if (!isReaderAdapter(port)) continue;
    found = port.path;  // the last one listed stays
  }
  if (found) settings::RFIDReaderPort.set(*found);
}

void RFIDReader::openPort(const SerialPortEntry& port) {
  // At most one attempt is pending; a new one replaces it.
  delete opening_;
  opening_ = new SerialLine(port, this);
  opening_->configure(9600, 8, 1, SerialParity::none);
  connect(opening_, &SerialLine::opened, this, &RFIDReader::portOpened);
  connect(opening_, &SerialLine::failed, this, [this](const QString& error) {
    LOG_ERROR("RFID Reader Port encountered Erorr: {}", error.toStdString());
    restartRecovery();
  });
  opening_->open();
  stopRecoveryTimer();
}

void RFIDReader::portOpened() {
  SerialLine* line = opening_;
  opening_ = nullptr;
  if (line == nullptr) return;
  LOG_DEBUG("RFID Reader Port was opened: {}", line->name());
  delete line_;
  line_ = line;
  // The handler from openPort would otherwise stay beside the one connected below, and a single
  // failure would restart the search twice.
  disconnect(line_, &SerialLine::failed, this, nullptr);
  connect(line_, &SerialLine::received, this, &RFIDReader::received);
  connect(line_, &SerialLine::closed, this, [this] {
    LOG_ERROR("RFID Reader Port was closed: {}", line_ ? line_->name() : std::string());
    restartRecovery();
  });
  connect(line_, &SerialLine::removed, this, [this] {
    DDLogCloud("RFID Reader Port " + (line_ ? line_->path() : std::string()) + " was removed from System",
               LogLevel::notice);
    restartRecovery();
  });
  connect(line_, &SerialLine::failed, this, [this](const QString& error) {
    LOG_ERROR("RFID Reader Port encountered Erorr: {}", error.toStdString());
    restartRecovery();
  });
  // The reset only gets scheduled here; the buzzer and range frames go out before it.
  scheduleReset();
  if (settings::RFIDReaderBuzzer.get()) {
    enableBuzzer();
  } else {
    disableBuzzer();
  }
  setRange();
}

// A repeated call replaces the waiting timer, so one reset is pending and its delay counts from
// the latest call.
void RFIDReader::scheduleReset() {
  // The timer belongs to the reader, so a reader dropped before it fires takes it along.
  delete resetTimer_;
  resetTimer_ = new QTimer(this);
  resetTimer_->setSingleShot(true);
  resetTimer_->setInterval(timing_.reset);
  connect(resetTimer_, &QTimer::timeout, this, &RFIDReader::resetReader);
  resetTimer_->start();
}

// Without an open port the frame is dropped, not queued, and the result is false.
bool RFIDReader::send(const std::string& frame) { return line_ != nullptr && line_->write(frame); }

void RFIDReader::resetReader() {
  const std::string frame = rfidResetFrame();
  LOG_DEBUG("RFID Reader Rebootet: {}", send(frame) ? 1 : 0);
}

void RFIDReader::enableBuzzer() {
  const std::string frame = rfidBuzzerFrame(true);
  LOG_DEBUG("RFID enable {}", toHex(frame));
  send(frame);
}

void RFIDReader::disableBuzzer() {
  const std::string frame = rfidBuzzerFrame(false);
  LOG_DEBUG("RFID disable {}", toHex(frame));
  send(frame);
}

void RFIDReader::setRange() {
  const std::int64_t range = settings::RFIDReaderRange.get();
  const std::optional<std::string> frame = rfidRangeFrame(range);
  if (!frame) {
    LOG_WARNING("RFID Range {} has no frame; the reader keeps its range", range);
    return;
  }
  LOG_DEBUG("RFID Range {}", toHex(*frame));
  send(*frame);
}

void RFIDReader::received(const QByteArray& bytes) {
  // The chunk reader keeps its state between reads and gives at most one tag per call; a read that
  // completes none plays nothing.
  if (auto tag = chunks_.feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))) {
    playTag(*tag);
  }
}

void RFIDReader::playTag(const std::string& raw) {
  const std::string code = cleanRFIDTag(raw);
  const auto timeout = rfidRepeatTimeout(settings::RFIDReaderTimeout.get());
  // Taken once, so that the repeat check and the record below use the same moment.
  const TimePoint now = clock_.now();
  if (auto ago = tags_.suppressedFor(code, now, timeout)) {
    LOG_DEBUG("RFID Reader last scan was {} sec ago timeout is: {}", formatFixed(*ago, 6), timeout.count());
    return;
  }
  LOG_DEBUG("RFID Reader Port: {} will be played", code);
  const std::string url = settings::RFIDReaderUrl.get();
  if (!isLocalRFIDForm(url)) {
    callWebService(url, code);
    return;
  }
  playback_.setTrigger(TriggerKind::RFIDREADER_PLAY);
  if (!playback_.play(code)) {
    LOG_ERROR("RFID Reader Port: {} was not found in content", code);
    return;
  }
  // Recorded only after content was found, so an unknown tag may be tried again at once. Web calls
  // return earlier and are not recorded.
  tags_.record(code, now);
  playback_.startTouchTimeoutTimer();
}

void RFIDReader::callWebService(const std::string& urlTemplate, const std::string& code) {
  const std::string text = rfidUrlFromTemplate(urlTemplate, code);
  // Strict parsing rejects a malformed address instead of repairing it. The checks below also turn
  // away text without a scheme or host, such as "/scan?tag=1".
  const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) {
    LOG_ERROR("RFID Reader webservice URL is not valid: {}", text);
    return;
  }
  if (network_ == nullptr) network_ = new QNetworkAccessManager(this);
  QNetworkRequest request(url);
  // The same tag gives the same address, and each call has to reach the service instead of being
  // answered from a cache.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setTransferTimeout(60000);
  QNetworkReply* reply = network_->get(request);
  // With the reader as context object, the handler does not run once the reader is destroyed.
  connect(reply, &QNetworkReply::finished, this, [this, reply, text] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt also reports an error for answers such as 404. Status 0 means that no HTTP answer came at
    // all, which separates a failed connection from a refusal by the service.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
      const std::string error = reply->errorString().toStdString();
      DDLogCloud(text + " RFID Webservice send error: " + error, LogLevel::notice);
      LOG_ERROR("error with webservice call: {}, url: {}", error, text);
    } else if (status >= 400) {
      LOG_ERROR("RFID webservice answered {}: {}", status, text);
    } else {
      LOG_INFO("made webservice call: {}", text);
    }
    emit webCallFinished();
  });
}

void RFIDReader::dropPort() {
  for (SerialLine* line : {line_, opening_}) {
    if (line == nullptr) continue;
    // Disconnected before closing, or the close would call restartRecovery again from within
    // itself. Deletion is deferred because this may be running inside one of the line's own
    // signals.
    disconnect(line, nullptr, this, nullptr);
    line->close();
    line->deleteLater();
  }
  line_ = nullptr;
  opening_ = nullptr;
  // A reset still waiting was meant for the dropped port; the next one to open schedules its own.
  delete resetTimer_;
  resetTimer_ = nullptr;
}

void RFIDReader::restartRecovery() {
  dropPort();
  // Bytes of an unfinished tag must not be joined to those from the next port. Forgetting the
  // recent tags also lets the last one play again straight after a reconnect.
  chunks_.clear();
  tags_.clear();
  startRecoveryTimer();
}

// With no port open the frames are simply dropped; portOpened reads the same settings when one
// opens.
void RFIDReader::reconfigure() {
  scheduleReset();
  if (settings::RFIDReaderBuzzer.get()) {
    enableBuzzer();
  } else {
    disableBuzzer();
  }
  setRange();
}

void RFIDReader::shutDown() {
  // An open port is closed as any close goes, so the close is said; the search that its close
  // starts ends here with the others.
  if (line_ != nullptr) line_->close();
  dropPort();
  stopRecoveryTimer();
}

}  // namespace oblanto
