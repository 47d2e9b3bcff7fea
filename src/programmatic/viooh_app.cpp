#include "programmatic/viooh_app.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMimeDatabase>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

#include "base/atomic_file.h"
#include "base/logging/cloud_log.h"
#include "components/model/endpoint_template.h"
#include "core/network_access_rule.h"
#include "core/ruled_network_access_manager.h"
#include "platform/network/answer_length.h"
#include "playback/play_control.h"
#include "programmatic/model/viooh_media_kind.h"
#include "programmatic/viooh_local_file.h"

namespace oblanto {
namespace {

void logClient(const std::string& text) { DDLogCloud(text, LogLevel::notice); }

std::string clientUrlText(const QUrl& url) { return url.toString().toStdString(); }

// Holds the controller's client as its child object.
class VioohAppSlot final : public QObject {
 public:
  explicit VioohAppSlot(QObject* parent) : QObject(parent) {}
  std::shared_ptr<VioohApp> app;
};

VioohAppSlot& slotOf(PlayControl& control) {
  PlayControl& main = control.mainControl() != nullptr ? *control.mainControl() : control;
  for (QObject* child : main.children())
    if (auto* slot = dynamic_cast<VioohAppSlot*>(child)) return *slot;
  return *new VioohAppSlot(&main);
}

// A rendered URL template: the host comes from the template as written, the data only fills the
// path and query; none when the text is refused or no URL.
std::optional<QUrl> renderedURL(const std::string& templateText, const nlohmann::json& data, std::string* refusal) {
  const EndpointAddress rendered = renderEndpointAddress(templateText, data);
  if (!rendered.refusal.empty()) {
    if (refusal) *refusal = rendered.refusal;
    return std::nullopt;
  }
  const QUrl url = addressFromText(QString::fromStdString(rendered.url));
  if (!isWebAddress(url)) return std::nullopt;
  return url;
}

// A file name's extension without its dot.
std::string extensionOf(const std::string& path) {
  const std::string e = std::filesystem::path(path).extension().string();
  return e.empty() ? e : e.substr(1);
}

bool isRegularFile(const std::filesystem::path& file) {
  std::error_code ec;
  return std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::regular;
}

bool isHex(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The checksum algorithm of a record's text: 32 hex digits MD5, 64 SHA-256; none for any other.
std::optional<QCryptographicHash::Algorithm> checksumAlgorithm(const std::optional<std::string>& checksum) {
  if (!checksum || !isHex(*checksum)) return std::nullopt;
  if (checksum->size() == 32) return QCryptographicHash::Md5;
  if (checksum->size() == 64) return QCryptographicHash::Sha256;
  return std::nullopt;
}

std::optional<std::string> fileDigest(const std::filesystem::path& file, QCryptographicHash::Algorithm algorithm) {
  QFile f(QString::fromStdString(file.string()));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QCryptographicHash hash(algorithm);
  if (!hash.addData(&f)) return std::nullopt;
  return hash.result().toHex().toStdString();
}

// True when the record names no checksum we can check, or the file matches it.
bool matchesChecksum(const std::filesystem::path& file, const VioohCreativesAttributes* record) {
  if (record == nullptr) return true;
  const auto algorithm = checksumAlgorithm(record->checksum);
  if (!algorithm) return true;
  const auto digest = fileDigest(file, *algorithm);
  if (!digest) return false;
  std::string expected = *record->checksum;
  std::transform(expected.begin(), expected.end(), expected.begin(), [](unsigned char c) { return std::tolower(c); });
  return *digest == expected;
}

// The stored creatives' "time" values, by local file.
std::map<std::string, std::string> readStoredTimes(const std::filesystem::path& file) {
  std::map<std::string, std::string> times;
  std::ifstream in(file);
  if (!in) return times;
  std::stringstream text;
  text << in.rdbuf();
  const auto json = nlohmann::json::parse(text.str(), nullptr, false);
  if (!json.is_object()) return times;
  for (const auto& [key, value] : json.items())
    if (value.is_string()) times[key] = value.get<std::string>();
  return times;
}

void writeStoredTimes(const std::filesystem::path& file, const std::map<std::string, std::string>& times) {
  if (auto failure = writeFileAtomically(
          file, nlohmann::json(times).dump(2, ' ', false, nlohmann::json::error_handler_t::replace))) {
    logClient("VIOOH: the times of the stored creatives could not be written: " + failure->reason);
  }
}

std::string readWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return {};
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::shared_ptr<VioohApp> VioohApp::of(PlayControl& control) { return slotOf(control).app; }

void VioohApp::set(PlayControl& control, std::shared_ptr<VioohApp> app) { slotOf(control).app = std::move(app); }

MediaTypeEnum VioohApp::mediaTypeForExtension(const std::string& extension) {
  if (extension.empty()) return MediaTypeEnum::NONE;
  static const QMimeDatabase db;
  const QMimeType type = db.mimeTypeForFile("x." + QString::fromStdString(extension), QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return MediaTypeEnum::NONE;
  return vioohMediaTypeForMimeType(type.name().toStdString());
}

VioohApp::VioohApp(VioohSettings settings, Environment env, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      env_(std::move(env)),
      network_(new RuledNetworkAccessManager(this)),
      retryDelay_(env_.firstRetry) {
  if (!env_.directory) env_.directory = vioohDirectory();
  if (env_.directory) {
    std::error_code ec;
    std::filesystem::create_directories(*env_.directory, ec);
    if (auto canonical = std::filesystem::weakly_canonical(*env_.directory, ec); !ec) env_.directory = canonical;
    removeAbandonedTemporaryFilesIn(*env_.directory);
  }
  if (!enabled()) {
    logClient(settings_.whyDisabled());
    refreshed_ = true;
    return;
  }
  // Proofs of play kept by an earlier client, or before a restart, go out first.
  if (auto file = pendingFile(); file && !readWholeFile(*file).empty()) {
    std::size_t skipped = 0;
    pending_ = VioohPendingPops::fromJson(readWholeFile(*file), &skipped);
    if (skipped > 0) logClient("VIOOH: " + std::to_string(skipped) + " kept proofs of play could not be read");
    if (!pending_.empty()) {
      QPointer<VioohApp> self(this);
      retryTimer_ = env_.timers->post([self] {
        if (!self) return;
        self->retryTimer_.reset();
        self->sendQueuedProofsOfPlay();
      });
    }
  }
  refresh();
}

VioohApp::~VioohApp() {
  if (retryTimer_ && env_.timers) env_.timers->cancel(*retryTimer_);
}

std::optional<std::filesystem::path> VioohApp::pendingFile() const {
  if (!env_.directory) return std::nullopt;
  return *env_.directory / kVioohPendingPopsFile;
}

// ---- the serial job queue ----

void VioohApp::queue(Job job) {
  jobs_.push_back(std::move(job));
  if (!jobRunning_) runNextJob();
}

void VioohApp::runNextJob() {
  if (jobs_.empty()) {
    jobRunning_ = false;
    return;
  }
  jobRunning_ = true;
  Job job = std::move(jobs_.front());
  jobs_.pop_front();
  QPointer<VioohApp> self(this);
  // Each job's end starts the next one in a turn of its own, so a chain of jobs that end at once
  // does not grow the stack.
  job([self] {
    if (!self) return;
    self->env_.timers->post([self] {
      if (self) self->runNextJob();
    });
  });
}

void VioohApp::cancel(std::function<void()> done) {
  canceled_ = true;
  if (retryTimer_) env_.timers->cancel(*retryTimer_);
  retryTimer_.reset();
  QPointer<VioohApp> self(this);
  queue([self, done = std::move(done)](std::function<void()> finished) {
    if (self) self->doneWithCancel_ = true;
    if (done) done();
    finished();
  });
}

// ---- manifest, cache and clean-up ----

void VioohApp::refresh() {
  if (!settings_.baseURL) {
    logClient("VIOOH: no manifest URL is set; no creatives are fetched");
  } else {
    std::string refusal;
    const nlohmann::json data = env_.templateData ? env_.templateData() : nlohmann::json::object();
    vioohUrl_ = renderedURL(*settings_.baseURL, data, &refusal);
    if (!refusal.empty()) {
      logClient("VIOOH: the manifest URL is refused: " + refusal);
      return;
    }
  }
  if (canceled_) return;
  QPointer<VioohApp> self(this);
  requestTodaysCreatives([self] {
    if (!self) return;
    if (self->creatives_) {
      std::vector<std::filesystem::path> files;
      if (self->creatives_->attributes)
        for (const auto& [key, record] : *self->creatives_->attributes)
          if (record->localPath) files.push_back(*record->localPath);
      self->todaysLocalFiles_ = std::move(files);
    }
    self->queue([self](std::function<void()> finished) {
      if (self && !self->canceled_) self->cleanUp();
      finished();
    });
    self->queue([self](std::function<void()> finished) {
      if (self) {
        self->refreshed_ = true;
        emit self->refreshFinished();
      }
      finished();
    });
  });
}

void VioohApp::requestTodaysCreatives(std::function<void()> then) {
  if (!vioohUrl_) {
    then();
    return;
  }
  QNetworkRequest request(*vioohUrl_);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setTransferTimeout(static_cast<int>(env_.manifestTimeout.count()));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  QNetworkReply* reply = network_->get(request);
  const qint64 max = env_.maxManifestBytes;
  auto tooLarge = std::make_shared<bool>(false);
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply, max, tooLarge](qint64 received, qint64 total) {
    if (received > max || total > max) {
      *tooLarge = true;
      reply->abort();
    }
  });
  QPointer<VioohApp> self(this);
  connect(reply, &QNetworkReply::finished, this, [self, reply, tooLarge, then = std::move(then)] {
    reply->deleteLater();
    if (!self) return;
    const std::string url = clientUrlText(*self->vioohUrl_);
    if (*tooLarge) {
      logClient("failed to request todays creatives from " + url + " with error: the manifest is larger than " +
                std::to_string(self->env_.maxManifestBytes) + " bytes");
    } else {
      self->manifestAnswered(reply);
    }
    then();
  });
}

void VioohApp::manifestAnswered(QNetworkReply* reply) {
  const std::string url = clientUrlText(*vioohUrl_);
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (status == 0) {
    logClient("failed to request todays creatives from " + url + " with error: " + reply->errorString().toStdString());
    return;
  }
  if (status != 200) {
    logClient("error for request for viooh: " + url + ", statuscode: " + std::to_string(status));
    return;
  }
  const QByteArray body = reply->readAll();
  std::string failure;
  auto manifest =
      readVioohCreatives(std::string_view(body.constData(), static_cast<std::size_t>(body.size())), &failure);
  if (!manifest) {
    logClient("failed to request todays creatives from " + url + " with error: " + failure);
    return;
  }
  creatives_ = std::move(*manifest);
  if (!creatives_->attributes) return;
  for (const auto& [key, record] : *creatives_->attributes) {
    if (!record->path) continue;
    const QUrl remote = addressFromText(QString::fromStdString(*record->path));
    if (env_.directory) record->localPath = vioohLocalFile(remote, *env_.directory);
    if (!record->localPath) {
      logClient("VIOOH: creative " + key +
                " is not stored: its URL is not an http or https URL with a host and a path "
                "inside the VIOOH folder: " +
                *record->path);
      continue;
    }
    cache(remote, record);
  }
}

void VioohApp::cache(const QUrl& remote, std::shared_ptr<VioohCreativesAttributes> record) {
  if (canceled_) return;
  QPointer<VioohApp> self(this);
  queue([self, remote, record](std::function<void()> finished) {
    if (!self || self->canceled_ || !self->env_.directory) {
      finished();
      return;
    }
    const auto local = vioohLocalFile(remote, *self->env_.directory);
    if (!local) {
      finished();
      return;
    }
    if (isRegularFile(*local)) {
      bool fresh = matchesChecksum(*local, record.get());
      if (!fresh) logClient("VIOOH: the stored creative " + local->string() + " does not match its checksum");
      if (fresh && record && record->time) {
        const auto times = readStoredTimes(*self->env_.directory / kVioohStoredTimesFile);
        auto it = times.find(local->string());
        if (it != times.end() && it->second != *record->time) fresh = false;
      }
      if (fresh) {
        if (record) {
          record->localPath = *local;
          record->type = mediaTypeForExtension(extensionOf(remote.path().toStdString()));
        }
        finished();
        return;
      }
    }
    self->download(remote, *local, record, false, std::move(finished));
  });
}

void VioohApp::download(const QUrl& remote, const std::filesystem::path& target,
                        std::shared_ptr<VioohCreativesAttributes> record, bool secondTry,
                        std::function<void()> finished) {
  const std::filesystem::path folder = target.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // A link placed on the way since the path was made is not followed.
  if (!env_.directory || vioohLocalFile(remote, *env_.directory) != target) {
    logClient("VIOOH: creative " + clientUrlText(remote) + " is not stored: its folder leaves the VIOOH folder");
    finished();
    return;
  }
  std::string pattern = (folder / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    logClient("Error: " + std::string(std::strerror(errno)) + " while download for caching");
    finished();
    return;
  }
  const std::filesystem::path temporary = pattern;
  ::fchmod(fd, 0644);  // as every stored media file; mkstemp makes it private
  auto file = std::make_shared<QFile>();
  if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    std::filesystem::remove(temporary, ec);
    logClient("Error: " + file->errorString().toStdString() + " while download for caching");
    finished();
    return;
  }
  QNetworkRequest request(remote);
  request.setTransferTimeout(static_cast<int>(env_.downloadTimeout.count()));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  QNetworkReply* reply = network_->get(request);
  reply->setReadBufferSize(1 << 20);
  struct State {
    qint64 written = 0;
    qint64 sinceSpaceCheck = 0;
    std::string stop;  // why the download was stopped
  };
  auto state = std::make_shared<State>();
  const qint64 maxBytes = env_.maxCreativeBytes;
  const qint64 keepFree = env_.keepFreeBytes;
  auto spaceLeft = [folder]() -> qint64 {
    std::error_code e;
    const auto space = std::filesystem::space(folder, e);
    return e ? -1 : static_cast<qint64>(space.available);
  };
  auto stopWith = [reply, state](std::string why) {
    if (!state->stop.empty()) return;
    state->stop = std::move(why);
    reply->abort();
  };
  connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes, keepFree, spaceLeft, stopWith] {
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (length > maxBytes) stopWith("it is larger than " + std::to_string(maxBytes) + " bytes");
    else if (length > 0 && spaceLeft() >= 0 && spaceLeft() - length < keepFree)
      stopWith("the disk would keep less than " + std::to_string(keepFree) + " bytes free");
  });
  connect(reply, &QNetworkReply::readyRead, reply, [reply, file, state, maxBytes, keepFree, spaceLeft, stopWith] {
    if (!state->stop.empty()) return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 200) return;  // the body of a failure is not stored
    const QByteArray chunk = reply->readAll();
    state->written += chunk.size();
    state->sinceSpaceCheck += chunk.size();
    if (state->written > maxBytes) {
      stopWith("it is larger than " + std::to_string(maxBytes) + " bytes");
      return;
    }
    if (state->sinceSpaceCheck >= 8 * 1024 * 1024) {
      state->sinceSpaceCheck = 0;
      const qint64 left = spaceLeft();
      if (left >= 0 && left < keepFree) {
        stopWith("the disk would keep less than " + std::to_string(keepFree) + " bytes free");
        return;
      }
    }
    if (file->write(chunk) != chunk.size()) stopWith("writing failed: " + file->errorString().toStdString());
  });
  QPointer<VioohApp> self(this);
  connect(reply, &QNetworkReply::finished, this,
          [self, reply, file, state, temporary, target, remote, record, secondTry,
           finished = std::move(finished)]() mutable {
            reply->deleteLater();
            std::error_code e;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status == 200 && state->stop.empty() && reply->error() == QNetworkReply::NoError) {
              const QByteArray rest = reply->readAll();
              state->written += rest.size();
              if (file->write(rest) != rest.size())
                state->stop = "writing failed: " + file->errorString().toStdString();
            }
            file->close();
            auto fail = [&](const std::string& line) {
              std::filesystem::remove(temporary, e);
              logClient(line);
              finished();
            };
            if (!self) {
              std::filesystem::remove(temporary, e);
              return;
            }
            if (!state->stop.empty()) {
              fail("VIOOH: creative " + clientUrlText(remote) + " is not stored: " + state->stop);
              return;
            }
            if (status == 0) {
              fail("Error: " + reply->errorString().toStdString() + " while download for caching");
              return;
            }
            if (status != 200) {
              fail("error for request for " + clientUrlText(remote) + ", statuscode: " + std::to_string(status));
              return;
            }
            if (reply->error() != QNetworkReply::NoError) {
              fail("Error: " + reply->errorString().toStdString() + " while download for caching");
              return;
            }
            if (auto cut = cutShortOfAnnouncedLength(*reply, static_cast<std::uint64_t>(state->written))) {
              fail("VIOOH: creative " + clientUrlText(remote) + " is not stored: " + *cut);
              return;
            }
            if (!matchesChecksum(temporary, record.get())) {
              std::filesystem::remove(temporary, e);
              if (!secondTry) {
                logClient("VIOOH: creative " + clientUrlText(remote) +
                          " does not match its checksum; it is fetched once more");
                self->download(remote, target, record, true, std::move(finished));
                return;
              }
              logClient("VIOOH: creative " + clientUrlText(remote) + " does not match its checksum; it is not stored");
              finished();
              return;
            }
            if (auto failure = moveFileIntoPlace(temporary, target)) {
              fail("Error: " + failure->reason + " while download for caching");
              return;
            }
            const MediaTypeEnum kind =
                vioohMediaTypeForMimeType(reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString());
            if (record) {
              record->type = kind;
              record->localPath = target;
              const auto timesFile = *self->env_.directory / kVioohStoredTimesFile;
              auto times = readStoredTimes(timesFile);
              if (record->time) times[target.string()] = *record->time;
              else times.erase(target.string());
              writeStoredTimes(timesFile, times);
            }
            emit self->creativeStored(QString::fromStdString(target.string()));
            finished();
          });
}

