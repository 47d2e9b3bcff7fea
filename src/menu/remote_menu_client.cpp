#include "menu/remote_menu_client.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "core/peer_address_rule.h"
#include "platform/network/answer_length.h"

namespace oblanto {
namespace remote_menu {
namespace {

constexpr qint64 kReadPiece = 64 * 1024;

}  // namespace

std::optional<QUrl> commandUrl(const std::string& host, WebserviceType type) {
  const auto valid = validMenuHost(host);
  if (!valid) return std::nullopt;
  QUrl url;
  url.setScheme(QStringLiteral("http"));
  url.setHost(QString::fromStdString(*valid), QUrl::StrictMode);
  url.setPort(kPeerMenuPort);
  url.setPath(QLatin1Char('/') + QString::fromUtf8(pathOf(type).data(), static_cast<qsizetype>(pathOf(type).size())));
  if (!url.isValid()) return std::nullopt;
  return url;
}

QNetworkRequest requestFor(const QUrl& url) {
  QNetworkRequest request(url);
  request.setTransferTimeout(static_cast<int>(std::chrono::milliseconds(kRequestTimeout).count()));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  // The group's secret goes over plain http: only to a player of this machine's own networks,
  // never to a host the content names elsewhere.
  const std::string secret = settings::peerSecret.get();
  if (!secret.empty() && isPeerAddress(url.host()))
    request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(secret));
  return request;
}

QNetworkReply* fetchBounded(QNetworkAccessManager& network, const QNetworkRequest& request,
                            std::optional<QByteArray> body, qint64 limit, QObject* context,
                            std::function<void(std::optional<QByteArray>, const std::string&)> done) {
  QNetworkReply* reply = nullptr;
  if (body) {
    QNetworkRequest post(request);
    post.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    reply = network.post(post, *body);
  } else {
    reply = network.get(request);
  }
  // The reply goes with the caller's object: a menu or a picture that is gone ends its request.
  QObject::connect(context, &QObject::destroyed, reply, &QNetworkReply::abort);
  // Taken as it comes, in small pieces, so that a peer that sends without end is cut off soon
  // after the limit rather than at the end of the time-out.
  reply->setReadBufferSize(kReadPiece);
  auto bytes = std::make_shared<QByteArray>();
  auto tooLong = std::make_shared<bool>(false);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, limit, bytes, tooLong] {
    if (*tooLong) return;
    bytes->append(reply->read(limit + 1 - bytes->size()));
    if (bytes->size() > limit) {
      *tooLong = true;
      bytes->clear();
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                   [reply, limit, tooLong](qint64 /*received*/, qint64 total) {
                     if (total > limit) {
                       *tooLong = true;
                       reply->abort();
                     }
                   });
  QObject::connect(reply, &QNetworkReply::finished, context, [reply, limit, bytes, tooLong, done = std::move(done)] {
    reply->deleteLater();
    const bool failed =
        reply->error() != QNetworkReply::NoError && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isNull();
    if (!*tooLong) bytes->append(reply->read(limit + 1 - bytes->size()));
    if (*tooLong || bytes->size() > limit) {
      LOG_WARNING("another player's answer from {} is larger than {} bytes; it is not taken",
                  reply->url().toString().toStdString(), limit);
      return done(std::nullopt, "the answer is larger than " + std::to_string(limit) + " bytes");
    }
    if (failed) return done(std::nullopt, reply->errorString().toStdString());
    if (auto cut = cutShortOfAnnouncedLength(*reply, static_cast<std::uint64_t>(bytes->size()))) {
      LOG_WARNING("another player's answer from {}: {}", reply->url().toString().toStdString(), *cut);
      return done(std::nullopt, *cut);
    }
    done(std::move(*bytes), std::string());
  });
  return reply;
}

}  // namespace remote_menu

RemoteMenuClient::RemoteMenuClient(QObject* parent) : QObject(parent) {}

RemoteMenuClient& RemoteMenuClient::shared() {
  static QPointer<RemoteMenuClient> client;
  if (!client) client = new RemoteMenuClient(QCoreApplication::instance());
  return *client;
}

void RemoteMenuClient::fetchMenuInformation(const std::string& host, const std::string& target, PlaylistLevel level,
                                            QObject* context,
                                            std::function<void(std::optional<MenuInformation>)> done) {
  const auto url = remote_menu::commandUrl(host, WebserviceType::getMenuInformation);
  if (!url) return;
  remote_menu::fetchBounded(
      network_, remote_menu::requestFor(*url), QByteArray::fromStdString(menuInformationBody(target, level)),
      remote_menu::kAnswerLimit, context,
      [done = std::move(done)](std::optional<QByteArray> bytes, const std::string&) {
        // A failed request or an answer that is no menu leaves the menu empty.
        if (!bytes) return done(std::nullopt);
        done(decodeMenuInformation(std::string_view(bytes->constData(), static_cast<std::size_t>(bytes->size()))));
      });
}

void RemoteMenuClient::sendPlay(const std::string& host, const std::string& id) {
  const auto url = remote_menu::commandUrl(host, WebserviceType::play);
  if (!url) {
    LOG_ERROR("failed to send play command to host: invalid host or body");
    return;
  }
  // The answer means nothing here, but it is read within its bound as every peer's answer is.
  remote_menu::fetchBounded(network_, remote_menu::requestFor(*url), QByteArray::fromStdString(playBody(id)),
                            remote_menu::kAnswerLimit, this,
                            [](const std::optional<QByteArray>& answer, const std::string& failure) {
                              if (!answer) LOG_ERROR("failed to send play command to host: {}", failure);
                            });
}

}  // namespace oblanto
