/*
 * Sends HTTP POSTs with Qt and blocks the calling thread until there is an answer or a reason for
 * having none. postJson() and postForm() check the address and build the request; Impl::run() then
 * drives the reply in a local event loop, enforces the time and size limits and turns the outcome
 * into a RequestResult. Running replies are listed under a mutex, through which cancelAll()
 * reaches them from another thread.
 */
#include "heartbeat/management_request.h"

#include <QByteArray>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <mutex>
#include <functional>
#include <map>

namespace oblanto {

struct QtManagementTransport::Impl {
  std::mutex mutex;
  std::map<QNetworkReply*, std::function<void()>> running;  // reply -> its cancel step

  RequestResult run(const std::function<QNetworkReply*(QNetworkAccessManager&)>& start,
                    std::chrono::milliseconds timeout, TimeLimit limit = TimeLimit::wholeExchange);
};

namespace {

enum class Abort { none, timeout, tooLarge, cancelled };

}  // namespace

bool isPlaceholderServer(const std::string& url) {
  // The host is compared in lower case: Player.INVALID counts, while notinvalid does not, because
  // the suffix needs its dot.
  const QString host = QUrl(QString::fromStdString(url)).host().toLower();
  return host == QLatin1String("invalid") || host.endsWith(QLatin1String(".invalid"));
}

RequestResult QtManagementTransport::Impl::run(const std::function<QNetworkReply*(QNetworkAccessManager&)>& start,
                                               std::chrono::milliseconds timeout, TimeLimit limit) {
  // Manager and event loop belong to this one call, so requests on different threads share only
  // the list of running replies.
  QNetworkAccessManager manager;
  QEventLoop loop;
  QNetworkReply* reply = start(manager);
  if (!reply) return {std::string("the request could not be made"), std::nullopt, {}};
  Abort abort = Abort::none;
  QByteArray body;
  auto stop = [&](Abort why) {
    // The first reason is kept, whatever the abort sets off after it; aborting finishes the reply,
    // which ends the event loop.
    if (abort == Abort::none) abort = why;
    reply->abort();
  };
  {
    std::lock_guard lock(mutex);
    // The step refers to this call's locals, so the entry has to be erased before run() returns.
    running[reply] = [&] { stop(Abort::cancelled); };
  }
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] { stop(Abort::timeout); });
  QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
    bool known = false;
    // A declared length over the limit ends the exchange early; without the header, the count of
    // received bytes below decides.
    const qulonglong length = reply->header(QNetworkRequest::ContentLengthHeader).toULongLong(&known);
    if (known && length > kMaxAnswerBytes) stop(Abort::tooLarge);
  });
  QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
    // Counts the bytes held plus those waiting before taking them: with a limit of 16 MiB, 10 MiB
    // held and 7 MiB waiting stop the request, while exactly 16 MiB passes.
    if (std::size_t(body.size()) + std::size_t(reply->bytesAvailable()) > kMaxAnswerBytes) return stop(Abort::tooLarge);
    body += reply->readAll();
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // With a 30 s limit, a ten-minute upload goes through here as long as no pause lasts 30 s; under
  // wholeExchange the timer is started once and would end it after 30 s.
  if (limit == TimeLimit::silence) {
    // Every byte that moves, either way, starts the limit again.
    auto moved = [&timer, timeout] { timer.start(timeout); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, &loop, moved);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, moved);
  }
  timer.start(timeout);
  // A reply that has already finished would not quit a loop entered afterwards, and the call would
  // sit there until the timer fired.
  if (!reply->isFinished()) loop.exec();
  timer.stop();
  {
    std::lock_guard lock(mutex);
    running.erase(reply);
  }
  // Takes the bytes that arrived after the last readyRead, under the same size limit.
  if (abort == Abort::none && std::size_t(body.size()) + std::size_t(reply->bytesAvailable()) <= kMaxAnswerBytes)
    body += reply->readAll();
  else if (abort == Abort::none)
    abort = Abort::tooLarge;

  RequestResult result;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // The body is handed on only when nothing cut the exchange short; what was read before a timeout
  // or cancellation is dropped.
  switch (abort) {
    case Abort::timeout: result.error = "The request timed out."; break;
    case Abort::tooLarge: result.error = "the answer is larger than 16 MiB"; break;
    case Abort::cancelled: result.error = "cancelled"; break;
    case Abort::none:
      // An HTTP answer of any status is an answer; only a failure without one is an error.
      if (status.isValid()) {
        result.statusCode = status.toInt();
        result.body = body.toStdString();
      } else {
        result.error = reply->errorString().toStdString();
      }
  }
  // Deleted here, on its own thread: a cancellation still queued for it is dropped with it.
  delete reply;
  return result;
}