std::optional<std::filesystem::path> VioohApp::cachedFile(const QUrl& remote,
                                                          const std::shared_ptr<VioohCreativesAttributes>& record) {
  if (!env_.directory) return std::nullopt;
  const auto local = vioohLocalFile(remote, *env_.directory);
  if (local && isRegularFile(*local)) return local;
  cache(remote, record);
  return std::nullopt;
}

void VioohApp::cleanUp() {
  if (!env_.directory) return;
  const std::filesystem::path root = *env_.directory;
  std::vector<std::string> keep;
  if (todaysLocalFiles_)
    for (const auto& f : *todaysLocalFiles_) keep.push_back(f.lexically_normal().string());
  // Links are neither followed nor removed; only regular files go, then folders left empty.
  std::function<void(const std::filesystem::path&, bool)> walk = [&](const std::filesystem::path& p, bool top) {
    std::error_code ec;
    const auto type = std::filesystem::symlink_status(p, ec).type();
    if (ec) return;
    if (type == std::filesystem::file_type::regular) {
      if (!todaysLocalFiles_) return;
      if (std::find(keep.begin(), keep.end(), p.lexically_normal().string()) != keep.end()) return;
      std::filesystem::remove(p, ec);
      return;
    }
    if (type != std::filesystem::file_type::directory) return;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(p, ec), end; !ec && it != end; it.increment(ec)) {
      const auto name = it->path().filename().string();
      if (top && (name == kVioohPendingPopsFile || name == kVioohStoredTimesFile)) continue;
      entries.push_back(it->path());
    }
    for (const auto& e : entries) walk(e, false);
    if (std::filesystem::is_empty(p, ec) && !ec) std::filesystem::remove(p, ec);
  };
  walk(root, true);
}

