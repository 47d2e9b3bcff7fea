/*
 * Fetches web addresses for advertising apps, with the body kept in memory or written to a new
 * file. The public calls end in start(), which posts the work to the network thread; run() adds a
 * promise and waits for it. The reply's handlers share one Transfer: redirects are judged hop by
 * hop, chunks are counted and stored, and the finished handler settles the answer. A handler that
 * ends a transfer early sets `reason` and aborts the reply, and the finished handler turns that
 * reason into the error.
 */
#include "ads/app_request.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>

#include <future>
#include <memory>

#include "core/network_access_rule.h"
#include "core/network_thread.h"
#include "platform/network/answer_length.h"

namespace oblanto {
namespace {

int portOf(const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }

// An empty result lets the hop pass. Going from http to https is allowed without credentials but
// refused with them, since the scheme is part of the origin.
QString redirectRefusal(const QUrl& from, const QUrl& to, bool sameOriginOnly) {
  if (!isWebAddress(to)) return QStringLiteral("redirected off the web");
  if (from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"))
    return QStringLiteral("redirected from https to http");
  if (sameOriginOnly && (from.scheme() != to.scheme() || from.host().compare(to.host(), Qt::CaseInsensitive) != 0 ||
                         portOf(from) != portOf(to)))
    return QStringLiteral("redirected to another host with credentials");
  return {};
}

// Writes the whole chunk. A write the disk took only part of is followed by one for the rest,
// which fails with the reason (a full disk): the short write itself says none.
bool writeWhole(QFile& file, const QByteArray& chunk) {
  qint64 written = 0;
  while (written < chunk.size()) {
    const qint64 n = file.write(chunk.constData() + written, chunk.size() - written);
    // Zero counts as failure too; otherwise a device that takes nothing would keep the loop
    // running for ever.
    if (n <= 0) return false;
    written += n;
  }
  return true;
}

// Held by shared pointer in each handler, so it lives until the reply and its connections are
// gone. `reason` has to be set before abort(), which can run the finished handler before it
// returns.
struct Transfer {
  AppAnswer answer;
  QString reason;  // set when the transfer is ended here
  std::unique_ptr<QFile> file;
  qint64 received = 0;
  QUrl current;  // where the last hop went
  int redirects = 0;
  std::function<void(AppAnswer)> done;
  bool reported = false;
  // The answer is moved out, so a second call would pass on an emptied one, and run()'s promise
  // throws when set twice.
  void report() {
    if (reported) return;
    reported = true;
    done(std::move(answer));
  }
};

QNetworkRequest networkRequest(const AppRequest& r, const AppRequestLimits& limits) {
  QNetworkRequest request(r.url);
  // With this policy Qt holds each redirect until redirectAllowed() is emitted, which lets start()
  // judge the hop before anything is sent to the new address.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
  // Qt's own cap sits one higher, so that with a limit of 5 the sixth hop is refused by the
  // handler in start(), with its own reason.
  request.setMaximumRedirectsAllowed(limits.maxRedirects + 1);  // counted here
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  // This bounds silence, not the whole transfer: a slow download that keeps delivering bytes runs
  // on.
  request.setTransferTimeout(static_cast<int>(limits.idleTimeout.count()));
  for (const auto& [name, value] : r.headers) request.setRawHeader(name, value);
  if (limits.extraCaFile && r.url.scheme() == QLatin1String("https")) {
    // The extra certificates join the default ones and do not replace them. They are read again
    // for each request, and a path that yields none leaves the defaults.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const auto extra = QSslCertificate::fromPath(QString::fromStdString(limits.extraCaFile->string()));
    if (!extra.isEmpty()) tls.addCaCertificates(extra);
    request.setSslConfiguration(tls);
  }
  return request;
}

// `done` runs on the network thread, for early failures too, so a slow one holds up the other
// transfers there. The path is copied, but `cancel` stays a bare pointer that is read while the
// reply exists, so the flag must live that long.
void start(NetworkThread& network, const AppRequest& r, const AppRequestLimits& limits,
           const std::filesystem::path* file, const std::atomic<bool>* cancel, std::function<void(AppAnswer)> done) {
  auto transfer = std::make_shared<Transfer>();
  transfer->done = std::move(done);
  network.post([&network, r, limits, transfer, file = file ? std::optional<std::filesystem::path>(*file) : std::nullopt,
                cancel] {
    QNetworkAccessManager* manager = network.manager();
    if (manager == nullptr) {
      transfer->answer.error = QStringLiteral("the player is shutting down");
      transfer->report();
      return;
    }
    if (!isWebAddress(r.url)) {
      transfer->answer.error = QStringLiteral("the address is not on the web");
      transfer->report();
      return;
    }
    if (file) {
      // NewOnly makes the open fail when the file exists, so the caller has to name a fresh path.
      // Nothing here removes the file after a failure: what was written stays.
      transfer->file = std::make_unique<QFile>(QString::fromStdString(file->string()));
      // Unbuffered: each chunk goes to the disk as it comes, so a full disk fails the write
      // that hit it, with the system's reason.
      if (!transfer->file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        transfer->answer.error = transfer->file->errorString();
        transfer->report();
        return;
      }
    }
    // A GET or a POST as such: Qt follows redirects only for its own operations.
    const QNetworkRequest request = networkRequest(r, limits);
    QNetworkReply* reply = r.method == "GET"    ? manager->get(request)
                           : r.method == "POST" ? manager->post(request, r.body)
                                                : manager->sendCustomRequest(request, r.method, r.body);
    if (cancel) {
      // The flag is polled every 100 ms, so a cancel also ends a transfer that receives nothing.
      // The timer belongs to the reply and goes with it.
      auto* watch = new QTimer(reply);
      QObject::connect(watch, &QTimer::timeout, reply, [reply, transfer, cancel] {
        if (!cancel->load()) return;
        transfer->reason = QStringLiteral("cancelled");
        reply->abort();
      });
      watch->start(100);
    }
    transfer->current = r.url;
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, transfer, credentials = r.credentials, limits](const QUrl& to) {
                       // The reply may already name the new address: the hop is judged from the last one.
                       const QUrl target = transfer->current.resolved(to);
                       // Credentials narrow the allowed hops to the same scheme, host and port, so
                       // they are not carried to another server.
                       QString why = redirectRefusal(transfer->current, target, credentials);
                       // The count goes up only for a hop not already refused, and includes the
                       // present one: a limit of 5 lets five pass, and a limit of 0 refuses the
                       // first.
                       if (why.isEmpty() && ++transfer->redirects > limits.maxRedirects)
                         why = QStringLiteral("more than %1 redirects").arg(limits.maxRedirects);
                       if (!why.isEmpty()) {
                         transfer->reason = why;
                         reply->abort();
                         return;
                       }
                       transfer->current = target;
                       emit reply->redirectAllowed();
                     });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, transfer, limits] {
      if (!transfer->reason.isEmpty()) return;
      const QByteArray chunk = reply->readAll();
      transfer->received += chunk.size();
      // Checked before storing, so the chunk that breaks the limit reaches neither file nor body.
      // An answer of exactly maxBytes passes.
      if (transfer->received > limits.maxBytes) {
        transfer->reason = QStringLiteral("the answer is larger than %1 bytes").arg(limits.maxBytes);
        reply->abort();
        return;
      }
      if (transfer->file) {
        if (!writeWhole(*transfer->file, chunk)) {
          transfer->reason = QStringLiteral("writing the file failed: ") + transfer->file->errorString();
          reply->abort();
        }
      } else {
        transfer->answer.body += chunk;
      }
    });
    // Aborted transfers end here as well, so this is the one place where a started reply is
    // reported.
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, transfer, limits] {
      reply->deleteLater();
      AppAnswer& a = transfer->answer;
      const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      if (transfer->file) {
        if (transfer->reason.isEmpty()) {
          const QByteArray rest = reply->readAll();
          transfer->received += rest.size();
          if (!writeWhole(*transfer->file, rest))
            transfer->reason = QStringLiteral("writing the file failed: ") + transfer->file->errorString();
        }
        if (!transfer->file->flush() && transfer->reason.isEmpty())
          transfer->reason = QStringLiteral("writing the file failed: ") + transfer->file->errorString();
        // Closed before the report, so `done` may already move or open the file.
        transfer->file->close();
      } else if (transfer->reason.isEmpty()) {
        const QByteArray rest = reply->readAll();
        transfer->received += rest.size();
        a.body += rest;
      }
      // Our own reason comes first: abort() shows up as OperationCanceledError, and a cancel or an
      // oversized answer would otherwise be told as a timeout.
      if (!transfer->reason.isEmpty()) {
        a.error = transfer->reason;
      } else if (reply->error() == QNetworkReply::TooManyRedirectsError) {
        a.error = QStringLiteral("more than %1 redirects").arg(limits.maxRedirects);
      } else if (reply->error() == QNetworkReply::OperationCanceledError ||
                 reply->error() == QNetworkReply::TimeoutError) {
        a.error = QStringLiteral("no answer within %1 s").arg(limits.idleTimeout.count() / 1000.0);
      } else if (reply->error() != QNetworkReply::NoError && !status.isValid()) {
        // Only errors without a status stop here. Qt flags a 404 or 500 as an error too, but those
        // are answers and go on to the caller with their status.
        a.error = reply->errorString();
      } else if (status.isValid() && (status.toInt() < 200 || (status.toInt() >= 300 && status.toInt() < 400))) {
        // A redirect that was not followed (a loop back to itself) or an interim answer.
        a.error = QStringLiteral("no final answer (status %1)").arg(status.toInt());
      } else if (auto cut = cutShortOfAnnouncedLength(*reply, static_cast<std::uint64_t>(transfer->received))) {
        a.error = QString::fromStdString(*cut);
      } else {
        a.answered = true;
        a.http = status.isValid();
        a.status = status.isValid() ? status.toInt() : 0;
        if (transfer->file) {
          // The header's name is preferred, then the last part of the final address after
          // redirects; an address ending in "/" gives none. The name is passed on as the server
          // sent it, so whoever builds a path from it must first cut it to its last component.
          a.suggestedName = dispositionFileName(reply->rawHeader("Content-Disposition"));
          if (!a.suggestedName) {
            const QString last = reply->url().fileName();
            if (!last.isEmpty()) a.suggestedName = last;
          }
        } else if (a.body.size() > limits.maxBytes) {
          // The rest read at the end can lift the body over the limit after the last chunk's
          // check. The whole answer is reset, so that no body or status goes along with the error.
          a = AppAnswer{};
          a.error = QStringLiteral("the answer is larger than %1 bytes").arg(limits.maxBytes);
        }
      }
      transfer->report();
    });
  });
}