QtManagementTransport::QtManagementTransport() : impl_(new Impl) {}
QtManagementTransport::~QtManagementTransport() { delete impl_; }

RequestResult QtManagementTransport::postJson(const std::string& url, const nlohmann::json& parameters,
                                              std::chrono::milliseconds timeout) {
  std::string data;
  try {
    // Invalid UTF-8 is replaced by U+FFFD instead of throwing, so one bad string does not keep the
    // whole request from going out.
    data = parameters.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const nlohmann::json::exception& e) {
    return {std::string("the request body cannot be written: ") + e.what(), std::nullopt, {}};
  }
  if (isPlaceholderServer(url)) return {std::string("Host not found"), std::nullopt, {}};
  return impl_->run(
      [&](QNetworkAccessManager& manager) {
        QNetworkRequest request(QUrl(QString::fromStdString(url)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        return manager.post(request, QByteArray::fromStdString(data));
      },
      timeout);
}

RequestResult QtManagementTransport::postMultipart(const std::string& url, const SignedBody& fields,
                                                   const std::string& jpeg, const std::string& fileName,
                                                   std::chrono::milliseconds timeout) {
  return postForm(url, fields, "screenshot", fileName, "image/jpeg", jpeg, timeout);
}

RequestResult QtManagementTransport::postForm(const std::string& url, const SignedBody& fields,
                                              const std::string& partName, const std::string& fileName,
                                              const std::string& contentType, const std::string& bytes,
                                              std::chrono::milliseconds timeout, TimeLimit limit) {
  if (isPlaceholderServer(url)) return {std::string("Host not found"), std::nullopt, {}};
  auto quotedText = [](const std::string& text) {
    QString q = QString::fromStdString(text);
    // Keeps a name inside its quoted header value: a"b becomes a%22b, and line breaks are removed
    // because they would end the header line.
    return q.replace('"', "%22").replace('\r', "").replace('\n', "");
  };
  return impl_->run(
      [&](QNetworkAccessManager& manager) {
        auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        for (const auto& [name, value] : fields) {
          QHttpPart part;
          part.setHeader(QNetworkRequest::ContentDispositionHeader, QString("form-data; name=\"%1\"").arg(quotedText(name)));
          part.setBody(QByteArray::fromStdString(value));
          form->append(part);
        }
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QString("form-data; name=\"%1\"; filename=\"%2\"").arg(quotedText(partName), quotedText(fileName)));
        file.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromStdString(contentType));
        file.setBody(QByteArray::fromStdString(bytes));
        form->append(file);
        QNetworkRequest request(QUrl(QString::fromStdString(url)));
        QNetworkReply* reply = manager.post(request, form);
        // The form must last while its parts are being sent; as a child of the reply it is deleted
        // together with it.
        form->setParent(reply);
        return reply;
      },
      timeout, limit);
}

void QtManagementTransport::cancelAll() {
  // run() erases its entry under this same mutex before it deletes the reply, so the pointers used
  // here are still live. Requests begun later are not cancelled.
  std::lock_guard lock(impl_->mutex);
  // Runs in the request's own event loop, on the thread that made it.
  for (auto& [reply, cancel] : impl_->running) QMetaObject::invokeMethod(reply, cancel, Qt::QueuedConnection);
}

}  // namespace oblanto
