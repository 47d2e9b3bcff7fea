#include "core/ruled_network_access_manager.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "base/logging/log.h"
#include "core/network_access_rule.h"

namespace oblanto {
namespace {

std::string loggable(const QUrl& url) { return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery).toStdString(); }

// The answer to a request that is not made: an error at once, from the event loop.
class RefusedReply final : public QNetworkReply {
 public:
  RefusedReply(const QNetworkRequest& request, QNetworkAccessManager::Operation operation, QObject* parent)
      : QNetworkReply(parent) {
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    open(QIODevice::ReadOnly);
    setError(ContentAccessDenied, QStringLiteral("the address is not on the web"));
    QTimer::singleShot(0, this, [this] {
      setFinished(true);
      emit errorOccurred(ContentAccessDenied);
      emit finished();
    });
  }
  void abort() override {}

 protected:
  qint64 readData(char*, qint64) override { return -1; }
};

}  // namespace

QNetworkReply* RuledNetworkAccessManager::createRequest(Operation operation, const QNetworkRequest& request,
                                                        QIODevice* outgoingData) {
  if (inlineData_ && operation == GetOperation && request.url().scheme() == QLatin1String("data"))
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
  if (!isWebAddress(request.url())) {
    LOG_WARNING("request refused: {} is not on the web", loggable(request.url()));
    return new RefusedReply(request, operation, this);
  }
  const auto policy = static_cast<QNetworkRequest::RedirectPolicy>(
      request.attribute(QNetworkRequest::RedirectPolicyAttribute, redirectPolicy()).toInt());
  // A redirect not followed is the caller's answer to read.
  if (policy == QNetworkRequest::ManualRedirectPolicy)
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
  // A caller that verifies redirects itself (a bounded fetch) keeps the rule at each hop.
  if (policy == QNetworkRequest::UserVerifiedRedirectPolicy)
    return QNetworkAccessManager::createRequest(operation, request, outgoingData);
  QNetworkRequest checked(request);
  checked.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, checked, outgoingData);
  connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
    // Never from https down to http, and never off the web.
    if (isWebAddress(target) &&
        !(reply->url().scheme() == QLatin1String("https") && target.scheme() != QLatin1String("https"))) {
      emit reply->redirectAllowed();
      return;
    }
    LOG_WARNING("redirect refused: {} to {}", loggable(reply->url()), loggable(target));
    reply->abort();
  });
  return reply;
}

}  // namespace oblanto