// ---- bidding and matching ----

void VioohApp::bid(const std::optional<QUrl>& url, std::int64_t playDurationMillis, const nlohmann::json& data,
                   std::function<void(std::optional<VioohBiddingResponse>)> done) {
  if (!enabled()) {
    logClient("Viooh bid on ad failed because the VIOOH client is off");
    done(std::nullopt);
    return;
  }
  std::optional<QUrl> target = url;
  if (!target) {
    std::string refusal;
    target = renderedURL(*settings_.biddingUrl, data, &refusal);
    if (!target) {
      logClient("Viooh bid on ad failed because url is invalid; " + *settings_.biddingUrl +
                (refusal.empty() ? "" : " (" + refusal + ")"));
      done(std::nullopt);
      return;
    }
  }
  VioohBiddingBody body;
  body.asset_uuid = *settings_.assetId;
  const double seconds = std::chrono::duration<double>(env_.timers->now().time_since_epoch()).count();
  body.playId = vioohPlayId(*settings_.assetId, seconds);
  body.playDurationMillis = playDurationMillis;
  body.market = settings_.market;
  QNetworkRequest request(*target);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setRawHeader("x-adclient-auth", QByteArray::fromStdString(*settings_.biddingApiKey));
  request.setTransferTimeout(static_cast<int>(env_.bidTimeout.count()));
  // The key goes to the bidding host only: redirects are not followed.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = network_->post(request, QByteArray::fromStdString(vioohBiddingBodyJson(body)));
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > 1024 * 1024) reply->abort();
  });
  const std::string targetText = clientUrlText(*target);
  connect(reply, &QNetworkReply::finished, this, [reply, targetText, done = std::move(done)] {
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 0) {
      logClient("Bidding for Viooh url: " + targetText + " failed with error: " + reply->errorString().toStdString());
      done(std::nullopt);
      return;
    }
    if (status != 200) {
      logClient("Bidding for Viooh url: " + targetText + " with statuscode " + std::to_string(status));
      done(std::nullopt);
      return;
    }
    const QByteArray answer = reply->readAll();
    std::string failure;
    auto bid = readVioohBiddingResponse(std::string_view(answer.constData(), static_cast<std::size_t>(answer.size())),
                                        &failure);
    if (!bid) {
      logClient("Bidding for Viooh url: " + targetText + " failed with error: " + failure);
      done(std::nullopt);
      return;
    }
    done(std::move(bid));
  });
}

