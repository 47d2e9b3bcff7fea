/*
 * Streams one GET to disk while a local event loop holds the caller. Chunks are counted and
 * written as they come, and the first write error or breach of the size limit is remembered and
 * aborts the transfer. Once the loop ends, leftover bytes are written and the count is checked
 * against the announced length. Only an error-free answer with status 200 takes the target's
 * place; otherwise the temporary is removed.
 */
#include "platform/network/file_download.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "base/atomic_file.h"
#include "platform/network/answer_length.h"

namespace oblanto {

FileDownloadOutcome downloadToFile(const std::string& url, const std::filesystem::path& file,
                                   std::chrono::milliseconds silence, std::uint64_t maxBytes,
                                   const std::function<void(double)>& progress) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid() || parsed.scheme().isEmpty()) return {"invalid URL " + url, std::nullopt};
  QNetworkAccessManager network;
  QNetworkRequest request(parsed);
  // Zero would switch Qt's timeout off and leave the wait without a limit.
  request.setTransferTimeout(static_cast<int>(silence.count()));
  // Streamed into a temporary file beside the target, which replaces the target only when whole.
  const auto temporary = file.parent_path() / ("." + file.filename().string() + ".tmp-download");
  QFile out(QString::fromStdString(temporary.string()));
  // Opened before the request is sent, so an unwritable directory costs no network traffic.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {"could not write " + file.string(), std::nullopt};
  QNetworkReply* reply = network.get(request);
  std::optional<std::string> failure;
  std::uint64_t received = 0;
  QObject::connect(reply, &QNetworkReply::readyRead, [&] {
    const QByteArray bytes = reply->readAll();
    received += static_cast<std::uint64_t>(bytes.size());
    if (received > maxBytes) {
      failure = "the answer is larger than " + std::to_string(maxBytes) + " bytes";
      reply->abort();
      return;
    }
    if (out.write(bytes) != bytes.size()) {
      failure = "could not write " + file.string();
      reply->abort();
    }
  });
  QObject::connect(reply, &QNetworkReply::downloadProgress, [&](qint64 done, qint64 total) {
    if (progress && total > 0) progress(static_cast<double>(done) / static_cast<double>(total));
  });
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // If the reply has already finished, its signal will not come again and exec would never return.
  if (!reply->isFinished()) loop.exec();
  FileDownloadOutcome outcome;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid()) outcome.status = status.toInt();
  // Tested before the reply's own error, because abort() leaves only a general "canceled" there
  // and the real reason would be lost.
  if (failure) {
    outcome.error = failure;
  } else if (reply->error() != QNetworkReply::NoError) {
    outcome.error = reply->errorString().toStdString();
  } else {
    const QByteArray rest = reply->readAll();
    received += static_cast<std::uint64_t>(rest.size());
    if (out.write(rest) != rest.size()) outcome.error = "could not write " + file.string();
    else if (outcome.status == 200) outcome.error = cutShortOfAnnouncedLength(*reply, received);
  }
  reply->deleteLater();
  out.close();
  // An answer such as 204 brings no error but is not kept either, so callers must look at the
  // status as well as the error.
  if (!outcome.error && outcome.status == 200) {
    if (auto moved = moveFileIntoPlace(temporary, file))
      outcome.error = "could not write " + file.string() + ": " + moved->reason;
  } else {
    out.remove();
  }
  return outcome;
}

}  // namespace oblanto
