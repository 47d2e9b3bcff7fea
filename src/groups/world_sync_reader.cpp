/*
 * Fetches the world-sync document and hands it to `apply` once it has passed every check.
 * configuredBase() gives the address that the constructor takes; poll() then starts a request, and
 * done() sorts its outcome: too large, no answer, wrong status, empty, refused or applied.
 * running_ ties the two together: it is set in poll() and cleared in done(), and while it is set
 * further polls are only counted. Network failures go to the cloud log each time, dropped
 * documents to the local log at a limited pace.
 */
#include "groups/world_sync_reader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include "base/logging/cloud_log.h"
#include "base/logging/log.h"
#include "base/settings/settings.h"

namespace oblanto {

namespace {

constexpr int kRequestTimeoutMs = 60'000;

}  // namespace

std::optional<QUrl> WorldSyncReader::configuredBase() {
  const std::optional<std::string> text = settings::managedConfiguration.text("worldSync.readBase");
  if (!text || text->empty()) {
    LOG_WARNING("world sync is off: the managed configuration has no worldSync.readBase");
    return std::nullopt;
  }
  QUrl base(QString::fromStdString(*text), QUrl::StrictMode);
  const nlohmann::json config = settings::managedConfiguration.get();
  const auto plain = config.find("worldSync.allowPlainHttp");
  // Only a JSON boolean true counts; the text "true" leaves plain http refused.
  const bool allowPlain = plain != config.end() && plain->is_boolean() && plain->get<bool>();
  const QString scheme = base.scheme();
  if (!base.isValid() || base.host().isEmpty() || (scheme != "https" && !(allowPlain && scheme == "http"))) {
    LOG_WARNING("world sync is off: worldSync.readBase is no https address: {}", *text);
    return std::nullopt;
  }
  if (!base.path().endsWith('/')) base.setPath(base.path() + '/');
  return base;
}

WorldSyncReader::WorldSyncReader(QUrl base, const SyncGroupKey* key, std::function<void(WorldSyncDocument)> apply)
    : base_(std::move(base)), key_(key), apply_(std::move(apply)) {
  network_.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

WorldSyncReader::~WorldSyncReader() {
  if (running_) running_->abort();
}

void WorldSyncReader::poll(const std::string& segment) {
  if (running_) {
    ++skipped_;
    return;
  }
  const QUrl url = base_.resolved(
      QUrl(QStringLiteral("player/") + QString::fromStdString(segment) + QStringLiteral("/worldSync.json")));
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  // A stalled transfer would otherwise hold running_ and make every later poll a skipped one.
  request.setTransferTimeout(kRequestTimeoutMs);
  QNetworkReply* reply = network_.get(request);
  running_ = reply;
  // A body past the bound is cut off at once rather than read to the end.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
    // `total` is -1 when the server declares no length, so the bytes received are checked as well.
    if (received > qint64(kMaxWorldSyncDocumentBytes) || total > qint64(kMaxWorldSyncDocumentBytes)) {
      // Marked before the abort, because the abort finishes the reply and done() reads the mark.
      reply->setProperty("tooLarge", true);
      reply->abort();
    }
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply, url] { done(reply, url); });
}

void WorldSyncReader::done(QNetworkReply* reply, const QUrl& url) {
  // Deleted later, since this runs inside the reply's own signal.
  reply->deleteLater();
  // Cleared here and not left to the deletion, so the next poll can start at once.
  running_.clear();
  ++finished_;
  const std::string address = url.toString().toStdString();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  // Comes before the error checks: the abort leaves an error on the reply too, which would hide
  // the real reason.
  if (reply->property("tooLarge").toBool()) {
    logOnce("too large", "world sync document dropped: " + std::string(toString(WorldSyncRefusal::tooLarge)));
    return;
  }
  // A status such as 404 also sets error(); asking for status 0 leaves those to the status branch
  // below.
  if (reply->error() != QNetworkReply::NoError && status == 0) {
    DDLogCloud("loading world sync form url: " + address + "; failed with error: " + reply->errorString().toStdString(),
               LogLevel::notice);
    return;
  }
  if (status == 0) {
    DDLogCloud("got no response from " + address, LogLevel::notice);
    return;
  }
  if (status != 200) {
    const std::string description =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
    DDLogCloud("loading world sync data form url:\u00a0" + address + "; failed with status code " +
                   std::to_string(status) + " and description " + description,
               LogLevel::notice);
    return;
  }
  const QByteArray body = reply->readAll();
  if (body.isEmpty()) return;
  auto read = readWorldSyncDocument(std::string_view(body.constData(), std::size_t(body.size())), key_);
  if (auto* refusal = std::get_if<WorldSyncRefusal>(&read)) {
    // Not JSON and no task list stay quiet (a proxy's error page); the others are worth a line.
    if (*refusal != WorldSyncRefusal::notAnObject && *refusal != WorldSyncRefusal::noTasks)
      logOnce(std::string(toString(*refusal)), "world sync document dropped: " + std::string(toString(*refusal)));
    return;
  }
  apply_(std::move(std::get<WorldSyncDocument>(read)));
}

void WorldSyncReader::logOnce(const std::string& reason, const std::string& line) {
  const auto now = std::chrono::steady_clock::now();
  auto it = lastLog_.find(reason);
  // The time is renewed only when a line is written, so a lasting fault shows about once a minute:
  // seen at 0, 30 and 61 s, it is logged at 0 and 61. Each reason has its own time.
  if (it != lastLog_.end() && now - it->second < std::chrono::minutes(1)) return;
  lastLog_[reason] = now;
  LOG_WARNING("{}", line);
}

}  // namespace oblanto