namespace {

void logLocationError(const VioohBiddingResponse& bid) {
  logClient("VIOOH bidding response with id: " + bid.id.value_or("unknown") +
            " had error in location: " + bid.fileLocation.value_or("unknown"));
}

// A bid's creative location: an http or https address on the web, else none.
std::optional<QUrl> locationOf(const VioohBiddingResponse& bid) {
  if (!bid.fileLocation) return std::nullopt;
  const QUrl url = addressFromText(QString::fromStdString(*bid.fileLocation));
  if (!isWebAddress(url)) return std::nullopt;
  return url;
}

}  // namespace

VioohCreative VioohApp::creative(const VioohBiddingResponse& bid) {
  if (!bid.id) {
    logClient("VIOOH MISSING bidding id");
    return {};
  }
  if (creatives_ && creatives_->attributes && !creatives_->attributes->empty()) {
    auto it = creatives_->attributes->find(*bid.id);
    if (it != creatives_->attributes->end()) return knownCreative(bid, it->second);
  }
  VioohCreative made = makeCreative(bid);
  if (creatives_ && creatives_->attributes) {
    if (made.record) (*creatives_->attributes)[*bid.id] = made.record;
    else creatives_->attributes->erase(*bid.id);
  }
  return made;
}

VioohCreative VioohApp::knownCreative(const VioohBiddingResponse& bid,
                                      const std::shared_ptr<VioohCreativesAttributes>& record) {
  if (record->localPath) {
    if (isRegularFile(*record->localPath))
      return {QUrl::fromLocalFile(QString::fromStdString(record->localPath->string())), record, true};
    if (auto url = locationOf(bid)) {
      cache(*url, record);
      return {*url, record, false};
    }
    logLocationError(bid);
    return {};
  }
  if (auto url = locationOf(bid)) return playableURL(*url, record, bid);
  logLocationError(bid);
  return {};
}