// Blocks until the transfer reports, so calling it on the network thread would wait for ever on
// signals that thread has to deliver. The promise is shared because std::function needs a copyable
// callable and a promise can only be moved.
AppAnswer run(NetworkThread& network, const AppRequest& r, const AppRequestLimits& limits,
              const std::filesystem::path* file, const std::atomic<bool>* cancel) {
  auto done = std::make_shared<std::promise<AppAnswer>>();
  auto result = done->get_future();
  start(network, r, limits, file, cancel, [done](AppAnswer answer) { done->set_value(std::move(answer)); });
  return result.get();
}

}  // namespace

// Needs both a scheme and a host, so "spot1.mp4" or "/a/b" gives none. The kind of scheme is not
// judged here; start() does that.
std::optional<QUrl> parsedAppUrl(const std::string& text) {
  QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return std::nullopt;
  return url;
}

// Cannot be cancelled: the caller waits until the answer, an error or the idle timeout.
AppAnswer sendAppRequest(NetworkThread& network, const AppRequest& request, const AppRequestLimits& limits) {
  return run(network, request, limits, nullptr, nullptr);
}

// The body goes to the file alone, so the answer's own body stays empty.
AppAnswer downloadAppFile(NetworkThread& network, const AppRequest& request, const AppRequestLimits& limits,
                          const std::filesystem::path& file, const std::atomic<bool>* cancel) {
  return run(network, request, limits, &file, cancel);
}

