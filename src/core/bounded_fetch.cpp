/*
 * Downloads a web address into memory under limits on time, redirects and size, and hands the
 * outcome to a callback at most once. The overloads that take a NetworkThread post their work to
 * it, the one that takes a manager works on the caller's thread, and both paths meet in
 * startFetch. There the reply's signal handlers share one Transfer: the timer, redirect and size
 * checks write a reason into it and abort, and the finished handler turns what it finds there into
 * the result.
 */
#include "core/bounded_fetch.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

#include "core/network_access_rule.h"
#include "core/network_thread.h"
#include "platform/network/answer_length.h"

namespace oblanto {
namespace {

NetworkThread* sharedThread = nullptr;

void stopSharedThread() {
  delete sharedThread;
  // Null again, so that a later widgetNetworkThread() makes a new thread instead of returning a
  // dangling pointer.
  sharedThread = nullptr;
}

QString sizeText(qint64 bytes) {
  // Only whole multiples are shortened: 10485760 gives "10 MiB", 1500000 gives "1500000 bytes".
  if (bytes % (1024 * 1024) == 0) return QString::number(bytes / (1024 * 1024)) + QStringLiteral(" MiB");
  return QString::number(bytes) + QStringLiteral(" bytes");
}

// The state of one fetch. The handlers hold it by shared_ptr, so it lives as long as their
// connections; they all run on the manager's thread, so the fields need no lock.
struct Transfer {
  QByteArray body;
  QString reason;  // set when we end the transfer ourselves
  bool reported = false;
  std::function<void(FetchResult)> done;

  void report(FetchResult result) {
    if (reported) return;
    // Set before the callback runs, so that a report made from inside it is already ignored.
    reported = true;
    done(std::move(result));
  }
};

int portOf(const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }

// Why a redirect from `from` to `to` is not followed; empty when it is.
QString redirectRefusal(const QUrl& from, const QUrl& to, bool sameOriginOnly) {
  if (!isWebAddress(to)) return QStringLiteral("redirected off the web");
  if (from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"))
    return QStringLiteral("redirected from https to http");
  // Stricter than the check above: http to https on the same host passes there but is another
  // origin here.
  if (sameOriginOnly && (from.scheme() != to.scheme() || from.host().compare(to.host(), Qt::CaseInsensitive) != 0 ||
                         portOf(from) != portOf(to)))
    return QStringLiteral("redirected to another origin");
  return {};
}

// Starts the transfer on `manager`, from its thread; `transfer` reports once, on that thread.
void startFetch(QNetworkAccessManager& manager, const QUrl& url, const FetchHeaders& headers, const FetchLimits& limits,
                const std::shared_ptr<Transfer>& transfer) {
  QNetworkRequest request(url);
  // Every hop is checked: off the web, down to http or, with credentials, to another origin.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  request.setMaximumRedirectsAllowed(limits.maxRedirects);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  // Qt restarts this timeout whenever bytes move, so a server that trickles data would never hit
  // it; the timer below bounds the whole transfer.
  request.setTransferTimeout(static_cast<int>(limits.timeout.count()));
  QNetworkReply* reply = manager.get(request);

  // A child of the reply, so it goes with it. It is started once and runs on across redirects.
  auto* deadline = new QTimer(reply);
  deadline->setSingleShot(true);
  QObject::connect(deadline, &QTimer::timeout, reply, [reply, transfer, limits] {
    // The reason must stand before abort(), which emits finished(): that handler reads it first. A
    // limit of 1500 ms reads "1.5 s".
    transfer->reason = QStringLiteral("no complete answer within %1 s").arg(limits.timeout.count() / 1000.0);
    reply->abort();
  });
  deadline->start(limits.timeout);

  // Any request header at all turns the same-origin rule on; whether it really is a credential is
  // not examined.
  QObject::connect(reply, &QNetworkReply::redirected, reply,
                   [reply, transfer, sameOriginOnly = !headers.isEmpty()](const QUrl& target) {
                     if (const QString why = redirectRefusal(reply->url(), target, sameOriginOnly); !why.isEmpty()) {
                       transfer->reason = why;
                       reply->abort();
                       return;
                     }
                     // Under the user-verified policy Qt requests the target only after this
                     // signal, so a refused redirect must return before it.
                     emit reply->redirectAllowed();
                   });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, limits] {
    // Once a reason is set the result is decided, and late data must not fill the cleared body
    // again.
    if (!transfer->reason.isEmpty()) return;
    // Asks for one byte beyond the limit at most: with a limit of 10 and 8 bytes held it reads up
    // to 3, and an 11th byte proves the answer too large. The body thus stays within maxBytes + 1.
    transfer->body += reply->read(limits.maxBytes + 1 - transfer->body.size());
    if (transfer->body.size() > limits.maxBytes) {
      transfer->reason = QStringLiteral("the answer is larger than ") + sizeText(limits.maxBytes);
      transfer->body.clear();
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, transfer, limits] {
    // Deferred because the reply is still emitting this signal; placed first so that it holds for
    // every return below.
    reply->deleteLater();
    // Comes before the error checks: our own abort() also leaves a cancelled error, which would
    // otherwise be reported as a timeout.
    if (!transfer->reason.isEmpty()) {
      transfer->report(FetchResult{std::nullopt, transfer->reason});
      return;
    }
    if (reply->error() == QNetworkReply::TooManyRedirectsError) {
      transfer->report(FetchResult{std::nullopt, QStringLiteral("more than %1 redirects").arg(limits.maxRedirects)});
      return;
    }
    // Our own aborts are handled above, so a cancelled reply is worded like the transfer timeout,
    // which Qt reports as either of these errors.
    if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError) {
      transfer->report(FetchResult{
          std::nullopt, QStringLiteral("no complete answer within %1 s").arg(limits.timeout.count() / 1000.0)});
      return;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the general error, since Qt also sets an error for answers such as 404. This
    // way the caller gets the number and the headers.
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
      transfer->report(FetchResult{std::nullopt, QStringLiteral("the server answered %1").arg(status.toInt()),
                                   status.toInt(), reply->rawHeaderPairs()});
      return;
    }
    // Reached with a 2xx status too, when the connection broke during the body; the part received
    // is not handed out.
    if (reply->error() != QNetworkReply::NoError) {
      transfer->report(FetchResult{std::nullopt, reply->errorString()});
      return;
    }
    // Takes what is still buffered and was not collected by readyRead, under the same limit.
    transfer->body += reply->read(limits.maxBytes + 1 - transfer->body.size());
    if (transfer->body.size() > limits.maxBytes) {
      transfer->report(
          FetchResult{std::nullopt, QStringLiteral("the answer is larger than ") + sizeText(limits.maxBytes)});
      return;
    }
    // Needs the final size, so it must follow the last read. A text from it replaces the body as
    // the error; status and headers are kept.
    if (auto cut = cutShortOfAnnouncedLength(*reply, static_cast<std::uint64_t>(transfer->body.size()))) {
      transfer->report(FetchResult{std::nullopt, QString::fromStdString(*cut), status.isValid() ? status.toInt() : 0,
                                   reply->rawHeaderPairs()});
      return;
    }
    transfer->report(
        FetchResult{std::move(transfer->body), {}, status.isValid() ? status.toInt() : 0, reply->rawHeaderPairs()});
  });
}

}  // namespace

