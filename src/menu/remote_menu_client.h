#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "menu/model/remote_menu_item.h"
#include "menu/model/remote_menu_request.h"

namespace oblanto {

// The requests of a menu to another player: its menu, a play of an entry, an entry's picture.
// Every request goes to port 8005 of a checked host with a fixed path, carries the peer secret
// as its bearer when one is set, follows no redirect, ends after kRequestTimeout and reads at
// most its limit of the answer (a longer answer fails).
namespace remote_menu {

inline constexpr std::chrono::seconds kRequestTimeout{60};
inline constexpr qint64 kAnswerLimit = 1 << 20;
inline constexpr qint64 kPictureLimit = 16 << 20;

// "http://<host>:8005/<path>", built with QUrl::setHost; none for a host that is none.
std::optional<QUrl> commandUrl(const std::string& host, WebserviceType type);
// The request to `url` with the bearer, the time-out and no redirects.
QNetworkRequest requestFor(const QUrl& url);

// Sends `request` (a POST of `body`, or a GET without one) on `network` and calls `done` on the
// thread of `context` with the answer's body whatever its status, or with none and why (the
// request failed, timed out, was cut short or its body passed `limit`). Nothing is called once
// `context` is gone. Gives the reply, which an abort ends as failed.
QNetworkReply* fetchBounded(QNetworkAccessManager& network, const QNetworkRequest& request,
                            std::optional<QByteArray> body, qint64 limit, QObject* context,
                            std::function<void(std::optional<QByteArray> body, const std::string& failure)> done);

}  // namespace remote_menu

// The menu requests of the main thread. Made on the main thread.
class RemoteMenuClient final : public QObject {
  Q_OBJECT

 public:
  explicit RemoteMenuClient(QObject* parent = nullptr);

  // The one of the program, made on first use.
  static RemoteMenuClient& shared();

  // `host`'s menu of `level` under `target`; `done` on the main thread with the answer, or none
  // (a failed request, an answer that is no menu), unless `context` is gone by then.
  void fetchMenuInformation(const std::string& host, const std::string& target, PlaylistLevel level, QObject* context,
                            std::function<void(std::optional<MenuInformation>)> done);
  // Asks `host` to play the entry `id`; the answer is read within kAnswerLimit and not used, a
  // failure is logged with its description.
  void sendPlay(const std::string& host, const std::string& id);

 private:
  QNetworkAccessManager network_;
};

}  // namespace oblanto