void startAppDownload(NetworkThread& network, const AppRequest& request, const AppRequestLimits& limits,
                      const std::filesystem::path& file, const std::atomic<bool>* cancel,
                      std::function<void(AppAnswer)> done) {
  start(network, request, limits, &file, cancel, std::move(done));
}

// Tries the extended form first wherever it stands, since it can carry characters the others
// cannot: filename="a.mp4"; filename*=UTF-8''%C3%A4.mp4 gives "ä.mp4".
std::optional<QString> dispositionFileName(const QByteArray& header) {
  if (header.isEmpty()) return std::nullopt;
  const QString text = QString::fromLatin1(header);
  static const QRegularExpression extended(QStringLiteral("filename\\*\\s*=\\s*([^';]*)'[^']*'([^;]+)"),
                                           QRegularExpression::CaseInsensitiveOption);
  if (auto m = extended.match(text); m.hasMatch()) return QUrl::fromPercentEncoding(m.captured(2).trimmed().toLatin1());
  // Has to come before the plain form, which stops at a space and would take only "my, quote
  // included, from filename="my spot.mp4".
  static const QRegularExpression quoted(QStringLiteral("filename\\s*=\\s*\"([^\"]*)\""),
                                         QRegularExpression::CaseInsensitiveOption);
  if (auto m = quoted.match(text); m.hasMatch()) return m.captured(1);
  static const QRegularExpression plain(QStringLiteral("filename\\s*=\\s*([^;\\s]+)"),
                                        QRegularExpression::CaseInsensitiveOption);
  if (auto m = plain.match(text); m.hasMatch()) return m.captured(1);
  return std::nullopt;
}

}  // namespace oblanto