void boundedFetch(NetworkThread& network, const QUrl& url, const FetchLimits& limits,
                  std::function<void(FetchResult)> done) {
  boundedFetch(network, url, FetchHeaders{}, limits, std::move(done));
}

void boundedFetch(NetworkThread& network, const QUrl& url, const FetchHeaders& headers, const FetchLimits& limits,
                  std::function<void(FetchResult)> done) {
  // The arguments are copied into the posted work, but the NetworkThread is held by reference and
  // must outlive it.
  network.post([&network, url, headers, limits, done = std::move(done)]() mutable {
    auto transfer = std::make_shared<Transfer>();
    transfer->done = std::move(done);
    QNetworkAccessManager* manager = network.manager();
    if (manager == nullptr) {
      transfer->report(FetchResult{std::nullopt, QStringLiteral("the player is shutting down")});
      return;
    }
    if (!isWebAddress(url)) {
      transfer->report(FetchResult{std::nullopt, QStringLiteral("the address is not on the web")});
      return;
    }
    startFetch(*manager, url, headers, limits, transfer);
  });
}

void boundedFetch(QNetworkAccessManager& manager, const QUrl& url, const FetchLimits& limits,
                  std::function<void(FetchResult)> done) {
  auto transfer = std::make_shared<Transfer>();
  transfer->done = std::move(done);
  if (!isWebAddress(url)) {
    // Later, as every answer comes: the caller is not called back from inside its own call.
    QMetaObject::invokeMethod(
        &manager,
        [transfer] {
          transfer->report(FetchResult{std::nullopt, QStringLiteral("the address is not on the web")});
        },
        Qt::QueuedConnection);
    return;
  }
  startFetch(manager, url, FetchHeaders{}, limits, transfer);
}

NetworkThread& widgetNetworkThread() {
  if (sharedThread == nullptr) {
    sharedThread = new NetworkThread(QStringLiteral("widget-network"));
    // Qt runs post routines while the application object is destroyed, so the thread ends before
    // static objects go.
    qAddPostRoutine(stopSharedThread);
  }
  return *sharedThread;
}

}  // namespace oblanto