VioohCreative VioohApp::makeCreative(const VioohBiddingResponse& bid) {
  auto record = std::make_shared<VioohCreativesAttributes>();
  record->path = bid.fileLocation;
  record->id = bid.id;
  record->isDir = false;
  if (auto url = locationOf(bid)) return playableURL(*url, record, bid);
  logLocationError(bid);
  return {};
}

VioohCreative VioohApp::playableURL(const QUrl& remote, const std::shared_ptr<VioohCreativesAttributes>& record,
                                    const VioohBiddingResponse& bid) {
  VioohCreative result{remote, record, false};
  // The stored file when there is one; otherwise its storing is queued now and the creative
  // plays from the exchange this time.
  if (auto local = cachedFile(remote, record)) {
    record->localPath = *local;
    if (record->type == MediaTypeEnum::NONE)
      record->type = mediaTypeForExtension(extensionOf(remote.path().toStdString()));
    result = {QUrl::fromLocalFile(QString::fromStdString(local->string())), record, true};
  }
  if (creatives_ && creatives_->attributes && bid.id) (*creatives_->attributes)[*bid.id] = record;
  return result;
}

// ---- proof of play ----

void VioohApp::proofOfPlay(const VioohBiddingResponse& bid, TimePoint shownAt, std::int64_t durationMillis,
                           const nlohmann::json& data) {
  if (!enabled()) {
    logClient("Viooh app missing from player");
    return;
  }
  std::optional<QUrl> target;
  std::string refusal;
  if (settings_.proofOfPlayURL) target = renderedURL(*settings_.proofOfPlayURL, data, &refusal);
  if (!target) {
    logClient("could not create proof of play url form: " + settings_.proofOfPlayURL.value_or("") +
              (refusal.empty() ? "" : " (" + refusal + ")"));
    return;
  }
  VioohPendingPop pop;
  pop.url = clientUrlText(*target);
  const TimeZone zone = env_.timeZone ? env_.timeZone() : TimeZone::current();
  pop.body.timestamp = internetDateTimeMillis(shownAt, zone.offsetAt(shownAt));
  pop.body.asset_uuid = *settings_.assetId;
  pop.body.digital_player_uuid = *settings_.assetId;
  pop.body.creative_uuid = bid.id.value_or("Missing ID");
  pop.body.duration_millis = durationMillis;
  pop.body.campaign_ref = bid.dealId.value_or("Missing ID");
  pop.body.play_id = bid.transactionID.value_or("Missing ID");
  pop.keptAt = env_.timers->now();
  sendProofOfPlay(std::move(pop), false);
}

