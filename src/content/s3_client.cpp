/*
 * Talks to an S3-style object store over Qt Network: requests are checked and signed on the
 * caller's thread and sent on a network thread. prepare() builds the signed request; run() then
 * blocks the caller until a small answer is in memory, while startTransfer() returns at once and
 * streams the body into a part file. A transfer ends in two stages: finishTransfer() settles the
 * result on the network thread, then placeFile() syncs, renames and reports on the file executor,
 * which is where the completion callback runs. Other threads see transfers through `running`,
 * which is guarded by its own mutex.
 */
#include "content/s3_client.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <variant>

#include "base/atomic_file.h"
#include "base/logging/log.h"
#include "base/serial_executor.h"
#include "content/model/bucket_name.h"
#include "content/model/sigv4_signer.h"
#include "core/network_thread.h"
#include "platform/network/answer_length.h"

namespace oblanto {

namespace {

// These codes blame the credentials and not the request. outcome() drops the cached credentials on
// them and transient() allows another try: a 403 with "ExpiredToken" is worth repeating with fresh
// credentials, a 403 with "AccessDenied" is not.
bool isTokenRefusal(const std::string& code) {
  return code == "ExpiredToken" || code == "InvalidToken" || code == "TokenRefreshRequired" ||
         code == "InvalidAccessKeyId" || code == "RequestExpired";
}

// The signature already covers the URL, the verb, the body hash and the signed headers, so
// changing one of them after prepare() makes the store refuse the request.
struct Prepared {
  QNetworkRequest request;
  QByteArray verb;
  QByteArray body;
};

// `body` is filled only when `error` is empty; what an error document says goes into the error
// itself.
struct Reply {
  std::optional<S3Error> error;
  std::string body;
};

}  // namespace

// For HTTP answers the status decides first, then the store's code: 503 and 429 give true, 404
// gives false, and 403 gives true only with a token refusal code. Local errors, such as an invalid
// bucket name, lie on this side and are not worth repeating.
bool S3Error::transient() const {
  switch (kind) {
    case Kind::transport:
    case Kind::timeout:
    case Kind::credentials:
    case Kind::cancelled:
      return true;
    case Kind::http:
      return httpStatus >= 500 || httpStatus == 429 || isTokenRefusal(code);
    case Kind::local:
      return false;
  }
  return false;
}

// A variable that is set but empty counts as unset; passed on as an endpoint it would make
// prepare() refuse each request.
std::optional<std::string> s3EndpointFromEnvironment() {
  const char* value = std::getenv("OBLANTO_S3_ENDPOINT");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// Callers' threads run prepare(), run() and startTransfer(); the transfer bookkeeping runs on the
// network thread and the slow disk work on `files`. No lock is held while a callback runs.
class S3Client::Impl {
 public:
  explicit Impl(S3ServiceConfiguration configuration) : config(std::move(configuration)) {}

  ~Impl() {
    // The network side has to stop first, because failing the open transfers still posts their
    // last file work to `files`.
    network.stop([this] {
      // The ids are copied before the loop because failTransfer() erases entries from `transfers`,
      // which would break an iteration over the map itself.
      std::vector<TransferId> ids;
      for (auto& [id, transfer] : transfers) ids.push_back(id);
      for (auto id : ids) failTransfer(id, S3Error{S3Error::Kind::cancelled, 0, {}, "cancelled"});
    });
    files.stop();  // after the files of the transfers just ended
  }

  // Checks the input, gets credentials, signs, and builds the Qt request from the signer's encoded
  // output. Nothing is sent yet, so an error returned here means the store has seen nothing.
  std::variant<Prepared, S3Error> prepare(const QByteArray& verb, const std::string& bucket, const std::string& key,
                                          std::vector<std::pair<std::string, std::string>> query,
                                          const QByteArray& body,
                                          const std::vector<std::pair<std::string, std::string>>& headers) {
    // This must come before the credentials are asked for: both that call and run() may block, and
    // on the network thread run() would wait for a job that can only run after it returns.
    if (network.isCurrent())
      return S3Error{S3Error::Kind::local, 0, {}, "object-store call on its own network thread"};
    if (!config.credentialsProvider)
      return S3Error{S3Error::Kind::credentials, 0, {}, "no object-store credentials provider"};
    // It comes from the management server and becomes part of the host name or the path.
    if (!isValidBucketName(bucket)) return S3Error{S3Error::Kind::local, 0, {}, "invalid bucket name"};
    auto credentials = config.credentialsProvider->credentials();
    if (!credentials) return S3Error{S3Error::Kind::credentials, 0, {}, "no object-store credentials"};

    QString scheme = "https";
    QString host;
    int port = -1;
    std::string path;
    // With an endpoint the bucket goes into the path, without one into the host name. Bucket "b"
    // and key "x/y" give "/b/x/y" on the endpoint's host, or "/x/y" on
    // "b.s3.eu-central-1.amazonaws.com". An empty key, as used for listings, gives "/b" or "/".
    if (config.endpoint) {
      QUrl endpoint(QString::fromStdString(*config.endpoint));
      if (!endpoint.isValid() || endpoint.host().isEmpty())
        return S3Error{S3Error::Kind::local, 0, {}, "invalid object-store endpoint"};
      scheme = endpoint.scheme();
      host = endpoint.host();
      port = endpoint.port();
      path = "/" + bucket + (key.empty() ? "" : "/" + key);
    } else {
      host = QString::fromStdString(bucket + ".s3." + config.region + ".amazonaws.com");
      path = "/" + key;
    }
    std::string hostHeader = host.toStdString();
    if (port > 0 && !((scheme == "http" && port == 80) || (scheme == "https" && port == 443)))
      hostHeader += ":" + std::to_string(port);

    SigV4Request signing;
    signing.method = verb.toStdString();
    signing.host = hostHeader;
    signing.path = path;
    signing.query = std::move(query);
    signing.headers = headers;
    // A GET has an empty body, and the hash of zero bytes is signed for it.
    signing.payloadHash = sha256Hex(std::string_view(body.constData(), std::size_t(body.size())));
    auto signature = signV4(signing, credentials->signing(), config.region, "s3", config.clock->now());

    // The URL is put together from the very strings that were signed and parsed as already
    // encoded. Encoding the path or the query a second time would change the bytes and break the
    // signature.
    std::string url = scheme.toStdString() + "://" + hostHeader + signature.encodedPath;
    if (!signature.encodedQuery.empty()) url += "?" + signature.encodedQuery;
    QUrl qurl = QUrl::fromEncoded(QByteArray::fromStdString(url), QUrl::StrictMode);
    if (!qurl.isValid()) return S3Error{S3Error::Kind::local, 0, {}, "could not build the object-store URL"};

    Prepared prepared;
    prepared.request.setUrl(qurl);
    // These headers went into the signature, so they have to be sent exactly as they were given to
    // the signer.
    for (const auto& [name, value] : headers)
      prepared.request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    for (const auto& [name, value] : signature.headersToAdd)
      prepared.request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    // Objects are stored as they are; no transparent decompression that would change sizes.
    prepared.request.setRawHeader("Accept-Encoding", "identity");
    // Qt restarts this timer whenever bytes move, so it limits silence and not the total time of a
    // large download.
    prepared.request.setTransferTimeout(int(config.idleTimeout.count()));
    // The signature holds for this host and path only, so redirects are not followed; a 3xx answer
    // reaches outcome() and becomes an HTTP error.
    prepared.request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Qt would send a body without a type; the one the caller signed counts over the default.
    if ((!body.isEmpty() || verb == "PUT") && !prepared.request.hasRawHeader("Content-Type"))
      prepared.request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    prepared.verb = verb;
    prepared.body = body;
    return prepared;
  }

  // Turns a finished reply into our result; runs on the network thread. `received` is how many
  // bytes of the body arrived, held to the length the answer announced.
  std::optional<S3Error> outcome(QNetworkReply* reply, const QByteArray& errorBody, bool abortedByUs,
                                 std::uint64_t received) {
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The status is judged before reply->error(), because Qt also sets an error for 4xx and 5xx
    // answers, and the store's own code would then be lost behind a transport error.
    if (status >= 300) {
      S3Error error{S3Error::Kind::http, status, {}, {}};
      // The store's error document is optional: without a decodable one `code` stays empty, and
      // only the status decides whether the error is transient.
      if (auto document = decodeS3Error(std::string_view(errorBody.constData(), std::size_t(errorBody.size())))) {
        error.code = document->code;
        error.description = "object store answered " + std::to_string(status) + " " + document->code +
                            (document->message.empty() ? "" : ": " + document->message);
      } else {
        error.description = "object store answered " + std::to_string(status);
      }
      // The next prepare() asks the provider again, so a retry does not go out with the refused
      // credentials from the cache.
      if ((status == 400 || status == 403) && isTokenRefusal(error.code) && config.credentialsProvider)
        config.credentialsProvider->invalidateCachedTemporaryCredentials();
      return error;
    }
    // When the transfer timeout expires, Qt aborts the reply with this same error code.
    // Cancellations through failTransfer() do not get here, since finishTransfer() finds `forced`
    // set and skips outcome().
    if (reply->error() == QNetworkReply::OperationCanceledError && !abortedByUs)
      return S3Error{S3Error::Kind::timeout, 0, {}, "object store did not answer in time"};
    if (reply->error() != QNetworkReply::NoError)
      return S3Error{S3Error::Kind::transport, 0, {}, reply->errorString().toStdString()};
    if (status == 0) return S3Error{S3Error::Kind::transport, 0, {}, "no HTTP answer from the object store"};
    // A body that ends early must not pass as a whole object. It counts as a transport error, so
    // it is transient.
    if (auto cut = cutShortOfAnnouncedLength(*reply, received)) return S3Error{S3Error::Kind::transport, 0, {}, *cut};
    return std::nullopt;
  }

  // Sends the request on the network thread and blocks until its answer is complete. The whole
  // body is held in memory, so this suits small objects and listings.
  Reply run(Prepared prepared) {
    std::promise<Reply> promise;
    auto future = promise.get_future();
    // The lambdas may refer to this function's locals because future.get() below keeps them alive
    // until the promise is set; each path through the job therefore has to set it exactly once.
    network.post([this, &prepared, &promise] {
      QNetworkAccessManager* nam = network.manager();
      if (nam == nullptr) {
        promise.set_value({S3Error{S3Error::Kind::cancelled, 0, {}, "cancelled"}, {}});
        return;
      }
      QNetworkReply* reply = prepared.verb == "GET" ? nam->get(prepared.request)
                                                    : nam->sendCustomRequest(prepared.request, prepared.verb,
                                                                             prepared.body);
      QObject::connect(reply, &QNetworkReply::finished, &network.context(), [this, reply, &promise] {
        QByteArray body = reply->isOpen() ? reply->readAll() : QByteArray();
        Reply result;
        result.error = outcome(reply, body, false, static_cast<std::uint64_t>(body.size()));
        // An error document has been used up by outcome() and is not handed out as if it were the
        // object.
        if (!result.error) result.body = body.toStdString();
        reply->deleteLater();
        promise.set_value(std::move(result));
      });
    });
    return future.get();
  }

  // One download into a file. `forced` holds an error decided on our side (cancelled, disk
  // trouble); once set, it takes precedence over whatever the reply reports.
  struct Transfer {
    QPointer<QNetworkReply> reply;
    std::unique_ptr<QFile> file;
    std::filesystem::path target;
    std::filesystem::path partial;
    ProgressCallback progress;
    CompletionCallback completion;
    std::optional<S3Error> forced;
    bool writeFailed = false;
    std::uint64_t received = 0;  // the body's bytes written to the file
  };

  // Takes the transfer out of the map, settles its result and hands the file on to placeFile().
  // The id stays in `running` until placeFile() is through, so runningTransfers() still counts it
  // meanwhile.
  void finishTransfer(TransferId id) {
    auto found = transfers.find(id);
    if (found == transfers.end()) return;
    Transfer transfer = std::move(found->second);
    // Erasing comes first, so a second call for the same id finds nothing and the completion
    // cannot run twice. failTransfer() relies on this when abort() has already brought the
    // transfer here.
    transfers.erase(found);
    std::optional<S3Error> error = transfer.forced;
    QByteArray errorBody;
    if (transfer.reply) {
      int status = transfer.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      // An answer of 300 or above carries an error document, which must not end up in the file.
      // Otherwise the bytes that arrived since the last readyRead are written now, before
      // outcome() compares the count with the announced length.
      if (status >= 300 && transfer.reply->isOpen()) errorBody = transfer.reply->readAll();
      else if (!error && transfer.file) writeAll(transfer);
      if (!error) error = outcome(transfer.reply, errorBody, false, transfer.received);
      transfer.reply->deleteLater();
    }
    // Looked at last, because the writeAll() above can still fail on the final bytes after the
    // network side has ended well.
    if (!error && transfer.writeFailed) error = S3Error{S3Error::Kind::local, 0, {}, "could not write the file"};
    transfer.reply = nullptr;
    // The sync to disk takes long: it runs off the network thread, so that the other transfers
    // keep receiving meanwhile. The file object leaves this thread's event handling with it.
    if (transfer.file) transfer.file->moveToThread(nullptr);
    // Transfer owns its file through a unique_ptr and cannot be copied; the shared pointer keeps
    // the posted job copyable.
    auto finishing = std::make_shared<Transfer>(std::move(transfer));
    files.post([this, id, finishing, error] { placeFile(id, *finishing, error); });
  }

  // Makes the file durable and puts it in place (or removes it), then reports.
  void placeFile(TransferId id, Transfer& transfer, std::optional<S3Error> error) {
    if (transfer.file) {
      // A failed transfer's part file is removed below; a good one is synced as it is put in place.
      const bool flushed = error || transfer.file->flush();
      transfer.file->close();
      if (!error && !flushed) error = S3Error{S3Error::Kind::local, 0, {}, "could not write the file"};
    }
    if (!error) {
      if (const auto failure = moveFileIntoPlace(transfer.partial, transfer.target))
        error = S3Error{S3Error::Kind::local, 0, {}, "could not place the file: " + failure->reason};
    }
    // This also covers a move that failed just above. The error code keeps remove() from throwing
    // when no part file was ever created.
    std::error_code ec;
    if (error) std::filesystem::remove(transfer.partial, ec);
    {
      // The id leaves `running` before the completion is called, so a callback that asks
      // runningTransfers() no longer counts its own transfer, and the mutex is free for it.
      std::lock_guard lock(runningMutex);
      running.erase(id);
    }
    if (transfer.completion) transfer.completion(id, error);
  }

  // Ends a transfer with an error of our own; runs on the network thread. An unknown id is
  // ignored, as the transfer may have ended while this call was waiting in the queue.
  void failTransfer(TransferId id, S3Error error) {
    auto found = transfers.find(id);
    if (found == transfers.end()) return;
    found->second.forced = std::move(error);
    if (found->second.reply && found->second.reply->isRunning()) {
      found->second.reply->abort();  // emits finished, which ends the transfer
    }
    // Needed where there is no running reply to abort, such as a file that could not be created.
    // After an abort() it finds the entry gone and does nothing.
    finishTransfer(id);
  }

  // Moves what has arrived from the reply to the file. A short write is only noted in
  // `writeFailed`; the callers turn it into an error.
  void writeAll(Transfer& transfer) {
    if (!transfer.reply || !transfer.file || !transfer.reply->isOpen()) return;
    QByteArray chunk = transfer.reply->readAll();
    if (!chunk.isEmpty() && transfer.file->write(chunk) != chunk.size()) transfer.writeFailed = true;
    transfer.received += static_cast<std::uint64_t>(chunk.size());
  }

  // Registers the transfer and returns its id before anything is sent. Later trouble, even a part
  // file that cannot be created, is reported through the completion and not through the returned
  // value.
  TransferStart startTransfer(Prepared prepared, const std::filesystem::path& target, ProgressCallback progress,
                              CompletionCallback completion) {
    TransferId id = nextId.fetch_add(1);
    {
      std::lock_guard lock(runningMutex);
      // The id is registered before the job is posted, so a completeWithError() right after the
      // start already finds it.
      running.insert(id);
    }
    // The part file lies in the target's own folder, so the final rename stays within one file
    // system. Target "a/film.mp4" with id 3 gives "a/.film.mp4.part-3"; the id keeps two transfers
    // of this client apart.
    auto partial = target.parent_path() / ("." + target.filename().string() + ".part-" + std::to_string(id));
    network.post(
        [this, id, prepared = std::move(prepared), target, partial, progress = std::move(progress),
         completion = std::move(completion)]() mutable {
          Transfer transfer;
          transfer.target = target;
          transfer.partial = partial;
          transfer.progress = std::move(progress);
          transfer.completion = std::move(completion);
          transfer.file = std::make_unique<QFile>(QString::fromStdString(partial.string()));
          // The reference stays good while other entries come and go, as std::map does not move
          // its elements. It dies with its own entry, hence the return after each failTransfer()
          // below.
          auto& slot = transfers[id] = std::move(transfer);
          QNetworkAccessManager* nam = network.manager();
          if (nam == nullptr) {
            failTransfer(id, S3Error{S3Error::Kind::cancelled, 0, {}, "cancelled"});
            return;
          }
          if (!slot.file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // Without a file object placeFile() has nothing to flush or close, and the error to
            // report is the one given here.
            slot.file.reset();
            failTransfer(id, S3Error{S3Error::Kind::local, 0, {}, "could not create the file"});
            return;
          }
          QNetworkReply* reply = nam->get(prepared.request);
          slot.reply = reply;
          // The handlers carry the id and look the transfer up again, because an entry can be gone
          // by the time a signal is handled.
          QObject::connect(reply, &QNetworkReply::readyRead, &network.context(), [this, id] {
            auto found = transfers.find(id);
            if (found == transfers.end()) return;
            int status = found->second.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status >= 300) return;  // the error document is read at the end
            writeAll(found->second);
            // Stops the download at once and does not fetch the rest for nothing. The entry may be
            // erased by this call, so `found` must not be used afterwards.
            if (found->second.writeFailed) failTransfer(id, S3Error{S3Error::Kind::local, 0, {}, "could not write the file"});
          });
          QObject::connect(reply, &QNetworkReply::downloadProgress, &network.context(),
                           [this, id](qint64 received, qint64 expected) {
                             auto found = transfers.find(id);
                             if (found == transfers.end() || !found->second.progress) return;
                             int status =
                                 found->second.reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                             // The bytes of an error document are not progress on the object. For
                             // a proper answer Qt gives -1 as `expected` when the length is
                             // unknown.
                             if (status >= 300) return;
                             found->second.progress(id, received, expected);
                           });
          QObject::connect(reply, &QNetworkReply::finished, &network.context(), [this, id] { finishTransfer(id); });
        });
    return {id, std::nullopt};
  }

  S3ServiceConfiguration config;
  // Both threads are stopped in the destructor's body, while the members declared below still
  // exist for the last jobs.
  NetworkThread network{"s3-network"};
  SerialExecutor files{"s3-files"};
  std::map<TransferId, Transfer> transfers;  // network thread only
  // Starts at 1 because an id of 0 stands for a transfer that could not be started.
  std::atomic<TransferId> nextId{1};
  mutable std::mutex runningMutex;
  std::set<TransferId> running;
};

S3Client::S3Client(S3ServiceConfiguration configuration) : impl_(std::make_unique<Impl>(std::move(configuration))) {}
S3Client::~S3Client() = default;

const S3ServiceConfiguration& S3Client::configuration() const { return impl_->config; }

S3Client::GetObjectResult S3Client::getObject(const std::string& bucket, const std::string& key) {
  auto prepared = impl_->prepare("GET", bucket, key, {}, {}, {});
  if (auto* error = std::get_if<S3Error>(&prepared)) return {*error, {}};
  auto reply = impl_->run(std::get<Prepared>(std::move(prepared)));
  return {reply.error, std::move(reply.body)};
}

// Fetches one page; the caller follows up with the continuation token or the last key. The listing
// addresses the bucket itself, hence the empty key.
S3Client::ListObjectsResult S3Client::listObjectsV2(const ListObjectsRequest& request) {
  std::vector<std::pair<std::string, std::string>> query{{"list-type", "2"}, {"prefix", request.prefix}};
  if (request.startAfter) query.emplace_back("start-after", *request.startAfter);
  if (request.continuationToken) query.emplace_back("continuation-token", *request.continuationToken);
  if (request.maxKeys) query.emplace_back("max-keys", std::to_string(*request.maxKeys));
  auto prepared = impl_->prepare("GET", request.bucket, "", std::move(query), {}, {});
  if (auto* error = std::get_if<S3Error>(&prepared)) return {*error, {}};
  auto reply = impl_->run(std::get<Prepared>(std::move(prepared)));
  if (reply.error) return {reply.error, {}};
  auto page = decodeListObjectsPage(reply.body);
  // An answer that does not decode counts as transport trouble despite its status 200, which makes
  // it transient.
  if (!page) return {S3Error{S3Error::Kind::transport, 200, {}, "undecodable object listing"}, {}};
  return {std::nullopt, std::move(*page)};
}

// The content type is passed as a header to sign, so the signature covers it; when it is empty,
// prepare() sends "application/octet-stream".
std::optional<S3Error> S3Client::putObject(const std::string& bucket, const std::string& key, const std::string& body,
                                           const std::string& contentType) {
  std::vector<std::pair<std::string, std::string>> headers;
  if (!contentType.empty()) headers.emplace_back("Content-Type", contentType);
  auto prepared = impl_->prepare("PUT", bucket, key, {}, QByteArray::fromStdString(body), headers);
  if (auto* error = std::get_if<S3Error>(&prepared)) return *error;
  return impl_->run(std::get<Prepared>(std::move(prepared))).error;
}

S3Client::TransferStart S3Client::download(const std::string& bucket, const std::string& key,
                                           const std::filesystem::path& target,
                                           std::vector<std::pair<std::string, std::string>> headers,
                                           ProgressCallback progress, CompletionCallback completion) {
  auto prepared = impl_->prepare("GET", bucket, key, {}, {}, headers);
  // With id 0 the completion will not run, so the caller has to deal with this error itself.
  if (auto* error = std::get_if<S3Error>(&prepared)) return {0, *error};
  return impl_->startTransfer(std::get<Prepared>(std::move(prepared)), target, std::move(progress),
                              std::move(completion));
}

// True means that the request to end the transfer was queued, not that it has ended; the caller
// learns that from the completion.
bool S3Client::completeWithError(TransferId id, const std::string& description) {
  {
    std::lock_guard lock(impl_->runningMutex);
    if (!impl_->running.count(id)) return false;
  }
  // The raw pointer is good for as long as the job can run, because Impl's destructor stops the
  // network thread before its members go.
  impl_->network.post([impl = impl_.get(), id, description] {
    impl->failTransfer(id, S3Error{S3Error::Kind::cancelled, 0, {}, description});
  });
  return true;
}

std::size_t S3Client::runningTransfers() const {
  std::lock_guard lock(impl_->runningMutex);
  return impl_->running.size();
}

}  // namespace oblanto
