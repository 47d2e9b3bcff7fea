/*
 * Sends each VAST notice as a GET through one network access manager and logs from the finished
 * handler, which tells apart an HTTP status, a network error and no response at all.
 */
#include "programmatic/vast_notice_sender.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "base/logging/cloud_log.h"
#include "core/network_access_rule.h"
#include "core/ruled_network_access_manager.h"

namespace oblanto {
namespace {

VastNoticeSender* sharedSender = nullptr;

// Qt calls this while the application object is being destroyed, so the manager does not outlive
// it. With the pointer back at null, a later shared() makes a new sender.
void dropSharedSender() {
  delete sharedSender;
  sharedSender = nullptr;
}

}  // namespace

VastNoticeSender::VastNoticeSender(QObject* parent)
    : QObject(parent), network_(std::make_unique<RuledNetworkAccessManager>()) {}

VastNoticeSender::~VastNoticeSender() = default;

VastNoticeSender& VastNoticeSender::shared() {
  if (sharedSender == nullptr) {
    sharedSender = new VastNoticeSender();
    qAddPostRoutine(dropSharedSender);
  }
  return *sharedSender;
}

void VastNoticeSender::send(const VastNotice& notice) {
  const QUrl url = addressFromText(QString::fromStdString(notice.address));
  if (!isWebAddress(url)) {
    DDLogCloud("vast reporting to: " + notice.address + "; failed with error: the address is not on the web",
               LogLevel::notice);
    return;
  }
  QNetworkRequest request(url);
  // An answer from a cache would leave the ad server unaware of the notice.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setTransferTimeout(static_cast<int>(kTimeout.count()));
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  QNetworkReply* reply = network_->get(request);
  // The notice is copied, because the caller's reference may be gone when the answer comes.
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, notice] {
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Checked before the error, since Qt reports statuses such as 404 as errors too; those belong
    // to the status line.
    if (status.isValid()) {
      if (auto line = vastNoticeAnswerLine(notice, status.toInt())) DDLogCloud(*line, LogLevel::notice);
      return;
    }
    if (reply->error() != QNetworkReply::NoError) {
      DDLogCloud("vast reporting to: " + notice.address + "; failed with error: " + reply->errorString().toStdString(),
                 LogLevel::notice);
      return;
    }
    DDLogCloud("vast reporting got no response from " + notice.address, LogLevel::notice);
  });
}

}  // namespace oblanto