void VioohApp::sendProofOfPlay(VioohPendingPop pop, bool fromQueue) {
  const QUrl target(QString::fromStdString(pop.url));
  QNetworkRequest request(target);
  request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  request.setRawHeader("X-VIOOH-API-KEY", QByteArray::fromStdString(settings_.proofOfPlayApiKey.value_or("")));
  request.setTransferTimeout(static_cast<int>(env_.proofOfPlayTimeout.count()));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = network_->post(request, QByteArray::fromStdString(vioohProofOfPlayJson(pop.body)));
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
    if (received > 1024 * 1024) reply->abort();
  });
  QPointer<VioohApp> self(this);
  connect(reply, &QNetworkReply::finished, this, [self, reply, pop = std::move(pop), fromQueue]() mutable {
    reply->deleteLater();
    if (!self) return;
    const std::string url = pop.url;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Kept for a later try: no answer, or the exchange failed.
    const bool keep = status == 0 || status >= 500;
    if (status == 0) {
      logClient("proof of play to url: " + url + " failed with error: " + reply->errorString().toStdString());
    } else if (status == 204) {
      logClient("proof of play responded with 204, should send an OK");
    } else if (status != 200 && status != 202) {
      logClient("proof Of Play for Viooh url: " + url + " with statuscode " + std::to_string(status));
    } else {
      const QByteArray body = reply->readAll();
      std::string failure;
      auto answer = readVioohProofOfPlayResponse(
          std::string_view(body.constData(), static_cast<std::size_t>(body.size())), &failure);
      if (!answer) {
        logClient("proof of play to url: " + url + " was answered with a body that does not read: " + failure);
      } else if (answer->status != "OK") {
        logClient("proof of play was answered with " + answer->status.value_or("unknown") +
                  " with message: " + answer->message.value_or("none"));
      }
    }
    if (fromQueue) {
      self->retrying_ = false;
      if (keep) {
        self->retryDelay_ = std::min(self->retryDelay_ * 2, self->env_.lastRetry);
      } else {
        // Answered: it leaves the queue, and the next one goes at once.
        self->pending_ = VioohPendingPops::fromJson(readWholeFile(*self->pendingFile()));
        auto& entries = self->pending_;
        VioohPendingPops rest;
        bool removed = false;
        for (const auto& e : entries.entries()) {
          if (!removed && e == pop) {
            removed = true;
            continue;
          }
          rest.add(e);
        }
        self->pending_ = std::move(rest);
        self->storePending();
        self->retryDelay_ = self->env_.firstRetry;
        // The exchange answers again: the next kept one goes at once.
        if (!self->pending_.empty() && !self->canceled_) {
          QPointer<VioohApp> again(self);
          self->env_.timers->post([again] {
            if (again) again->sendQueuedProofsOfPlay();
          });
          emit self->proofOfPlayDone();
          return;
        }
      }
      self->scheduleQueuedProofsOfPlay();
    } else if (keep) {
      self->keepProofOfPlay(std::move(pop));
    } else if (!self->pending_.empty() && !self->retrying_) {
      // The exchange answers again: what was kept goes now.
      self->retryDelay_ = self->env_.firstRetry;
      if (self->retryTimer_) self->env_.timers->cancel(*self->retryTimer_);
      self->retryTimer_.reset();
      self->sendQueuedProofsOfPlay();
    }
    emit self->proofOfPlayDone();
  });
}

