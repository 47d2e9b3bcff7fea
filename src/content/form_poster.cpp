/*
 * Makes a blocking call out of Qt's asynchronous POST. post() hands the request to the network
 * thread and waits on a future; the reply's finished handler, on that thread, fills in the answer
 * and releases the caller. Each path through the posted work has to set the promise, or the caller
 * would wait forever.
 */
#include "content/form_poster.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <future>

#include "core/network_thread.h"

namespace oblanto {

class FormPoster::Impl {
 public:
  NetworkThread network{"form-poster"};
};

FormPoster::FormPoster() : impl_(std::make_unique<Impl>()) {}
FormPoster::~FormPoster() = default;

FormAnswer FormPoster::post(const std::string& url, const std::string& contentType, const std::string& body,
                            std::chrono::milliseconds timeout) {
  // Waiting here on the network thread would block the very thread that has to deliver the answer.
  if (impl_->network.isCurrent()) return {"blocking request on the network thread", false, 0, {}};
  QUrl qurl(QString::fromStdString(url));
  if (!qurl.isValid() || (qurl.scheme() != "http" && qurl.scheme() != "https"))
    return {"unsupported URL", false, 0, {}};
  std::promise<FormAnswer> promise;
  auto future = promise.get_future();
  // The promise lives on the caller's stack; capturing it by reference works because post() does
  // not return before the value is set.
  impl_->network.post([this, qurl, contentType, body, timeout, &promise] {
    QNetworkAccessManager* manager = impl_->network.manager();
    if (manager == nullptr) {
      promise.set_value({"the request was cancelled", false, 0, {}});
      return;
    }
    QNetworkRequest request(qurl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray::fromStdString(contentType));
    request.setTransferTimeout(int(timeout.count()));
    QNetworkReply* reply = manager->post(request, QByteArray::fromStdString(body));
    // The whole exchange is bounded too, not only the silences in it.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    // abort() makes the reply emit finished with OperationCanceledError, so a timeout ends in the
    // same handler as an answer.
    QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    deadline->start(int(timeout.count()));
    QObject::connect(reply, &QNetworkReply::finished, &impl_->network.context(), [reply, &promise] {
      FormAnswer answer;
      // The attribute is invalid when no HTTP status line arrived, and status then stays 0. A 404
      // does count as an answer: error stays empty and the caller judges by status.
      QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      answer.gotResponse = status.isValid();
      answer.status = status.toInt();
      if (reply->isOpen()) answer.body = reply->readAll().toStdString();
      if (reply->error() == QNetworkReply::OperationCanceledError) answer.error = "The request timed out.";
      else if (!answer.gotResponse && reply->error() != QNetworkReply::NoError)
        answer.error = reply->errorString().toStdString();
      // The reply is still emitting its signal, so it is deleted later, and the deadline timer
      // goes with it as its child.
      reply->deleteLater();
      promise.set_value(std::move(answer));
    });
  });
  return future.get();
}

}  // namespace oblanto
