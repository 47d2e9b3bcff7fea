#include "content/form_poster.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <future>

namespace oblanto {

class FormPoster::Impl {
 public:
  Impl() {
    thread.setObjectName("form-poster");
    thread.start();
    context.moveToThread(&thread);
    QMetaObject::invokeMethod(
        &context, [this] { nam = new QNetworkAccessManager(&context); }, Qt::BlockingQueuedConnection);
  }
  ~Impl() {
    QThread* owner = QThread::currentThread();
    QMetaObject::invokeMethod(
        &context,
        [this, owner] {
          delete nam;
          nam = nullptr;
          context.moveToThread(owner);
        },
        Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
  }

  QThread thread;
  QObject context;
  QNetworkAccessManager* nam = nullptr;
};

FormPoster::FormPoster() : impl_(std::make_unique<Impl>()) {}
FormPoster::~FormPoster() = default;

FormAnswer FormPoster::post(const std::string& url, const std::string& contentType, const std::string& body,
                            std::chrono::milliseconds timeout) {
  if (QThread::currentThread() == &impl_->thread) return {"blocking request on the network thread", false, 0, {}};
  QUrl qurl(QString::fromStdString(url));
  if (!qurl.isValid() || (qurl.scheme() != "http" && qurl.scheme() != "https"))
    return {"unsupported URL", false, 0, {}};
  std::promise<FormAnswer> promise;
  auto future = promise.get_future();
  QMetaObject::invokeMethod(
      &impl_->context,
      [this, qurl, contentType, body, timeout, &promise] {
        QNetworkRequest request(qurl);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray::fromStdString(contentType));
        request.setTransferTimeout(int(timeout.count()));
        QNetworkReply* reply = impl_->nam->post(request, QByteArray::fromStdString(body));
        // The whole exchange is bounded too, not only the silences in it.
        auto* deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
        deadline->start(int(timeout.count()));
        QObject::connect(reply, &QNetworkReply::finished, &impl_->context, [reply, &promise] {
          FormAnswer answer;
          QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
          answer.gotResponse = status.isValid();
          answer.status = status.toInt();
          if (reply->isOpen()) answer.body = reply->readAll().toStdString();
          if (reply->error() == QNetworkReply::OperationCanceledError) answer.error = "The request timed out.";
          else if (!answer.gotResponse && reply->error() != QNetworkReply::NoError)
            answer.error = reply->errorString().toStdString();
          reply->deleteLater();
          promise.set_value(std::move(answer));
        });
      },
      Qt::QueuedConnection);
  return future.get();
}

}  // namespace oblanto