void VioohApp::storePending() {
  auto file = pendingFile();
  if (!file) return;
  std::error_code ec;
  std::filesystem::create_directories(file->parent_path(), ec);
  if (auto failure = writeFileAtomically(*file, pending_.toJson()))
    logClient("VIOOH: the kept proofs of play could not be written: " + failure->reason);
}

void VioohApp::keepProofOfPlay(VioohPendingPop pop) {
  // The file is the queue: another client (an earlier one ending) may have written it meanwhile.
  if (auto file = pendingFile()) pending_ = VioohPendingPops::fromJson(readWholeFile(*file));
  pending_.dropExpired(env_.timers->now());
  if (pending_.add(std::move(pop)) > 0)
    logClient("VIOOH: more than " + std::to_string(VioohPendingPops::kMaxEntries) +
              " proofs of play are kept; the oldest is dropped");
  storePending();
  logClient("VIOOH: the proof of play is kept and sent again later (" + std::to_string(pending_.size()) + " kept)");
  if (!canceled_ && !retryTimer_ && !retrying_) scheduleQueuedProofsOfPlay();
}

void VioohApp::scheduleQueuedProofsOfPlay() {
  if (canceled_ || pending_.empty() || retryTimer_) return;
  QPointer<VioohApp> self(this);
  retryTimer_ = env_.timers->start(retryDelay_, [self] {
    if (!self) return;
    self->retryTimer_.reset();
    self->sendQueuedProofsOfPlay();
  });
}

void VioohApp::sendQueuedProofsOfPlay() {
  if (canceled_ || retrying_) return;
  if (auto file = pendingFile()) pending_ = VioohPendingPops::fromJson(readWholeFile(*file));
  if (const std::size_t expired = pending_.dropExpired(env_.timers->now()); expired > 0) {
    logClient("VIOOH: " + std::to_string(expired) + " kept proofs of play are older than a day and are dropped");
    storePending();
  }
  if (pending_.empty()) return;
  retrying_ = true;
  sendProofOfPlay(pending_.entries().front(), true);
}

}  // namespace oblanto
